/*
 * Checks how data packets are accepted and loaded: first the header rules as plain function calls,
 * then a whole object update, from the open dialog to the closing message, against a fixture
 * database. The update tests dump the fixture's own data into a packet, spoil the packet or change
 * the database, queue the answers to the coming prompts and call ImportDataPacket. That call
 * returns while a started worker is still running, so a test waits for the threads before it reads
 * results. Success shows as the packet's values replacing a local change plus one DATAPACKET row;
 * refusal, failure or stop shows as the local data left alone and no row.
 */
#include "halvex/exchange/packetwindows/PacketImportUnit.h"
#include "BigPacket.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketHeaderCheck.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packets/TableDump.h"
#include "halvex/exchange/packets/tests/PacketTestSupport.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>

using namespace testsupport::school;
using velmor::TPacketEntry;

namespace {

using Attributes = QList<QPair<QString, QString>>;

// The attributes become one root element in the order given, so a test controls exactly what the
// reader sees. Values are escaped because a quote or an ampersand in one would otherwise break the
// XML and turn the case into a format fault.
QByteArray headerXml(const Attributes& attributes, const QByteArray& children = {})
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket");
    for (const auto& [name, value] : attributes)
        xml += u' ' + name + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
    // Without children the root closes itself; with them it gets a separate closing tag. The
    // children go in as raw bytes and must already be well-formed UTF-8 XML.
    return xml.toUtf8() + (children.isEmpty() ? QByteArray("/>") : ">" + children + "</datapacket>");
}

// The list is taken by value, so the caller's header stays as it was and calls can be nested to
// change several attributes. A name already present keeps its place in the order.
Attributes with(Attributes attributes, const QString& name, const QString& value)
{
    for (auto& a : attributes)
        if (a.first == name) {
            a.second = value;
            return attributes;
        }
    // A null value for an absent name adds nothing, while an empty but non-null string is appended
    // and written as an empty attribute.
    if (!value.isNull())
        attributes.append({name, value});
    return attributes;
}

Attributes without(Attributes attributes, const QString& name)
{
    // An absent name is no error: the copy comes back unchanged.
    attributes.removeIf([&](const auto& a) { return a.first == name; });
    return attributes;
}

// An object update of a higher level's sender.
Attributes updateHeader(qint64 objId, int typeId)
{
    // The reg_number has to equal the stem of the header's entry name, which is 7700000000999.xml
    // by default in writePacket. Changing one of the two alone turns good packets into format
    // refusals.
    return {{"version", "3.1.0.7"},
            {"created_by", "Сидорова Анна Петровна"},
            {"packet_date", "2026-12-01 10:30"},
            {"OBJ_ID", QString::number(objId)},
            {"TYPE_ID", QString::number(typeId)},
            {"packet_type", "down"},
            {"packet_repl_type", "full"},
            {"organization_full_name", "Управление образования района"},
            {"organization_short_name", "УО района"},
            {"customer", "Район"},
            {"phone", "555-01"},
            {"address", "ул. Центральная, 1"},
            {"e_mail", "uo@example.ru"},
            {"level", "2"},
            {"reg_number", "7700000000999"}};
}

