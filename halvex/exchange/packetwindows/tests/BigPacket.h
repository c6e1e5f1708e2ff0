#pragma once

// A big table of a packet for the tests that stop a load in its middle:
// 150,000 text values of new objects, dumped as VALS.TBL is.

#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packets/TableDump.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QByteArray>
#include <QString>

namespace packettest {

inline QByteArray bigValsDump(fb::Database& db, const QString& text)
{
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    fb::Query templ(tr, velmor::FindPacketTable(QStringLiteral("VALS.TBL"))->TemplateSql());
    velmor::TTableDumpWriter writer(templ.columns());
    for (qint64 i = 0; i < 150000; ++i)
        writer.addRow({fb::Value(qint64(48)), fb::Value(qint64(5000000000LL + i)), fb::Value(), fb::Value(qint16(0)),
                       fb::Value(qint16(0)), fb::Value(text)});
    return writer.finish();
}

} // namespace packettest
