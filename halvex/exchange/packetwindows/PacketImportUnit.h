#pragma once

// The receiving side of data packets: the server's check of the packets'
// order and the import of an object update from a file the user chooses.

#include "halvex/exchange/packets/PacketHeaderCheck.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace velmor {

class TChildDM;

// DATAPACKET_VALIDATE on the main connection: true when no later packet of
// the sender and type has been imported. Without a message.
bool PacketOrderValid(TChildDM& dm, const QString& regNumber, const QString& packetType, const QDateTime& packetDate);
// The same; a later packet already imported is said in an error box owned by
// the object window.
bool ValidateDataPacket(TChildDM& dm, const QString& regNumber, const QString& packetType,
                        const QDateTime& packetDate);

// Imports an object update ("down" packet, ".upd") chosen in the open
// dialog: the header is checked, the order validated, the user confirms with
// the sender's data and the object's caption, and a worker thread loads the
// packet in one transaction. The chosen file is only read, once: the thread
// loads the bytes that were checked and confirmed.
void ImportDataPacket(TChildDM& dm);

} // namespace velmor