// The pure checks of both readers, one row a header.
TEST(PacketHeaderCheck, RulesOfBothReaders)
{
    using velmor::THeaderRefusal;
    using velmor::TPacketReader;
    const Attributes down = updateHeader(kClass5A, 8);
    // The same sender's full export: it names no object and its level is 1, one below the level 2
    // that the checks pass for the receiving database.
    const Attributes up = with(with(without(without(down, "OBJ_ID"), "TYPE_ID"), "packet_type", "up"), "level", "1");
    const QString name = QStringLiteral("7700000000999.xml");
    struct Case
    {
        // Printed when a row fails, as the loop gives no other hint which header it was on.
        const char* what;
        TPacketReader reader;
        int entries;
        QString headerName;
        QByteArray bytes;
        THeaderRefusal refusal;
    };
    const TPacketReader U = TPacketReader::UpdateImport, W = TPacketReader::ImportWindow;
    // Rows differ from a good header in as little as possible, so the expected refusal has one
    // cause. For the window the receiver's level is 2: a full export of level 1 passes, while 2
    // and 0 are both refused. The update in the window carries level 1 for that reason, so that
    // its kind is what gets it refused.
    const Case cases[] = {
        {"no entry", U, 0, {}, {}, THeaderRefusal::Empty},
        {"empty header", W, 3, name, {}, THeaderRefusal::EmptyHeader},
        {"no XML", U, 3, name, "<datapacket", THeaderRefusal::BadFormat},
        {"another root", W, 3, name, "<packet reg_number=\"7700000000999\"/>", THeaderRefusal::BadFormat},
        {"update", U, 12, name, headerXml(down), THeaderRefusal::None},
        {"update with children", U, 12, name, headerXml(down, "<table name=\"VALS\"/>"), THeaderRefusal::None},
        {"update that is up", U, 12, name, headerXml(with(down, "packet_type", "up")), THeaderRefusal::WrongKind},
        {"neither up nor down", U, 12, name, headerXml(with(down, "packet_type", "side")), THeaderRefusal::BadFormat},
        {"update without OBJ_ID", U, 12, name, headerXml(without(down, "OBJ_ID")), THeaderRefusal::BadFormat},
        {"OBJ_ID no number", U, 12, name, headerXml(with(down, "OBJ_ID", "5А")), THeaderRefusal::BadFormat},
        {"update without TYPE_ID", U, 12, name, headerXml(without(down, "TYPE_ID")), THeaderRefusal::BadFormat},
        {"another sender's name", U, 12, QStringLiteral("7700000000998.xml"), headerXml(down),
         THeaderRefusal::BadFormat},
        {"reg_number no number", U, 12, QStringLiteral("A1.xml"), headerXml(with(down, "reg_number", "A1")),
         THeaderRefusal::BadFormat},
        {"no date", U, 12, name, headerXml(with(down, "packet_date", "1.12.2026")), THeaderRefusal::BadFormat},
        {"full export from below", W, 14, name, headerXml(up), THeaderRefusal::None},
        {"full export of the same level", W, 14, name, headerXml(with(up, "level", "2")), THeaderRefusal::WrongLevel},
        {"full export from two below", W, 14, name, headerXml(with(up, "level", "0")), THeaderRefusal::WrongLevel},
        {"level no number", W, 14, name, headerXml(with(up, "level", "один")), THeaderRefusal::BadFormat},
        {"update in the window", W, 12, name, headerXml(with(down, "level", "1")), THeaderRefusal::WrongKind},
    };
    for (const Case& c : cases) {
        // The last argument is the level of the receiving database; the level rows of the table
        // hold for 2 and would have to change with it.
        const velmor::THeaderVerdict v =
            velmor::CheckPacketHeader(c.reader, {c.entries, c.headerName, c.bytes}, 2);
        // The enums are compared as integers so that a mismatch prints as two readable numbers.
        EXPECT_EQ(int(v.Refusal), int(c.refusal)) << c.what;
    }
    // A good packet of the wrong level or kind is refused with its reason,
    // never as a format fault.
    const auto text = [&](TPacketReader reader, const QByteArray& bytes) {
        // Runs the check and turns its verdict into the user's message with the same reader and
        // level, since the wording depends on both: the same two kinds of packet are described
        // differently by the two readers.
        return velmor::HeaderRefusalText(velmor::CheckPacketHeader(reader, {14, name, bytes}, 2), reader, 2);
    };
    // The one text compared in full, because it holds three derived numbers: the packet's level 2,
    // the receiver's level 2 and the acceptable level 2 - 1 = 1.
    EXPECT_EQ(text(W, headerXml(with(up, "level", "2"))),
              QStringLiteral("Файл выгружен из базы данных уровня 2, а в эту базу данных (уровня 2) загружаются только "
                             "выгрузки с уровня 1. Выберите выгрузку базы данных уровнем ниже. Файл не загружен."));
    EXPECT_TRUE(text(W, headerXml(down)).startsWith(QStringLiteral("Это не выгрузка данных, а обновление объекта.")));
    EXPECT_TRUE(text(U, headerXml(with(down, "packet_type", "up"))).startsWith(QStringLiteral("Это не обновление объекта")));
    EXPECT_TRUE(text(W, headerXml(with(up, "level", "один"))).startsWith(QStringLiteral("Неверный формат")));
    // The answer depends on kind and level together: a full export of level 1 gives true, one of
    // level 3 gives false, and an object update of level 2 gives false.
    EXPECT_TRUE(velmor::ClearsSenderLinks(velmor::TPacketHeader::Parse(headerXml(up), name)));
    EXPECT_FALSE(velmor::ClearsSenderLinks(velmor::TPacketHeader::Parse(headerXml(with(up, "level", "3")), name)));
    EXPECT_FALSE(velmor::ClearsSenderLinks(velmor::TPacketHeader::Parse(headerXml(down), name)));
}

