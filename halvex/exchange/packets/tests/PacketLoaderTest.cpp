#include "halvex/exchange/packets/PacketLoader.h"

#include "PacketTestSupport.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packets/TableDump.h"
#include "platform/fb/HeldRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <stdexcept>

using velmor::FindPacketTable;
using velmor::PacketTables;
using velmor::TDataPacket;
using velmor::TPacketLoadOptions;
using velmor::TPacketTable;
namespace school = testsupport::school;

namespace {

const TPacketTable& table(const char* name)
{
    const TPacketTable* t = FindPacketTable(QString::fromLatin1(name) + QStringLiteral(".TBL"));
    EXPECT_NE(t, nullptr) << name;
    return *t;
}

QByteArray dumpOf(fb::Transaction& tr, const QString& sql, const fb::Params& params = {})
{
    fb::Query q(tr, sql);
    q.setParams(params);
    return velmor::WriteTableDump(q);
}

// A dump of rows given as SQL: "SELECT ... FROM RDB$DATABASE UNION ALL ...",
// cast to the table's types through the table's own template.
QByteArray rowsDump(fb::Transaction& tr, const TPacketTable& t, const QList<std::vector<fb::Value>>& rows)
{
    fb::Query templ(tr, t.TemplateSql());
    velmor::TTableDumpWriter w(templ.columns());
    for (const auto& r : rows)
        w.addRow(r);
    return w.finish();
}

QString keyOrder() { return QStringLiteral(" ORDER BY 1, 2"); }

QList<fb::Row> tableRows(fb::Transaction& tr, const TPacketTable& t)
{
    return tr.queryRows(QStringLiteral("SELECT %1 FROM %2").arg(t.Columns.join(u','), t.Name) + keyOrder());
}

class PacketLoader : public ::testing::Test
{
protected:
    testsupport::SchoolFixture school;
    std::unique_ptr<fb::Database> db = school.connectBase();
    fb::Transaction tr{*db};

    qint64 count(const QString& sql) const { return school.value(sql).toInt64(); }
    QTemporaryDir packets;
    int written = 0;
    // The tables written as a packet file and opened as the importers open it.
    TDataPacket packet(const std::vector<velmor::TPacketEntry>& tables,
                       const QString& regNumber = QStringLiteral("7700000000123"))
    {
        const QString path = QDir(packets.path()).filePath(QStringLiteral("%1.exp").arg(++written));
        velmor::WriteDataPacket(path, regNumber + QStringLiteral(".xml"), packettest::header(regNumber), tables);
        return TDataPacket::Open(path);
    }
};

// The loader relies on the fourteen tables having the catalogue's columns in
// its order and a primary key each ("UPDATE OR INSERT" matches on it), and on
// every export and update procedure returning exactly the template's types.
TEST_F(PacketLoader, TablesAndProceduresMatchTheCatalogue)
{
    ASSERT_EQ(PacketTables().size(), 14u);
    tr.start();
    for (const TPacketTable& t : PacketTables()) {
        SCOPED_TRACE(t.Name.toStdString());
        QStringList columns;
        for (const fb::Row& r : tr.queryRows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                            "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION"),
                                             {{"T", t.Name}}))
            columns << r[0].toString();
        EXPECT_EQ(columns, t.Columns);
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS "
                                               "WHERE RDB$RELATION_NAME = :T AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                                {{"T", t.Name}})
                      .toInt(),
                  1);
        fb::Query templ(tr, t.TemplateSql());
        QStringList procedures{t.ExportProcedure};
        if (!t.UpdateProcedure.isEmpty())
            procedures << t.UpdateProcedure;
        for (const QString& proc : procedures) {
            fb::Query q(tr, QStringLiteral("SELECT * FROM %1(NULL)").arg(proc));
            ASSERT_EQ(q.columnCount(), templ.columnCount()) << proc.toStdString();
            for (int i = 0; i < q.columnCount(); ++i) {
                const fb::Column &a = q.column(i), &b = templ.column(i);
                EXPECT_TRUE(a.name == b.name && a.type == b.type && a.length == b.length && a.scale == b.scale
                            && (a.subType & 0xFF) == (b.subType & 0xFF))
                    << proc.toStdString() << " column " << i;
            }
        }
    }
    EXPECT_EQ(velmor::FullExportTables(false).size(), 13u);
    EXPECT_EQ(velmor::FullExportTables(true).back()->Name, QStringLiteral("VALB"));
    EXPECT_EQ(velmor::ObjectUpdateTables().size(), 11u);
}

