#pragma once

#include "DataPacket.h"

#include <QString>

#include <memory>

class QTemporaryFile;

namespace velmor {

// A packet file from outside as its reader holds it from the check of its
// header to the end of its load: taken through the door of chosen files
// (os::ChosenFile) and copied once, piece by piece, to a private temporary
// file (the user's alone), so that what was checked and confirmed is what
// is loaded, and the archive is never held whole in memory. The copy goes
// with the object.
class TPacketFile
{
public:
    // Copies the chosen file and reads the head of the copy. EDataPacket
    // (OutOfBounds) for what is no file, or a file larger than a packet
    // within its bounds can be, before it is copied whole, for a file that
    // does not open, and for an archive past the bounds or a header past its
    // own; EDataPacket (Unreadable) for what is no packet archive;
    // os::Exception when it cannot be read or the copy cannot be written.
    explicit TPacketFile(const QString& path);
    ~TPacketFile();
    TPacketFile(const TPacketFile&) = delete;
    TPacketFile& operator=(const TPacketFile&) = delete;

    // The file as its user chose it, for messages.
    const QString& Name() const { return m_name; }
    // The private copy that readers open.
    QString CopyPath() const;
    // Its head, read once, when it was copied.
    const TPacketHead& Head() const { return m_head; }

private:
    QString m_name;
    std::unique_ptr<QTemporaryFile> m_copy;
    TPacketHead m_head;
};

// The largest packet file within PacketBounds(): every table stored as it
// is, with room for the archive's own records.
qint64 MaxPacketFileSize();

} // namespace velmor
