/*
 * Copies a chosen file and reads the packet head from that copy, reporting a refused file or
 * archive as EDataPacket.
 */
#include "PacketFile.h"

#include "platform/os/ChosenFiles.h"

#include <QTemporaryFile>

namespace velmor {

qint64 MaxPacketFileSize()
{
    // 512 MB of unpacked entries and 64 MB on top make 576 MB.
    return PacketBounds().maxTotalSize + qint64(64) * 1024 * 1024;
}

TPacketFile::TPacketFile(const QString& path) : m_name(path)
{
    try {
        os::ChosenFile chosen(path, {PacketBounds().kind, MaxPacketFileSize()});
        m_copy = chosen.copy();
    } catch (const os::EChosenFile& e) {
        throw EDataPacket(EDataPacket::Reason::OutOfBounds, e.message());
    }
    try {
        m_head = ReadPacketHead(zipfile::Reader(CopyPath(), m_name, PacketBounds()));
    } catch (const zipfile::Error& e) {
        ThrowPacketError(e);
    }
}

// Defined here because the header only declares QTemporaryFile, which unique_ptr must see whole to
// delete.
TPacketFile::~TPacketFile() = default;

QString TPacketFile::CopyPath() const
{
    return m_copy->fileName();
}

} // namespace velmor