// Every table's rows, with the values that are easy to lose, survive a dump
// by its export procedure and a load into the emptied table.
TEST_F(PacketLoader, EveryTableRoundTripsThroughItsExportProcedure)
{
    const qint64 big = 9000000000000000001LL;
    const QDateTime stamp(QDate(2026, 9, 1), QTime(8, 15, 30, 457));
    school.exec(QStringLiteral("INSERT INTO OBJECTS (OBJ_ID, TYPE_ID, IS_REPL) VALUES (:O, 2, 1)"), {{"O", big}});
    school.exec(QStringLiteral("INSERT INTO LINKS VALUES (:L, NULL, :O, NULL, NULL, 2, :TS, NULL, :C, 0)"),
                {{"L", big}, {"O", big}, {"TS", stamp}, {"C", fb::Value::numeric(999999999999901LL, -2)}});
    school.exec(QStringLiteral("INSERT INTO LISTVALS VALUES (:L, 7, 'ru', NULL, 'Значение  ', NULL, 'T', :L, :C, 0, 1)"),
                {{"L", big}, {"C", fb::Value::numeric(-5, -2)}});
    const QString v = QStringLiteral("INSERT INTO %1 VALUES (3100, :O, NULL, 1, 0, :V)");
    school.exec(v.arg(QStringLiteral("VALDT")), {{"O", big}, {"V", stamp}});
    school.exec(v.arg(QStringLiteral("VALD")), {{"O", big}, {"V", QDate(1812, 9, 7)}});
    school.exec(v.arg(QStringLiteral("VALF")), {{"O", big}, {"V", 0.1 + 0.2}});
    school.exec(v.arg(QStringLiteral("VALI")), {{"O", big}, {"V", -big}});
    school.exec(v.arg(QStringLiteral("VALL")), {{"O", big}, {"V", big}});
    school.exec(v.arg(QStringLiteral("VALR")), {{"O", big}, {"V", qint64(school::kSchool)}});
    school.exec(v.arg(QStringLiteral("VALS")), {{"O", big}, {"V", QStringLiteral("  Ёлка «в» лесу   ")}});
    school.exec(v.arg(QStringLiteral("VALT")), {{"O", big}, {"V", QTime(23, 59, 59, 999)}});
    school.exec(QStringLiteral("INSERT INTO VALA VALUES (3100, :O, 2, 0, 0, 'Область', NULL, 'Город', NULL, "
                               "'ул. Мира ', '1', NULL, NULL, '12', '123456')"),
                {{"O", big}});
    school.exec(QStringLiteral("INSERT INTO VALM VALUES (:O, :O, NULL, 3, 4, 5, 6, 1)"), {{"O", big}});
    school.exec(QStringLiteral("INSERT INTO VALB VALUES (3100, :O, 2, 0, 0, 'фото.jpg', :O)"), {{"O", big}});

    tr.start();
    for (const TPacketTable& t : PacketTables()) {
        SCOPED_TRACE(t.Name.toStdString());
        const QList<fb::Row> before = tableRows(tr, t);
        ASSERT_FALSE(before.isEmpty());
        const QByteArray dump = dumpOf(tr, QStringLiteral("SELECT * FROM %1(NULL)").arg(t.ExportProcedure));
        tr.execute(QStringLiteral("DELETE FROM ") + t.Name);
        QStringList reports;
        TPacketLoadOptions options;
        options.RowRefused = [&](const velmor::TRefusedRow& row) { reports << row.Text(); };
        if (t.IsLinks()) // keep the rows' own Null parents
            options.RootObjectId = fb::Value();
        EXPECT_EQ(velmor::LoadTableDump(tr, t, dump, options), before.size());
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
        const QList<fb::Row> after = tableRows(tr, t);
        ASSERT_EQ(after.size(), before.size());
        for (int r = 0; r < after.size(); ++r)
            for (int c = 0; c < t.Columns.size(); ++c)
                EXPECT_TRUE(after[r][c] == before[r][c])
                    << t.Columns[c].toStdString() << ": " << after[r][c].toString().toStdString()
                    << " != " << before[r][c].toString().toStdString();
    }
}

