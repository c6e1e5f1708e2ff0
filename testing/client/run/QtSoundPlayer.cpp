/*
 * Plays a WAV blob by writing it to a temporary file that QSoundEffect opens by its path. One
 * sound plays at a time.
 */
#include "QtSoundPlayer.h"

#include "testing/db/TestSqlHelpers.h"

#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>

TQtSoundPlayer::TQtSoundPlayer() = default;

TQtSoundPlayer::~TQtSoundPlayer()
{
    stop();
}

void TQtSoundPlayer::play(const QByteArray& wav)
{
    stop();
    if (wav.isEmpty())
        return;
    m_file = std::make_unique<QTemporaryFile>();
    // The suffix goes after the template's placeholder, so the unique name ends in .wav.
    m_file->setFileTemplate(m_file->fileTemplate() + QStringLiteral(".wav"));
    if (!m_file->open() || m_file->write(wav) != wav.size()) {
        m_file.reset();
        return;
    }
    m_file->flush();
    m_effect = std::make_unique<QSoundEffect>();
    m_effect->setSource(QUrl::fromLocalFile(m_file->fileName()));
    m_effect->play();
}

void TQtSoundPlayer::stop()
{
    if (m_effect)
        m_effect->stop();
    // The effect is released before the file it plays from, whose destructor deletes it from the
    // disk.
    m_effect.reset();
    m_file.reset();
}

void RegisterQtSoundPlayer()
{
    static TQtSoundPlayer player;
    os::setSoundPlayer(&player);
    SetStopSoundHandler([] { player.stop(); });
}
