#pragma once

// Loading a data packet into the database: each table dump is described
// against its table's template and written row by row with the table's
// import statement, parameters bound by position; then the packet is
// recorded in the register DATAPACKET. Everything runs in the transaction
// the caller gives, which the loader never commits: the caller commits the
// packet as a whole, or rolls it back when the load throws (a damaged
// dump, a row another user holds, a stop) or leaves the packet unrecorded
// (rows the server refused, an unknown table), so a packet is loaded whole
// or not at all. The caller's transaction is best made with
// fb::longWriteOptions(): a held row is then waited for in short tries.

#include "DataPacket.h"
#include "PacketTables.h"
#include "TableDump.h"
#include "platform/fb/Value.h"
#include "platform/os/Exceptions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fb {
class Error;
class Query;
class Transaction;
}

namespace velmor {

// A row the server refused to write: the entry, the row's number in the
// dump (from 1), our reason in Russian, the server's own text, and the row
// named as its user knows it (a value by its object and field, an object,
// a link), when the database can name it.
struct TRefusedRow
{
    QString Entry;
    qint64 Row = 0;
    QString Reason;
    QString ServerText;
    QString What; // "значение «…» поля «Дата рождения» объекта «Иванов Иван»"

    // "Не загружено значение «…» поля «…» объекта «…» (строка 3 таблицы
    // VALS.TBL): <reason>." The server's text stays out: it is the
    // engine's, for the details of a box.
    QString Text() const;
};

// A row another user's program held longer than a user's own write waits
// for it: the load stops, and the caller rolls the packet back.
class ERowHeld : public os::Exception
{
public:
    ERowHeld(const QString& entry, qint64 row, int seconds);
    QString Entry;
    qint64 Row = 0;
};

// Our words for what a database error says about a refused row: a missing
// record it refers to, a key already there, an empty required field, a
// failed check, a lock, or the database's own refusal.
QString RefusalReason(const fb::Error& error);

struct TPacketLoadOptions
{
    // The tables the caller knows (by default all fourteen).
    std::vector<const TPacketTable*> Tables;
    // Takes the place of a Null PARENT_ID of a LINKS row (Null: none).
    fb::Value RootObjectId;
    // A row the server refused: it is counted, the load goes on so that
    // every such row is named, and the packet is then left unrecorded. May
    // throw to stop the load.
    std::function<void(const TRefusedRow& row)> RowRefused;
    // An entry that is none of the known tables, asked before anything is
    // written: true leaves the entry out, false refuses the packet (nothing
    // written, nothing recorded). Without it the packet is refused.
    std::function<bool(const QString& entryName)> UnknownEntry;
    // A row another user holds, before each new try while the load waits for
    // it (first: the first time for that row); may throw to stop the load.
    std::function<void(const QString& entryName, qint64 row, bool first)> RowHeld;
    // The held row was let go and written.
    std::function<void()> RowFreed;
    // The whole wait for one held row; 0: as long as a user's write waits.
    int HeldRowSeconds = 0;
    // After each row tried (entry index from 0, rows done, rows of the
    // entry); may throw to stop the load.
    std::function<void(int entry, qint64 row, qint64 rows)> Progress;
    // After each table, with its entry name.
    std::function<void(const QString& entryName)> TableLoaded;
};

struct TPacketLoadResult
{
    // Rows written, never rows refused:
    int Objects = 0; // of OBJECTS.TBL
    int Links = 0;   // of LINKS.TBL
    int Values = 0;  // of every entry whose name begins with "V"
    // Recorded in DATAPACKET: false when rows were refused or an unknown
    // entry refused the packet; the caller then rolls back what was written.
    bool Registered = false;
    // The entry that refused the packet, when one did.
    QString UnknownEntry;
    // The entries whose rows the server refused, each with its count, in
    // archive order.
    QList<QPair<QString, int>> Refused;

    int RefusedRows() const;
    // Every row of every table written.
    bool Complete() const { return Refused.isEmpty(); }
};

// Loads the packet's tables in archive order, each unpacked as its turn
// comes, and records the packet when every row was written. A dump that
// does not match its table's template stops the load before the register
// with ETableFormat ("Неверный формат таблицы " and the entry name), an
// entry that does not unpack with EDataPacket, a row held past the wait
// with ERowHeld: the caller rolls back what the earlier tables wrote. Other errors than the
// row errors above (a template that does not prepare, a register that
// fails) pass on to the caller as well.
TPacketLoadResult LoadDataPacket(fb::Transaction& transaction, const TDataPacket& packet,
                                 const TPacketLoadOptions& options = {});

// Runs the query (text and parameters set, its transaction active) and
// returns the dump of all its rows (TableDump.h).
QByteArray WriteTableDump(fb::Query& query);

// Loads one dump into its table; the rows written. ETableFormat for a dump
// that does not match, before any row is written.
qint64 LoadTableDump(fb::Transaction& transaction, const TPacketTable& table, const QByteArray& dump,
                     const TPacketLoadOptions& options = {}, int entryIndex = 0);

// Records the header in DATAPACKET ("UPDATE OR INSERT", parameters by name).
// A "reg_number" that is not a 64-bit integer, a "level" that is not an
// integer or a "packet_date" that is not a date and time raise os::Exception.
void RegisterDataPacket(fb::Transaction& transaction, const TPacketHeader& header);

} // namespace velmor