// The loader writes a packet's rows by position (an insert, then an update
// of the same key), hangs LINKS rows without parent under the given root,
// counts objects, links and values, and records the packet, all in the
// caller's transaction: nothing is seen before the commit, and a rollback
// leaves no row.
TEST_F(PacketLoader, LoadsPositionallyUnderTheRootAndRegistersInTheCallersTransaction)
{
    tr.start();
    const qint64 obj = 4294999001LL, other = 4294999002LL;
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    auto vala = [&](const QString& street) {
        return std::vector<fb::Value>{qint64(3100), obj, nullptr, qint16(1), qint16(0), QStringLiteral("Край"),
                                      nullptr, QStringLiteral("Город"), nullptr, street, QStringLiteral("7"),
                                      nullptr, nullptr, QStringLiteral("1"), QStringLiteral("101000")};
    };
    const TDataPacket first = packet({
        {QStringLiteral("OBJECTS.TBL"),
         rowsDump(tr, table("OBJECTS"), {{obj, qint64(2), qint16(1)}, {other, qint64(10), qint16(1)}})},
        {QStringLiteral("LINKS.TBL"),
         rowsDump(tr, table("LINKS"),
                  {{qint64(obj + 1000), nullptr, obj, nullptr, nullptr, qint64(2), when, nullptr, nullptr, qint16(1)},
                   {qint64(other + 1000), obj, other, nullptr, nullptr, qint64(2), when, nullptr, nullptr, qint16(1)}})},
        {QStringLiteral("VALA.TBL"), rowsDump(tr, table("VALA"), {vala(QStringLiteral("Мира"))})},
        {QStringLiteral("VALI.TBL"),
         rowsDump(tr, table("VALI"),
                  {{qint64(3100), obj, nullptr, qint16(1), qint16(0), qint64(5)},
                   {qint64(3101), obj, nullptr, qint16(1), qint16(0), qint64(6)}})},
    });
    TPacketLoadOptions options;
    options.RootObjectId = qint64(school::kDistrictBody);
    const auto result = velmor::LoadDataPacket(tr, first, options);
    EXPECT_EQ(result.Objects, 2);
    EXPECT_EQ(result.Links, 2);
    EXPECT_EQ(result.Values, 3);
    EXPECT_TRUE(result.Registered);

    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT PARENT_ID FROM LINKS WHERE LINK_ID = :L"), {{"L", obj + 1000}})
                  .toInt64(),
              school::kDistrictBody);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT PARENT_ID FROM LINKS WHERE LINK_ID = :L"), {{"L", other + 1000}})
                  .toInt64(),
              obj);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT STREET FROM VALA WHERE OBJ_ID = :O"), {{"O", obj}}).toString(),
              QStringLiteral("Мира"));
    const fb::Row reg = tr.queryRow(QStringLiteral(
        "SELECT REG_NUMBER, PACKET_TYPE, PACKET_DATE, PACKET_LEVEL, PACKET_REPL_TYPE, PACKET_VERSION, CREATED_BY, "
        "ORGANIZATION_SHORT_NAME, CUSTOMER, PHONE, ADDRESS, E_MAIL FROM DATAPACKET"));
    EXPECT_EQ(reg[0].toInt64(), 7700000000123LL);
    EXPECT_EQ(reg[1].toString(), QStringLiteral("up"));
    EXPECT_EQ(reg[2].toDateTime(), QDateTime(QDate(2026, 12, 14), QTime(10, 30)));
    EXPECT_EQ(reg[3].toInt(), 1);
    EXPECT_EQ(reg[4].toString(), QStringLiteral("full"));
    EXPECT_EQ(reg[5].toString(), QStringLiteral("3.1.0.77"));
    EXPECT_EQ(reg[6].toString(), QStringLiteral("Петрова Анна"));
    EXPECT_EQ(reg[7].toString(), QStringLiteral("Школа 5"));
    EXPECT_EQ(reg[8].toString(), QStringLiteral("Отдел образования"));
    EXPECT_EQ(reg[11].toString(), QStringLiteral("school5@example.org"));

    // Nothing is visible to another attachment before the commit.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VALA WHERE OBJ_ID = 4294999001")), 0);
    tr.commit();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VALA WHERE OBJ_ID = 4294999001")), 1);

    // The same key again: an update, by position under VALA's odd parameter names.
    tr.start();
    const TDataPacket second =
        packet({{QStringLiteral("VALA.TBL"), rowsDump(tr, table("VALA"), {vala(QStringLiteral("Ленина"))})}});
    EXPECT_EQ(velmor::LoadDataPacket(tr, second, options).Values, 1);
    tr.commit();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VALA WHERE OBJ_ID = 4294999001")), 1);
    EXPECT_EQ(school.value(QStringLiteral("SELECT STREET || '|' || POST_INDEX || '|' || FLAT FROM VALA "
                                          "WHERE OBJ_ID = 4294999001"))
                  .toString(),
              QStringLiteral("Ленина|101000|1"));

    // A rollback leaves nothing of a packet.
    tr.start();
    const TDataPacket third = packet({{QStringLiteral("VALI.TBL"),
                                       rowsDump(tr, table("VALI"), {{qint64(3100), other, nullptr, qint16(1),
                                                                     qint16(0), qint64(9)}})}},
                                     QStringLiteral("42"));
    velmor::LoadDataPacket(tr, third, options);
    tr.rollback();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VALI WHERE OBJ_ID = 4294999002")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET WHERE REG_NUMBER = 42")), 0);
}

