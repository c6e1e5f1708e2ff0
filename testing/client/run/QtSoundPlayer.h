#pragma once

// The testing client's sound player: a question's sound blob (a Windows WAV
// file) played through Qt Multimedia from a temporary file.

#include "platform/os/SoundPlayer.h"

#include <memory>

class QSoundEffect;
class QTemporaryFile;

class TQtSoundPlayer : public os::SoundPlayer
{
public:
    TQtSoundPlayer();
    ~TQtSoundPlayer() override;
    void play(const QByteArray& wav) override;
    void stop() override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
    std::unique_ptr<QTemporaryFile> m_file;
};

// Makes the player the process's own and the one StopSound stops; the
// testing client calls it at start-up.
void RegisterQtSoundPlayer();