// Members are destroyed in reverse order, so the prompts, the data module and the folder go before
// the host and its fixture database. Tests reach the database through h.school on connections of
// its own, which is why it can still be queried after the host is gone.
class UpdateImport : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    velmor::TChildDM dm;
    QTemporaryDir out;

    void SetUp() override
    {
        // The window's root object: an imported LINKS row without a parent is placed under it, and
        // LoadsThePacketAndLeavesTheFileAlone looks for exactly this id.
        dm.RootID = qlonglong(kSchool);
        // Forgets the calls recorded while the host was being set up, so that a test can expect an
        // exact number of calls of its own.
        h.school.clearCalls();
    }

    QString path(const QString& name) const { return QDir(out.path()).filePath(name); }

    // The dumps of the object's update procedures, as the sender wrote them.
    std::vector<TPacketEntry> updateDumps(qint64 objId) const
    {
        // Reads the object's present state over a separate connection, in the order of the
        // catalogue of update tables. Take the dumps before changing the object: what is in the
        // database at this moment is what the packet will bring back.
        std::vector<TPacketEntry> entries;
        auto db = h.school.connectBase();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        for (const velmor::TPacketTable* t : velmor::ObjectUpdateTables()) {
            fb::Query q(tr, QStringLiteral("SELECT * FROM ") + t->UpdateProcedure + QStringLiteral("(:OBJ_ID)"));
            // The id is bound as 64 bits, the width the fixture's ids need, some of which lie
            // above 4294967296.
            q.setParam(QStringLiteral("OBJ_ID"), fb::Value(static_cast<long long>(objId)));
            entries.push_back({t->EntryName(), velmor::WriteTableDump(q)});
        }
        return entries;
    }

    // The dump of a statement on the fixture.
    QByteArray dumpOf(const QString& sql) const
    {
        // Serves for rows the update procedures do not give, such as a LINKS row with a new id.
        // The statement has to list the columns under the names of the target table, hence the
        // aliases on its casts.
        auto db = h.school.connectBase();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, sql);
        return velmor::WriteTableDump(q);
    }

    // A header name that disagrees with the header's reg_number is allowed here and gives a packet
    // the reader must refuse. The path is returned so that a packet can be written right inside a
    // table of cases.
    QString writePacket(const QString& name, const Attributes& header, const std::vector<TPacketEntry>& tables,
                        const QString& headerName = QStringLiteral("7700000000999.xml")) const
    {
        velmor::WriteDataPacket(path(name), headerName, headerXml(header), tables);
        return path(name);
    }

    // To be called after an import that started a worker and before reading its results: the
    // closing message and the database changes come after ImportDataPacket has returned.
    void waitIdle() { exchangetest::WaitForHostThreads(h); }

    // The field the tests use as a witness. They overwrite it before an import; reading «5А»
    // afterwards means the packet was stored, reading the overwritten text means it was not.
    QString className() const
    {
        return h.school.value(QStringLiteral("SELECT VAL FROM VALS WHERE OBJ_ID = %1 AND PARAM_ID = 48").arg(kClass5A))
            .toString();
    }
    // Counts the packets on record: 0 after a refusal, a failure or a stop, and 1 after a
    // successful import.
    qint64 registered() const { return h.school.value(QStringLiteral("SELECT COUNT(*) FROM DATAPACKET")).toInt64(); }
    QStringList files() const
    {
        // Hidden entries and folders are listed too, so a temporary file or unpacking folder left
        // behind makes the comparison fail.
        QStringList names = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // QDir sorts without regard to case by default, which would put x before X.UPD. This sort
        // compares by character code, so X.UPD comes first on every run, as the expected lists are
        // written.
        names.sort();
        return names;
    }
};