// A dump that does not match its template stops the load with its entry
// name before the register; refused rows are all named and the packet is
// left unrecorded; an unknown entry is asked about before anything is
// written.
TEST_F(PacketLoader, BadDumpsRowErrorsAndUnknownEntries)
{
    tr.start();
    const qint64 obj = 4294999011LL;
    // VALS rows with one column more than the table.
    const QByteArray valsPlusOne =
        dumpOf(tr, QStringLiteral("SELECT PARAM_ID, OBJ_ID, USER_ID, IS_REPL, IS_DEL, VAL, 1 AS EXTRA FROM VALS"));
    // A VALI row without OBJ_ID and a LINKS row without OBJ_ID: both refused by the server.
    const QByteArray badVali = rowsDump(tr, table("VALI"), {{qint64(3100), nullptr, nullptr, qint16(0), qint16(0),
                                                             qint64(1)},
                                                            {qint64(3100), obj, nullptr, qint16(0), qint16(0),
                                                             qint64(2)}});
    const QByteArray badLinks = rowsDump(tr, table("LINKS"), {{qint64(obj + 1000), nullptr, nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr, qint16(0)}});
    QByteArray cutVals = dumpOf(tr, QStringLiteral("SELECT * FROM EXPORT_VALS(NULL)"));
    cutVals.chop(4);

    // A damaged dump after a good one, with more after it: the load stops at
    // the damaged one, names it, and records nothing.
    for (const QByteArray& damaged : {valsPlusOne, cutVals}) {
        QStringList loaded;
        TPacketLoadOptions options;
        options.TableLoaded = [&](const QString& entry) { loaded << entry; };
        const TDataPacket bad = packet({{QStringLiteral("VALI.TBL"), badVali},
                                        {QStringLiteral("VALS.TBL"), damaged},
                                        {QStringLiteral("VALT.TBL"), QByteArray("?")}});
        try {
            velmor::LoadDataPacket(tr, bad, options);
            ADD_FAILURE() << "a damaged dump loaded";
        } catch (const velmor::ETableFormat& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Неверный формат таблицы VALS.TBL"));
            EXPECT_EQ(e.entryName(), QStringLiteral("VALS.TBL"));
        }
        EXPECT_EQ(loaded, QStringList{QStringLiteral("VALI.TBL")});
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")).toInt(), 0);
        tr.rollbackRetaining();
    }

    const TDataPacket p = packet({{QStringLiteral("LINKS.TBL"), badLinks}, {QStringLiteral("VALI.TBL"), badVali}});

    // Refused rows are handed over, never counted as loaded; the load goes
    // on to name them all and leaves the packet unrecorded.
    QList<velmor::TRefusedRow> refused;
    TPacketLoadOptions options;
    options.RowRefused = [&](const velmor::TRefusedRow& row) { refused << row; };
    const auto result = velmor::LoadDataPacket(tr, p, options);
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[0].Entry, QStringLiteral("LINKS.TBL"));
    EXPECT_EQ(refused[1].Entry, QStringLiteral("VALI.TBL"));
    EXPECT_EQ(refused[1].Row, 1);
    EXPECT_EQ(refused[1].Reason, QStringLiteral("не заполнено обязательное поле или значение недопустимо"));
    EXPECT_FALSE(refused[1].ServerText.isEmpty());
    EXPECT_EQ(result.Values, 1); // the second VALI row
    EXPECT_EQ(result.Links, 0);
    EXPECT_EQ(result.RefusedRows(), 2);
    EXPECT_FALSE(result.Complete());
    EXPECT_FALSE(result.Registered);
    EXPECT_EQ(result.Refused, (QList<QPair<QString, int>>{{QStringLiteral("LINKS.TBL"), 1}, {QStringLiteral("VALI.TBL"), 1}}));
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")).toInt(), 0);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT VAL FROM VALI WHERE OBJ_ID = :O"), {{"O", obj}}).toInt(), 2);
    tr.rollbackRetaining();

    // A refusal may stop the load: nothing is registered.
    options.RowRefused = [](const velmor::TRefusedRow&) { throw std::runtime_error("stop"); };
    EXPECT_THROW(velmor::LoadDataPacket(tr, p, options), std::runtime_error);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")).toInt(), 0);
    tr.rollbackRetaining();

    QStringList asked;
    options = {};
    options.Tables = velmor::ObjectUpdateTables();
    options.UnknownEntry = [&](const QString& name) {
        asked << name;
        return false;
    };
    // An unknown entry after a good one: nothing of the good one is written.
    const TDataPacket unknownLast = packet(
        {{QStringLiteral("VALI.TBL"),
          rowsDump(tr, table("VALI"), {{qint64(3100), obj, nullptr, qint16(0), qint16(0), qint64(7)}})},
         {QStringLiteral("VALX.TBL"), QByteArray("?")}});
    const auto stopped = velmor::LoadDataPacket(tr, unknownLast, options);
    EXPECT_EQ(asked, QStringList{QStringLiteral("VALX.TBL")});
    EXPECT_FALSE(stopped.Registered);
    EXPECT_EQ(stopped.UnknownEntry, QStringLiteral("VALX.TBL"));
    EXPECT_EQ(stopped.Values, 0);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM VALI WHERE OBJ_ID = :O"), {{"O", obj}}).toInt(), 0);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")).toInt(), 0);
    options.UnknownEntry = [](const QString&) { return true; };
    const auto skipped = velmor::LoadDataPacket(tr, unknownLast, options);
    EXPECT_TRUE(skipped.Registered);
    EXPECT_EQ(skipped.Values, 1);
    tr.rollbackRetaining();
    // A full export's OBJECTS.TBL is unknown to an update's reader.
    const TDataPacket full = packet({{QStringLiteral("OBJECTS.TBL"), QByteArray()}});
    asked.clear();
    options.UnknownEntry = [&](const QString& name) {
        asked << name;
        return false;
    };
    velmor::LoadDataPacket(tr, full, options);
    EXPECT_EQ(asked, QStringList{QStringLiteral("OBJECTS.TBL")});
}

