#pragma once

// A data packet: a zip archive whose entries are encrypted with the packet
// password. Entry 0 is the XML header ("datapacket" element with the
// sender's attributes), named by its "reg_number" and ".xml"; the entries
// after it are the table dumps in the order of loading. Entries are read
// into memory by their index, one at a time as they are loaded, and never
// extracted to a path.

#include "platform/os/Exceptions.h"
#include "platform/zip/ZipArchive.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace velmor {

// A packet that cannot be read as one.
class EDataPacket : public os::Exception
{
public:
    enum class Reason
    {
        Unreadable,  // not an archive, a wrong password, damaged entries
        Empty,       // no entry at all
        EmptyHeader, // entry 0 holds nothing
        BadHeader,   // entry 0 is no packet header, or does not name itself
        OutOfBounds, // past the bounds of a packet: the message says how
    };
    EDataPacket(Reason reason, const QString& message) : os::Exception(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// The attributes of the header element, in document order.
struct TPacketHeader
{
    QList<QPair<QString, QString>> Attributes;

    bool Has(const QString& name) const;
    // Empty for an absent attribute.
    QString Value(const QString& name) const;

    // Reads a header document; EDataPacket (BadHeader) unless it parses and
    // its document element is "datapacket".
    static TPacketHeader Parse(const QByteArray& bytes, const QString& source);
};

// A table as the packet writer is given it.
struct TPacketEntry
{
    QString Name;
    QByteArray Data;
};

class TPacketFile;

// Entry 0 of a packet file and how many entries it has.
struct TPacketHead
{
    int EntryCount = 0;
    QString HeaderName;
    QByteArray HeaderBytes;
};

// A packet opened for loading: the archive's names and sizes checked
// against its bounds and the header read, the tables left packed until
// their loader asks for each. The archive stays open while the packet (or a
// copy of it) lives, so the memory a packet takes is its header and the one
// table being loaded.
struct TDataPacket
{
    QString HeaderName;     // the name of entry 0
    QByteArray HeaderBytes; // its content
    TPacketHeader Header;
    QStringList TableNames; // entries 1 to the last, in archive order

    // The content of table index (entry index + 1), unpacked now and kept
    // nowhere; EDataPacket (Unreadable, or OutOfBounds) for an entry that is
    // damaged or does not open with the packet password.
    QByteArray ReadTable(int index) const;

    // Opens the packet with the packet password. The header's "reg_number"
    // followed by ".xml" must equal entry 0's name.
    static TDataPacket Open(const QString& path);
    // The header is the one the file read when it was copied.
    static TDataPacket Open(const TPacketFile& file);
    // The same for an archive in memory (name stands for it in messages).
    static TDataPacket FromBytes(const QByteArray& archive, const QString& name);

private:
    template <typename OpenArchive> static TDataPacket read(OpenArchive open, const TPacketHead* known = nullptr);

    std::shared_ptr<const zipfile::Reader> m_zip;
};

// What a packet is read within: the header and a dump of each table of the
// exchange, the largest (the values of a district's schools) some tens of
// megabytes unpacked.
zipfile::Bounds PacketBounds();
// The largest header: a real one is an element of some twenty attributes, a
// few kilobytes.
constexpr qint64 kMaxPacketHeaderSize = 1024 * 1024;
// The head of an open packet archive, entry 0 read within that bound:
// EDataPacket (OutOfBounds) for a larger one, before it is unpacked.
TPacketHead ReadPacketHead(const zipfile::Reader& zip);
// The zip reader's failure as the packet's (Unreadable, or OutOfBounds).
[[noreturn]] void ThrowPacketError(const zipfile::Error& e);

// Writes a packet: the header as entry 0, then the tables in the order
// given, every entry under the packet password. The file is replaced only
// by a complete archive.
void WriteDataPacket(const QString& path, const QString& headerName, const QByteArray& header,
                     const std::vector<TPacketEntry>& tables);

} // namespace velmor
