#include "PacketFile.h"

#include "platform/os/Convert.h"
#include "platform/os/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace velmor {

qint64 MaxPacketFileSize()
{
    return PacketBounds().maxTotalSize + qint64(64) * 1024 * 1024;
}

TPacketFile::TPacketFile(QFile& source) : m_name(source.fileName())
{
    const auto tooLarge = [this](qint64 size) {
        return EDataPacket(EDataPacket::Reason::OutOfBounds,
                           QStringLiteral("Файл «%1» не похож на %2: он занимает %3, а бывает не больше %4.")
                               .arg(m_name, PacketBounds().kind, os::sizeText(size),
                                    os::sizeText(MaxPacketFileSize())));
    };
    if (source.size() > MaxPacketFileSize())
        throw tooLarge(source.size());
    m_copy = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("packet-XXXXXX")));
    // QTemporaryFile makes the file owner-only, with a name no one can take
    // before it.
    if (!m_copy->open())
        throw os::Exception(QStringLiteral("Не удалось создать временный файл для %1: %2")
                                .arg(m_name, os::fileErrorText(*m_copy, true)));
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = source.read(chunk.data(), chunk.size());
        if (got < 0)
            throw os::Exception(QStringLiteral("Не удалось прочитать файл %1: %2")
                                    .arg(m_name, os::fileErrorText(source, false)));
        if (got == 0)
            break;
        copied += got;
        // A file that grows while it is read.
        if (copied > MaxPacketFileSize())
            throw tooLarge(copied);
        if (m_copy->write(chunk.constData(), got) != got)
            throw os::Exception(QStringLiteral("Не удалось записать временный файл для %1: %2")
                                    .arg(m_name, os::fileErrorText(*m_copy, true)));
    }
    if (!m_copy->flush())
        throw os::Exception(QStringLiteral("Не удалось записать временный файл для %1: %2")
                                .arg(m_name, os::fileErrorText(*m_copy, true)));
}

TPacketFile::~TPacketFile() = default;

QString TPacketFile::CopyPath() const
{
    return m_copy->fileName();
}

} // namespace velmor