// Each refusal of the header or the object: one error box, no thread.
TEST_F(UpdateImport, RefusalsShowOneErrorBoxEach)
{
    // A valid header and valid tables shared by the cases, so that each packet written from them
    // is wrong in one respect.
    const Attributes header = updateHeader(kClass5A, 8);
    const auto dumps = updateDumps(kClass5A);
    // Begins with the two letters of a zip signature but has nothing of an archive after them.
    testsupport::writeFile(path(QStringLiteral("garbage.upd")), QByteArray("PK no archive"));
    velmor::WriteDataPacket(path(QStringLiteral("empty.upd")), QStringLiteral("7700000000999.xml"), QByteArray(), dumps);
    // Packets past a packet's bounds, as anyone who knows the packet
    // password may write them: a header and entries of zeros that unpack to
    // 496 MiB each from about half a megabyte, an entry whose name turns the
    // message around.
    QList<testsupport::CraftedEntry> bomb{{QStringLiteral("7700000000999.xml"), headerXml(header)}};
    // Ten entries of 496 MiB would unpack to 4960 MiB together. The expected message names T0.TBL,
    // the first of them, against the bound of 256 MB for one entry.
    for (int i = 0; i < 10; ++i)
        bomb.append({QStringLiteral("T%1.TBL").arg(i), {}, 496});
    // Crafted directly and not with WriteDataPacket, because the entries are described by their
    // unpacked size and nothing has to hold 496 MiB of zeros here.
    testsupport::writeFile(path(QStringLiteral("bomb.upd")), testsupport::craftedZip(bomb));
    // U+202E reverses the direction of the text after it. The expected message spells it out as
    // «U+202E», so the character itself must not reach the box.
    testsupport::writeFile(path(QStringLiteral("mirror.upd")),
                           testsupport::craftedZip({{QStringLiteral("7700000000999.xml"), headerXml(header)},
                                                    {QStringLiteral("LBT.\u202EOBJECTS"), "x"}}));
    // A header of 2 MiB that packs no tighter than a real one: past the
    // header's own bound, far within the archive's.
    QString pad;
    // A fixed seed gives the same letters on each run. Random letters carry close to 5 bits each,
    // so they compress poorly and the entry does not stand out by its packing ratio.
    QRandomGenerator random(7);
    // 2 << 20 is 2097152 letters, one byte each in UTF-8: the 2 MB the message reports, against a
    // bound of 1 MB for a header.
    for (int i = 0; i < (2 << 20); ++i)
        pad += QChar(u'a' + random.bounded(26));
    testsupport::writeFile(path(QStringLiteral("bighead.upd")),
                           testsupport::craftedZip({{QStringLiteral("7700000000999.xml"), headerXml(with(header, "pad", pad))}}));
    // Reading a pipe that has no writer would block, so the expected refusal has to come from the
    // kind of the file and not from its contents. The assertions stop the test where such files
    // cannot be made, as the cases below would then prove nothing.
    ASSERT_TRUE(testsupport::makeFifo(path(QStringLiteral("pipe.upd"))));
    ASSERT_TRUE(testsupport::makeZeroLink(path(QStringLiteral("zero.upd"))));
    // The texts are beginnings of messages, not whole ones; the loop compares them as prefixes.
    const struct
    {
        QString file;
        QString text;
    } cases[] = {
        {path(QStringLiteral("pipe.upd")),
         QStringLiteral("Файл «%1» не похож на файл выгрузки: это не файл, а именованный канал. Обновление не загружено.")
             .arg(path(QStringLiteral("pipe.upd")))},
        {path(QStringLiteral("zero.upd")),
         QStringLiteral("Файл «%1» не похож на файл выгрузки: это не файл, а устройство. Обновление не загружено.")
             .arg(path(QStringLiteral("zero.upd")))},
        {path(QStringLiteral("bighead.upd")),
         QStringLiteral("Файл «%1» не похож на файл выгрузки: его заголовок «7700000000999.xml» занимает 2 МБ в "
                        "распакованном виде, а бывает не больше 1 МБ. Обновление не загружено.")
             .arg(path(QStringLiteral("bighead.upd")))},
        // The level is recorded with the packet: refused before the question.
        {writePacket(QStringLiteral("nolevel.upd"), without(header, "level"), dumps), QStringLiteral("Неверный формат")},
        {writePacket(QStringLiteral("up.upd"), with(header, "packet_type", "up"), dumps),
         QStringLiteral("Это не обновление объекта, а выгрузка данных базы данных уровня 2.")},
        {writePacket(QStringLiteral("noobj.upd"), without(header, "OBJ_ID"), dumps), QStringLiteral("Неверный формат")},
        {writePacket(QStringLiteral("name.upd"), header, dumps, QStringLiteral("7700000000998.xml")),
         QStringLiteral("Неверный формат")},
        {writePacket(QStringLiteral("unknown.upd"), with(header, "OBJ_ID", "999999"), dumps),
         QStringLiteral("Неверный формат")},
        {path(QStringLiteral("empty.upd")), QStringLiteral("Неверный формат")},
        {path(QStringLiteral("garbage.upd")), QStringLiteral("Неверный формат")},
        {path(QStringLiteral("bomb.upd")),
         QStringLiteral("Файл «%1» не похож на файл выгрузки: файл «T0.TBL» в нём занимает 496 МБ в распакованном "
                        "виде, а бывает не больше 256 МБ. Обновление не загружено.")
             .arg(path(QStringLiteral("bomb.upd")))},
        {path(QStringLiteral("mirror.upd")),
         QStringLiteral("Файл «%1» не похож на файл выгрузки: в нём есть файл с недопустимым именем «LBT.U+202EOBJECTS».")
             .arg(path(QStringLiteral("mirror.upd")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The list of shown prompts grows through the whole test, so each case measures from its
        // own start.
        const qsizetype before = prompts.shown().size();
        // The answers are queued first because both boxes come up inside ImportDataPacket. A
        // refused packet starts no worker, which is why there is nothing to wait for here.
        prompts.answerOpenFile(c.file);
        prompts.answerMessage(os::ModalResult::OK, c.text);
        velmor::ImportDataPacket(dm);
        // Two prompts are the open dialog and the error box. A third would mean that the question
        // was asked about a packet that cannot be loaded.
        EXPECT_EQ(prompts.shown().size(), before + 2);
        EXPECT_TRUE(prompts.shown().back().message.text.startsWith(c.text)) << prompts.shown().back().message.text.toStdString();
        EXPECT_EQ(prompts.shown().back().message.caption, QStringLiteral("Ошибка"));
        EXPECT_TRUE(h.host->MainData().RunningThreads.isEmpty());
    }
    // Checked once at the end: a record left by one of the cases would still be there.
    EXPECT_EQ(registered(), 0);
}

// A later packet of the sender already imported: the order's message; No
// imports nothing. The confirmation shows the caption as it is.
TEST_F(UpdateImport, OrderAndConfirmation)
{
    // The dumps are taken before the class is renamed below, so the packet carries «5А» while the
    // database will hold another name.
    const QString file = writePacket(QStringLiteral("class.upd"), updateHeader(kClass5A, 8), updateDumps(kClass5A));
    // Same sender and kind, dated 2026-12-02 00:00 against 2026-12-01 10:30 in the file: the
    // stored packet is later, so the file is out of order.
    h.school.exec(QStringLiteral("INSERT INTO DATAPACKET (REG_NUMBER, PACKET_TYPE, PACKET_DATE) "
                                 "VALUES (7700000000999, 'down', '2026-12-02 00:00')"));
    QTemporaryDir exchange;
    h.host->Connector().ExchangeFolder = exchange.path();
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("более поздней датой создания"));
    velmor::ImportDataPacket(dm);
    // The open dialog starts in the exchange folder.
    EXPECT_EQ(prompts.shown().front().kind, testsupport::ScriptedPrompts::Kind::OpenFile);
    // For an open dialog the recorded text is the folder it starts in.
    EXPECT_EQ(prompts.shown().front().message.text, exchange.path());
    EXPECT_EQ(prompts.shown().back().message.caption, QStringLiteral("Ошибка импорта данных"));
    // The order is asked of the database once for the import; SetUp has cleared earlier calls.
    EXPECT_EQ(h.school.calls(QStringLiteral("DATAPACKET_VALIDATE")).size(), 1);
    // Without this the order check would refuse the file again and the question would not be
    // reached.
    h.school.exec(QStringLiteral("DELETE FROM DATAPACKET"));

    // The name is full of placeholders. If the question were built by using it as a format or
    // filling in the text after it was inserted, %s, %1 or %% would come out changed.
    h.school.setValue(kClass5A, 48, QStringLiteral("5А %s %1 %%"));
    const QByteArray bytes = testsupport::fileBytes(file);
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Начать загрузку обновления объекта"));
    velmor::ImportDataPacket(dm);
    const os::MessageRequest& question = prompts.shown().back().message;
    EXPECT_EQ(question.caption, QStringLiteral("Импорт файла в базу данных"));
    // The sender, date and author come from the header; the object's name is the one in the
    // database now, not the packet's «5А», so the user sees the object as they know it.
    EXPECT_EQ(question.text, QStringLiteral("Отправитель: Управление образования района\n"
                                            "Дата выгрузки: 2026-12-01 10:30\n"
                                            "Файл создал: Сидорова Анна Петровна\n\n"
                                            "         Начать загрузку обновления объекта \n\"5А %s %1 %%\"?"));
    EXPECT_TRUE(h.host->MainData().RunningThreads.isEmpty());
    EXPECT_EQ(registered(), 0);
    // After No the local name stands, and the file and its folder are checked for changes just
    // below.
    EXPECT_EQ(className(), QStringLiteral("5А %s %1 %%"));
    EXPECT_EQ(testsupport::fileBytes(file), bytes);
    EXPECT_EQ(files(), QStringList{QStringLiteral("class.upd")});
}

// Yes loads the packet: the object's values come back, LINKS rows without a
// parent go under the window's root, the packet is recorded, the summary
// counts; the chosen file (any name) stays as it was and nothing is left.
TEST_F(UpdateImport, LoadsThePacketAndLeavesTheFileAlone)
{
    // Not const: after the plain packet is written, a LINKS table is added for the second one.
    auto dumps = updateDumps(kClass5A);
    // The number of values the summary must report: the rows of the object's update procedures for
    // the tables whose names begin with V. It comes from the database, so a change of the
    // fixture's data needs no change here.
    const qint64 values = [&] {
        qint64 n = 0;
        for (const velmor::TPacketTable* t : velmor::ObjectUpdateTables())
            if (t->Name.startsWith(u'V'))
                n += h.school.value(QStringLiteral("SELECT COUNT(*) FROM ") + t->UpdateProcedure
                                    + QStringLiteral("(%1)").arg(kClass5A))
                         .toInt64();
        return n;
    }();
    const QString plain = writePacket(QStringLiteral("X.UPD"), updateHeader(kClass5A, 8), dumps);
    // A copy of an existing link under a new id with its parent removed. Such a row has to be put
    // under RootID when it is loaded.
    dumps.push_back({QStringLiteral("LINKS.TBL"),
                     dumpOf(QStringLiteral("SELECT CAST(990000001 AS BIGINT) AS LINK_ID, CAST(NULL AS BIGINT) AS PARENT_ID, "
                                           "OBJ_ID, REASON_ID, LISTVAL_ID, USER_ID, DATE_INS, DATE_DEL, COST, IS_REPL "
                                           "FROM LINKS WHERE LINK_ID = 4294968396"))});
    // Dated after the first packet, as the two are loaded one after the other from the same sender
    // and an older one would be refused by the order check. The bare name x shows that no
    // extension is required.
    const QString withLinks =
        writePacket(QStringLiteral("x"), with(updateHeader(kClass5A, 8), "packet_date", "2026-12-02 09:00"), dumps);
    const QByteArray plainBytes = testsupport::fileBytes(plain), linksBytes = testsupport::fileBytes(withLinks);

    // The links the summary must count: none in the plain packet, one in the other. The number of
    // values is the same for both.
    struct Case
    {
        QString file;
        int links;
    };
    for (const Case& c : {Case{plain, 0}, Case{withLinks, 1}}) {
        SCOPED_TRACE(c.file.toStdString());
        // Set again before each load, as otherwise the second pass would find the «5А» left by the
        // first and prove nothing.
        h.school.setValue(kClass5A, 48, QStringLiteral("изменено"));
        prompts.answerOpenFile(c.file);
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Импорт данных завершен."));
        velmor::ImportDataPacket(dm);
        // The summary is shown and the values are stored by the time this returns; reading earlier
        // would race with the worker.
        waitIdle();
        EXPECT_EQ(className(), QStringLiteral("5А"));
        const QString summary = prompts.shown().back().message.text;
        EXPECT_TRUE(summary.startsWith(QStringLiteral("Импорт данных завершен.\n") + c.file + QStringLiteral(" -> "
                                                                                                          "7700000000999.xml загружен.\n\n")))
            << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("Загружено объектов : 0\nЗагружено связей   : %1\n"
                                                    "Загружено значений : %2\n")
                                         .arg(c.links)
                                         .arg(values)))
            << summary.toStdString();
    }
    // The row came with a null parent and now has the RootID given in SetUp.
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT PARENT_ID FROM LINKS WHERE LINK_ID = 990000001")).toInt64(), kSchool);
    // Two packets were loaded, yet one row stands: the later packet of the same sender and kind
    // does not add a second.
    EXPECT_EQ(registered(), 1);
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT CREATED_BY FROM DATAPACKET")).toString(),
              QStringLiteral("Сидорова Анна Петровна"));
    EXPECT_EQ(testsupport::fileBytes(plain), plainBytes);
    EXPECT_EQ(testsupport::fileBytes(withLinks), linksBytes);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("X.UPD"), QStringLiteral("x")}));
}