// A row another connection holds is waited for, said while the load waits,
// and past the wait the load gives up naming the table and the row: nothing
// is skipped and nothing recorded. Let go during the wait, the row is
// written and the packet recorded. A key the other connection inserted and
// has not committed counts as held, like a changed row.
TEST_F(PacketLoader, HeldRowsAreWaitedForAndNeverSkipped)
{
    tr.start();
    constexpr qint64 newObj = 4294999500LL;
    const auto vals = [&](qint64 objId, const char* val) {
        return std::vector<fb::Value>{qint64(48), objId, nullptr, qint16(0), qint16(0), QString::fromUtf8(val)};
    };
    const TDataPacket p =
        packet({{QStringLiteral("VALS.TBL"), rowsDump(tr, table("VALS"), {vals(school::kClass5B, "первая строка"),
                                                                         vals(school::kClass5A, "из пакета"),
                                                                         vals(newObj, "из пакета")})}});
    tr.commit();
    auto other = school.connectBase();
    const struct
    {
        const char* what;
        QString hold;
        qint64 row;
    } cases[] = {
        {"a changed row", QStringLiteral("UPDATE VALS SET VAL = 'держит' WHERE PARAM_ID = 48 AND OBJ_ID = %1").arg(school::kClass5A), 2},
        {"a new key", QStringLiteral("INSERT INTO VALS (PARAM_ID, OBJ_ID, VAL) VALUES (48, %1, 'держит')").arg(newObj), 3},
    };
    const auto val = [&](qint64 obj) {
        return school.value(QStringLiteral("SELECT VAL FROM VALS WHERE PARAM_ID = 48 AND OBJ_ID = %1").arg(obj)).toString();
    };
    const QString before5B = val(school::kClass5B);
    for (const auto& c : cases) {
        for (const bool letGo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (letGo ? ", let go" : ", held"));
            fb::Transaction holder(*other);
            holder.start();
            holder.execute(c.hold);
            fb::Transaction load(*db, fb::longWriteOptions());
            load.start();
            TPacketLoadOptions options;
            // Let go, the row is tried again after the first try's wait.
            options.HeldRowSeconds = letGo ? 5 : 1;
            QList<bool> firsts;
            options.RowHeld = [&](const QString& entry, qint64 row, bool first) {
                EXPECT_EQ(entry, QStringLiteral("VALS.TBL"));
                EXPECT_EQ(row, c.row);
                firsts << first;
                if (letGo && holder.isActive())
                    holder.rollback();
            };
            bool freed = false;
            options.RowFreed = [&] { freed = true; };
            QElapsedTimer clock;
            clock.start();
            if (letGo) {
                const auto result = velmor::LoadDataPacket(load, p, options);
                EXPECT_TRUE(result.Registered);
                EXPECT_TRUE(freed);
                EXPECT_EQ(firsts, QList<bool>{true});
                load.rollback();
            } else {
                try {
                    velmor::LoadDataPacket(load, p, options);
                    ADD_FAILURE() << "a held row was passed";
                } catch (const velmor::ERowHeld& e) {
                    EXPECT_EQ(e.Row, c.row);
                    EXPECT_EQ(e.message(), QStringLiteral("Строку %1 таблицы VALS.TBL держит другой пользователь: она "
                                                          "занята дольше 1 с.")
                                               .arg(c.row));
                }
                ASSERT_FALSE(firsts.isEmpty());
                EXPECT_TRUE(firsts.front());
                EXPECT_FALSE(freed);
                // Well within the slack a loaded machine needs.
                EXPECT_LT(clock.elapsed(), 15000);
                load.rollback();
                holder.rollback();
            }
            EXPECT_EQ(val(school::kClass5B), before5B);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")), 0);
        }
    }
}

