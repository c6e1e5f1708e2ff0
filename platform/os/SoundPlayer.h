#pragma once

// The process's player of short sounds (the sound fragments of questions).
// Until a program registers one, playing does nothing; the testing client
// registers its player at start-up, tests a recording one.

#include <QByteArray>

namespace os {

class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    // Starts playing the sound (a WAV file's bytes) and returns at once.
    virtual void play(const QByteArray& wav) = 0;
    virtual void stop() = 0;
};

SoundPlayer& soundPlayer();
// The caller keeps ownership; nullptr puts the silent player back.
void setSoundPlayer(SoundPlayer* player);

} // namespace os