// A LINKS row the server refuses leaves the whole packet out: the object's
// values stay as they were, nothing is recorded, and the error names the
// row and why, without the server's text.
TEST_F(UpdateImport, ARefusedRowLoadsNothingAndIsNamed)
{
    auto dumps = updateDumps(kClass5A);
    // The link keeps its parent but has no object, and OBJ_ID is a required field, so the server
    // turns down this one row. The rest of the packet is good and would load without it.
    dumps.push_back({QStringLiteral("LINKS.TBL"),
                     dumpOf(QStringLiteral("SELECT CAST(990000002 AS BIGINT) AS LINK_ID, PARENT_ID, "
                                           "CAST(NULL AS BIGINT) AS OBJ_ID, REASON_ID, LISTVAL_ID, USER_ID, DATE_INS, "
                                           "DATE_DEL, COST, IS_REPL FROM LINKS WHERE LINK_ID = 4294968396"))});
    const QString file = writePacket(QStringLiteral("class.upd"), updateHeader(kClass5A, 8), dumps);
    // Differs from the packet's «5А», so a value stored in spite of the refused row would be seen.
    h.school.setValue(kClass5A, 48, QStringLiteral("изменено"));
    const QString error = QStringLiteral("Обновление не загружено, база данных не изменена.\nСервер отказался записать "
                                         "строк: 1.\nНе загружено место объекта без номера под объектом «5А» "
                                         "(строка 1 таблицы LINKS.TBL): не заполнено обязательное поле или значение "
                                         "недопустимо.");
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
    prompts.answerMessage(os::ModalResult::OK, error);
    velmor::ImportDataPacket(dm);
    waitIdle();
    // The whole text is compared, so nothing may be added to it, the server's own words included.
    EXPECT_EQ(prompts.shown().back().message.text, error);
    EXPECT_EQ(className(), QStringLiteral("изменено"));
    EXPECT_EQ(registered(), 0);
    // The refused row is looked up by its new id, which the fixture's own links do not use.
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE LINK_ID = 990000002")).toInt(), 0);
}