// An object update of one object: the header and the eleven tables of its
// update procedures, in order, read back whole.
TEST_F(PacketLoader, ObjectUpdatePacketHoldsTwelveEntries)
{
    tr.start();
    std::vector<velmor::TPacketEntry> tables;
    for (const TPacketTable* t : velmor::ObjectUpdateTables())
        tables.push_back({t->EntryName(), dumpOf(tr, QStringLiteral("SELECT * FROM %1(:OBJ_ID)").arg(t->UpdateProcedure),
                                                 {{"OBJ_ID", qint64(school::kPupil1)}})});
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("pupil.upd"));
    velmor::WriteDataPacket(path, QStringLiteral("7700000000123.xml"),
                            packettest::header(QStringLiteral("7700000000123"), QStringLiteral("down")), tables);
    const TDataPacket p = TDataPacket::Open(path);
    const QStringList names = QStringList{p.HeaderName} + p.TableNames;
    EXPECT_EQ(names, (QStringList{"7700000000123.xml", "LISTVALS.TBL", "VALDT.TBL", "VALD.TBL", "VALF.TBL", "VALI.TBL",
                                  "VALL.TBL", "VALR.TBL", "VALS.TBL", "VALT.TBL", "VALA.TBL", "VALB.TBL"}));
    const auto calls = school.calls(QStringLiteral("UPDATE_4VALS"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg(QStringLiteral("OBJ_ID")).toInt64(), school::kPupil1);

    // Loading it back writes the same rows again and records the sender.
    TPacketLoadOptions options;
    options.Tables = velmor::ObjectUpdateTables();
    QStringList reports;
    options.RowRefused = [&](const velmor::TRefusedRow& row) { reports << row.Text(); };
    const auto result = velmor::LoadDataPacket(tr, p, options);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_GT(result.Values, 0);
    EXPECT_EQ(result.Objects, 0);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT PACKET_TYPE FROM DATAPACKET")).toString(), QStringLiteral("down"));
}

} // namespace
