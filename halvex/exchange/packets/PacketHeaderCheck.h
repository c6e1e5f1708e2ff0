#pragma once

// The checks of a packet's header by its two readers, the update import and
// the packet import window, over the head of a packet archive.

#include "DataPacket.h"

#include <QByteArray>
#include <QString>

namespace velmor {

// Reads the head of a packet archive in memory; EDataPacket (Unreadable) when
// it is no archive the packet password opens.
TPacketHead ReadPacketHead(const QByteArray& archive, const QString& name);
// The same for a packet file: the head it read when it was copied.
TPacketHead ReadPacketHead(const TPacketFile& file);

// Which reader checks the header: the update import wants a "down" packet
// naming its object, the packet import window an "up" packet from the level
// below its own.
enum class TPacketReader { UpdateImport, ImportWindow };

enum class THeaderRefusal {
    None,
    Empty,       // no entry at all
    EmptyHeader, // entry 0 holds nothing
    BadFormat,   // no packet header, or one that does not name entry 0 or lacks what both want
    WrongKind,   // a good header of the other kind ("up" for the update import, "down" for the window)
    WrongLevel,  // an "up" packet of a level other than the one below the window's database
};

struct THeaderVerdict
{
    THeaderRefusal Refusal = THeaderRefusal::None;
    TPacketHeader Header; // the attributes, when the header parsed
};

// What the user is told of a refused header, with what to do: for the
// reader and the database level of the import window.
QString HeaderRefusalText(const THeaderVerdict& verdict, TPacketReader reader, unsigned localLevel = 0);

// Both readers want a "datapacket" header whose "reg_number" and ".xml" name
// entry 0 and whose "packet_date" is a date and time of the exchange format.
// The update import also wants "packet_type" "down" with OBJ_ID and "level"
// (whole numbers: the level is recorded with the packet) and TYPE_ID; the window wants "up" and a "level" one below
// localLevel. A header without child elements is accepted.
THeaderVerdict CheckPacketHeader(TPacketReader reader, const TPacketHead& head, unsigned localLevel = 0);

// Whether loading the packet first clears the links loaded earlier from its
// sender: a full "up" packet of level 1 or 2.
bool ClearsSenderLinks(const TPacketHeader& header);

} // namespace velmor