// A row another user's program holds: the bar says that the load waits for
// another user; past a user's wait nothing of the packet is stored and the
// error says why and what to do.
TEST_F(UpdateImport, AHeldRowLoadsNothingAndSaysWhy)
{
    // Shortens the wait for a held row to 1 second and puts the default back when the scope ends,
    // also when an assertion leaves the test early. Otherwise later tests would run with the short
    // wait.
    struct ShortLockTimeout
    {
        ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(1); }
        ~ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds); }
    } shortLockTimeout;
    const QString file = writePacket(QStringLiteral("class.upd"), updateHeader(kClass5A, 8), updateDumps(kClass5A));
    // A local change of a table loaded before the held one.
    const qint64 otherValue = h.school.addListValue(
        h.school.value(QStringLiteral("SELECT LIST_ID FROM LISTVALS WHERE LISTVAL_ID = 4294968326")).toInt(),
        QStringLiteral("другое"));
    // The witness of the rollback: the import writes VALL first, then meets the held row in VALS,
    // and this value must be back in the end.
    h.school.exec(QStringLiteral("UPDATE VALL SET LISTVAL_ID = %1 WHERE OBJ_ID = %2 AND PARAM_ID = 49")
                      .arg(otherValue)
                      .arg(kClass5A));
    // A connection of its own plays the other user. The update is left uncommitted, so its
    // transaction keeps the row until the rollback below.
    auto other = h.school.connectBase();
    fb::Transaction holder(*other);
    holder.start();
    holder.execute(QStringLiteral("UPDATE VALS SET VAL = 'держит' WHERE PARAM_ID = 48 AND OBJ_ID = %1").arg(kClass5A));

    // What the bar says while the error box is up, the third prompt.
    QString barText;
    // Reads the bar through the running thread, while it still exists. Text that is not visible to
    // the user is not counted, and without a thread or a bar barText stays empty and the check
    // fails.
    const auto readBar = [&] {
        if (auto* t = dynamic_cast<velmor::TProgressPanelThread*>(h.host->MainData().RunningThreads.value(0)))
            if (t->Bar() && t->Bar()->isTextVisible())
                barText = t->Bar()->format();
    };
    // One callback serves one prompt, so each registers the next: the open dialog, then the
    // question, then the error box, at which the bar is read.
    prompts.onNext([&] { prompts.onNext([&] { prompts.onNext(readBar); }); });
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("держит другой пользователь"));
    velmor::ImportDataPacket(dm);
    waitIdle();
    // Ends the other user's change before the values are read, so what is read next is the state
    // the import left.
    holder.rollback();
    const QString text = prompts.shown().back().message.text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Обновление не загружено, база данных не изменена.\nСтроку ")))
        << text.toStdString();
    // The 1 second in the text is the shortened wait from above. The row's number lies between the
    // two compared parts and is left open.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" таблицы VALS.TBL держит другой пользователь: она занята дольше 1 с. "
                                             "Загрузите обновление ещё раз, когда другой пользователь закончит работу с "
                                             "этими данными.")))
        << text.toStdString();
    EXPECT_EQ(barText, QStringLiteral("Жду другого пользователя"));
    // The packet holds «5А» as well, so this shows that the other user's text is gone but not that
    // the load was undone; the VALL value checked next shows that.
    EXPECT_EQ(className(), QStringLiteral("5А"));
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT LISTVAL_ID FROM VALL WHERE OBJ_ID = %1 AND PARAM_ID = 49").arg(kClass5A))
                  .toInt64(),
              otherValue);
    EXPECT_EQ(registered(), 0);
}

