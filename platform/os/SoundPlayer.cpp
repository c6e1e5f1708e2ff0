/*
 * Callers get the registered player or, while g_player is null, a silent one, never a null.
 */
#include "SoundPlayer.h"

namespace os {

namespace {

class SilentPlayer : public SoundPlayer
{
public:
    void play(const QByteArray&) override {}
    void stop() override {}
};

SoundPlayer* g_player = nullptr;

} // namespace

SoundPlayer::~SoundPlayer() = default;

SoundPlayer& soundPlayer()
{
    static SilentPlayer silent;
    return g_player ? *g_player : silent;
}

void setSoundPlayer(SoundPlayer* player)
{
    // The previous player is neither stopped nor deleted here.
    g_player = player;
}

} // namespace os