// A damaged table or entry, a table the server refuses, an unknown table or
// a stop leaves every table as it was and the packet unrecorded: the error
// once and no summary; a stop says nothing.
TEST_F(UpdateImport, AFailureOrAStopLoadsNothing)
{
    const QString file = writePacket(QStringLiteral("class.upd"), updateHeader(kClass5A, 8), updateDumps(kClass5A));
    auto cutDumps = updateDumps(kClass5A);
    // Copied before the loop cuts VALS.TBL, so that the unknown table is the one thing wrong with
    // this packet.
    auto unknownDumps = cutDumps;
    // Three bytes less at the end of VALS.TBL make the dump incomplete, while the archive around
    // it stays sound. That separates this case from the damaged entry below.
    for (TPacketEntry& e : cutDumps)
        if (e.Name == QLatin1String("VALS.TBL"))
            e.Data.chop(3);
    unknownDumps.push_back({QStringLiteral("VALX.TBL"), QByteArray("x")});
    const QString cut = writePacket(QStringLiteral("cut.upd"), updateHeader(kClass5A, 8), cutDumps);
    const QString unknown = writePacket(QStringLiteral("unknown.upd"), updateHeader(kClass5A, 8), unknownDumps);
    // Tables are unpacked as their turn comes: VALS's packed bytes are found
    // damaged after the tables before it were written.
    const QString damaged = writePacket(QStringLiteral("damaged.upd"), updateHeader(kClass5A, 8), updateDumps(kClass5A));
    // The packet is written whole and its bytes are spoilt afterwards, so the fault is in the
    // packed entry and comes up when that entry is unpacked.
    testsupport::writeFile(damaged, packettest::damagedEntry(testsupport::fileBytes(damaged), QStringLiteral("VALS.TBL")));
    // A local change of a table loaded before the failing one.
    const qint64 otherValue = h.school.addListValue(
        h.school.value(QStringLiteral("SELECT LIST_ID FROM LISTVALS WHERE LISTVAL_ID = 4294968326")).toInt(),
        QStringLiteral("другое"));
    h.school.exec(QStringLiteral("UPDATE VALL SET LISTVAL_ID = %1 WHERE OBJ_ID = %2 AND PARAM_ID = 49")
                      .arg(otherValue)
                      .arg(kClass5A));
    // With the change in VALL there are now two local values, one in a table written before the
    // failure and one in the failing table itself.
    h.school.setValue(kClass5A, 48, QStringLiteral("изменено"));
    // Queries the database at each call, as the value is compared after each failure and again
    // after the stop.
    const auto vall = [&] {
        return h.school.value(QStringLiteral("SELECT LISTVAL_ID FROM VALL WHERE OBJ_ID = %1 AND PARAM_ID = 49")
                                  .arg(kClass5A))
            .toInt64();
    };

    const struct
    {
        QString file;
        QString error;
    } failures[] = {
        {cut, QStringLiteral("Обновление не загружено, база данных не изменена.\nНеверный формат таблицы VALS.TBL.")},
        {unknown, QStringLiteral("Обновление не загружено, база данных не изменена.\nВ файле неизвестная таблица "
                                 "VALX.TBL: файл сделан другой версией программы или повреждён.")},
        {damaged, QStringLiteral("Обновление не загружено, база данных не изменена.\nНеверный пароль файла "
                                 "\"VALS.TBL\" в архиве \"%1\", или файл повреждён.")
                      .arg(damaged)},
    };
    // The cases can share one database because a failed load has to leave it as it was; a case
    // that stored something would also show in those after it.
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.file.toStdString());
        prompts.answerOpenFile(failure.file);
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
        prompts.answerMessage(os::ModalResult::OK, failure.error);
        velmor::ImportDataPacket(dm);
        waitIdle();
        EXPECT_EQ(prompts.shown().back().message.text, failure.error);
        EXPECT_EQ(vall(), otherValue);
        EXPECT_EQ(className(), QStringLiteral("изменено"));
        EXPECT_EQ(registered(), 0);
    }

    // Refuses each insert and update of VALS, the test's own included, so the local values are set
    // before it is created. The packet itself is good this time.
    h.school.exec(QStringLiteral("CREATE TRIGGER FX_TEST_VALS_FAIL FOR VALS BEFORE INSERT OR UPDATE AS "
                                 "BEGIN EXCEPTION FX_REFUSED 'сбой загрузки'; END"));

    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("сбой загрузки"));
    velmor::ImportDataPacket(dm);
    waitIdle();
    EXPECT_EQ(vall(), otherValue);
    EXPECT_EQ(registered(), 0);
    // Our words and the database's own rule, never the server's trace.
    const QString refusal = prompts.shown().back().message.text;
    // The number of refused rows is left open, since it depends on how many values the object has.
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Обновление не загружено, база данных не изменена.\nСервер отказался "
                                                  "записать строк: ")))
        << refusal.toStdString();
    // «5А» is the value the packet brought and «изменено» the object's present name in the
    // database: the row is described by both, so the user can find it. The trigger's own words
    // stand in the brackets.
    EXPECT_TRUE(refusal.contains(QStringLiteral("\nНе загружено значение «5А» поля «Наименование класса» объекта "
                                                "«изменено» (строка 1 таблицы VALS.TBL): база данных отказалась "
                                                "принять строку (сбой загрузки).")))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("Ответ сервера"))) << refusal.toStdString();
    // Looks through the texts of the whole test, so a summary after one of the earlier failures
    // would be caught as well.
    for (const QString& text : prompts.messageTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("Импорт данных завершен."))) << text.toStdString();

    // With the trigger gone the packet would load, so in the last part nothing but the stop can
    // keep it out.
    h.school.exec(QStringLiteral("DROP TRIGGER FX_TEST_VALS_FAIL"));
    const qsizetype shown = prompts.shown().size();
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
    velmor::ImportDataPacket(dm);
    // The worker waits for the GUI thread at its first hint: the bar is
    // watched before the first row. The stop comes as the second table
    // begins; VALL is written after it and rolled back.
    auto* t = dynamic_cast<velmor::TProgressPanelThread*>(h.host->MainData().RunningThreads.value(0));
    // Assertions and not expectations, as the lines after them use the pointers.
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Bar(), nullptr);
    // The bar is the context object, so the connection goes with it. The bound 17 belongs to a
    // packet of twelve entries, the header and eleven tables; with another number of tables the
    // stop would come elsewhere. Asking again at later values changes nothing.
    QObject::connect(t->Bar(), &QProgressBar::valueChanged, t->Bar(), [t](int value) {
        if (value >= 17)
            t->requestInterruption();
    });
    waitIdle();
    // The open dialog and the question: a stop brings neither an error nor a summary.
    EXPECT_EQ(prompts.shown().size(), shown + 2);
    EXPECT_EQ(vall(), otherValue);
    EXPECT_EQ(registered(), 0);
}

// Closing the program in the middle of a big update: the worker hears the
// stop at its next row, the packet is rolled back whole and stays
// unrecorded, and the program ends without waiting for the rest of the load.
TEST_F(UpdateImport, ClosingTheProgramStopsABigUpdateAndRollsItBack)
{
    // Many rows in one table keep the worker busy long enough to be stopped between two of them.
    // Their object ids start at 5000000000, which the count at the end relies on.
    const QByteArray big = packettest::bigValsDump(*h.school.connectBase(), QStringLiteral("строка большого обновления"));
    const QString file = writePacket(QStringLiteral("big.upd"), updateHeader(kClass5A, 8), {{QStringLiteral("VALS.TBL"), big}});
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
    velmor::ImportDataPacket(dm);
    auto* t = dynamic_cast<velmor::TProgressPanelThread*>(h.host->MainData().RunningThreads.value(0));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Bar(), nullptr);
    // Until the worker is well into the rows (the table fills the bar's
    // second half).
    bool writing = false;
    // The rows of the table fill the range from 50 to 100, so a value above 52 means that some of
    // them have been written and there is something to roll back.
    QObject::connect(t->Bar(), &QProgressBar::valueChanged, t->Bar(), [&writing](int value) { writing = value > 52; });
    // A worker that does not get there within 60 seconds fails the assertion after the loop and
    // does not hang the test.
    QDeadlineTimer deadline(60000);
    // The loop has to process events: the worker waits for the GUI thread at its hints, so with a
    // plain sleep here it would not move on.
    while (!writing && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(writing);
    QElapsedTimer closing;
    closing.start();
    // Destroying the host stands for closing the program and has to stop the running worker. The
    // fixture's database is not part of the host and stays available for the checks.
    h.host.reset();
    const qint64 took = closing.elapsed();
    std::cout << "the program closed " << took << " ms after the close" << std::endl;
    // A wide bound that leaves room for a slow machine and for the rollback; the measured time is
    // printed above for comparison.
    EXPECT_LT(took, 15000);
    // Counts the big packet's rows by their range of object ids, so that a single one left in the
    // table is noticed.
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM VALS WHERE OBJ_ID >= 5000000000")).toInt(), 0);
    EXPECT_EQ(registered(), 0);
    // Nothing but the question: no error, no summary.
    EXPECT_EQ(prompts.shown().size(), 2);
}

} // namespace
