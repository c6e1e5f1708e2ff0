/*
 * Checks TXMLWrapper: building packets, saving them, loading them in several encodings and
 * refusing bad input. Except for the last, the tests give the wrapper a null thread and a ready
 * TPacketSender, so they start no host; the last one takes the sender from a running host. Files
 * go to a temporary directory, and what was saved is read back either as raw bytes or through a
 * second wrapper. The wrapper keeps a current node, which AddElement and SetAttribute move, and
 * several checks depend on the order of these calls.
 */
#include "halvex/exchange/threads/TesseranImportExportUnit.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "platform/os/Cp1251.h"
#include "testsupport/FileSizeLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace velmor;

using testsupport::fileBytes;
using testsupport::writeFile;

namespace {

// No address or e-mail key is given, so the header test can see what happens to a missing one. The
// level stands in both Level and the LEVEL entry.
TPacketSender sender(unsigned level)
{
    TPacketSender s;
    s.Version = QStringLiteral("3.1.0.400");
    s.CreatedBy = QStringLiteral("Белова Ольга Николаевна");
    s.Level = level;
    s.Organization = {
        {QStringLiteral("ORGANIZATION_FULL_NAME"), QStringLiteral("Школа № 5 \"Родник\"")},
        {QStringLiteral("ORGANIZATION_SHORT_NAME"), QStringLiteral("Школа 5")},
        {QStringLiteral("CUSTOMER"), QStringLiteral("Управление")},
        {QStringLiteral("PHONE"), QStringLiteral("123-45-67")},
        {QStringLiteral("LEVEL"), QString::number(level)},
        {QStringLiteral("REG_NUMBER"), QStringLiteral("9000000000123")}};
    return s;
}

QDateTime fixedClock()
{
    // The one-digit month, day, hour and minute show the padding, and 59 seconds show that the
    // time is cut and not rounded: 2024-03-07 09:05.
    return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 59));
}

QStringList attributeNames(const TXMLNode& node)
{
    QStringList names;
    for (const pugi::xml_attribute& a : node.attributes())
        names << QString::fromUtf8(a.name());
    return names;
}

QString attr(const TXMLNode& node, const char* name)
{
    // pugixml gives an empty string for an attribute that is not there, so an empty answer does
    // not tell missing from empty; presence is checked through attributeNames or the node.
    return QString::fromUtf8(node.attribute(name).value());
}

QString loadError(const QByteArray& bytes, const QString& name = QStringLiteral("f.xml"))
{
    // name is there for the message; the bytes come from the buffer. An empty result means the
    // load succeeded. Exceptions other than EXmlError are let through and fail the test.
    TXMLWrapper w(nullptr, TPacketSender());
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    try {
        w.LoadFromStream(b, name);
    } catch (const EXmlError& e) {
        return e.message();
    }
    return {};
}

class XmlWrapperTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(XmlWrapperTest, PacketHeaderWritesItsAttributesInOrder)
{
    TXMLWrapper w(nullptr, sender(2));
    w.Clock = fixedClock;
    const TXMLNode root =
        w.NewPacketHeader(QStringLiteral("down"), QStringLiteral("1001"), QStringLiteral("2"));
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.name(), "datapacket");
    EXPECT_EQ(
        attributeNames(root),
        QStringList({"version", "created_by", "packet_date", "OBJ_ID", "TYPE_ID", "packet_type",
                     "packet_repl_type", "organization_full_name", "organization_short_name",
                     "customer", "phone", "address", "e_mail", "level", "reg_number"}));
    EXPECT_EQ(attr(root, "version"), QStringLiteral("3.1.0.400"));
    EXPECT_EQ(attr(root, "created_by"), QStringLiteral("Белова Ольга Николаевна"));
    EXPECT_EQ(attr(root, "packet_date"), QStringLiteral("2024-03-07 09:05"));
    EXPECT_EQ(attr(root, "packet_type"), QStringLiteral("down"));
    EXPECT_EQ(attr(root, "packet_repl_type"), QStringLiteral("full"));
    EXPECT_EQ(attr(root, "organization_full_name"), QStringLiteral("Школа № 5 \"Родник\""));
    // The attribute is written, as the list of names above shows, but stays empty without a value
    // from the sender.
    EXPECT_EQ(attr(root, "address"), QString());
    EXPECT_EQ(attr(root, "reg_number"), QStringLiteral("9000000000123"));

    // The header without indent, as a packet holds it, read back.
    w.SaveToFile(path("h.xml"), false);
    const QByteArray saved = fileBytes(path("h.xml"));
    EXPECT_TRUE(
        saved.startsWith(QByteArray(TXMLWrapper::DeclarationText()) + "\n<datapacket version="))
        << saved.constData();
    TXMLWrapper r(nullptr, TPacketSender());
    r.LoadFromFile(path("h.xml"));
    EXPECT_EQ(attributeNames(r.Document().document_element()), attributeNames(root));
    EXPECT_EQ(attr(r.Document().document_element(), "organization_full_name"),
              QStringLiteral("Школа № 5 \"Родник\""));
}

TEST_F(XmlWrapperTest, EdgeCasesOfTheWrapper)
{
    // The packet type by the level when none is given; no OBJ_ID or TYPE_ID.
    for (const auto& [level, type] : std::initializer_list<std::pair<unsigned, const char*>>{
             {0, "down"}, {1, "up"}, {3, "up"}, {4, "down"}}) {
        TXMLWrapper w(nullptr, sender(level));
        const TXMLNode root = w.NewPacketHeader(QString(), QString(), QString());
        EXPECT_EQ(attr(root, "packet_type"), QString::fromLatin1(type)) << level;
        // Empty ids leave their attributes out, while a missing address is written as an empty
        // attribute.
        EXPECT_FALSE(root.attribute("OBJ_ID") || root.attribute("TYPE_ID"));
    }
    {
        // A second header on an active document changes nothing.
        TXMLWrapper w(nullptr, sender(1));
        const TXMLNode first =
            w.NewPacketHeader(QStringLiteral("down"), QStringLiteral("5"), QStringLiteral("6"));
        EXPECT_FALSE(w.NewPacketHeader(QString(), QString(), QString()));
        EXPECT_EQ(w.Document().document_element(), first);
        // Level 1 alone would give "up", so this shows that the type passed in wins and that the
        // refused second header did not work it out again.
        EXPECT_EQ(attr(first, "packet_type"), QStringLiteral("down"));
        EXPECT_EQ(attr(first, "OBJ_ID"), QStringLiteral("5"));
    }
    {
        // Elements without a parent nest; a parent puts the element under it;
        // attributes go on the current node.
        TXMLWrapper w(nullptr, TPacketSender());
        // The element just added is the current node and becomes the parent of the next one added
        // without a parent: objects, then object, then param. Passing root puts the second object
        // beside the first.
        const TXMLNode root = w.AddElement(QStringLiteral("objects"), QString());
        const TXMLNode second = w.AddElement(QStringLiteral("object"), QStringLiteral("текст"));
        EXPECT_EQ(w.Document().document_element(), root);
        EXPECT_EQ(second.parent(), root);
        EXPECT_STREQ(second.child_value(), "текст");
        w.SetAttribute(QStringLiteral("TYPE_ID"), 2);
        EXPECT_EQ(attr(second, "TYPE_ID"), QStringLiteral("2"));
        const TXMLNode third = w.AddElement(QStringLiteral("param"), QString());
        EXPECT_EQ(third.parent(), second);
        const TXMLNode sibling = w.AddElement(QStringLiteral("object"), QString(), root);
        EXPECT_EQ(sibling.parent(), root);
        w.SetAttribute(QStringLiteral("A"), QStringLiteral("1"), root);
        // An attribute set on a given node also makes that node current.
        EXPECT_EQ(w.CurrentNode(), root);
        EXPECT_EQ(attr(root, "A"), QStringLiteral("1"));
    }
    {
        // Attributes without any current node do nothing.
        TXMLWrapper w(nullptr, TPacketSender());
        w.SetAttribute(QStringLiteral("A"), 1);
        EXPECT_FALSE(w.Active());
        EXPECT_TRUE(w.GetChildNodes().empty());
    }
    {
        // Names compared with A-Z lowered only; the lists stay with the wrapper.
        TXMLWrapper w(nullptr, TPacketSender());
        w.AddElement(QStringLiteral("root"), QString());
        w.AddElement(QStringLiteral("datapacket"), QString(), w.Document().document_element());
        w.AddElement(QStringLiteral("DATAPACKET"), QString(), w.Document().document_element());
        w.AddElement(QStringLiteral("Объект"), QString(), w.Document().document_element());
        // The attribute itself does not matter: setting it on the root makes the root current, and
        // GetChildNodes then lists the root's children.
        w.SetAttribute(QStringLiteral("x"), 1, w.Document().document_element());
        const TXMLNodeList children = w.GetChildNodes();
        TXMLNodeList* found = nullptr;
        ASSERT_TRUE(w.FindChildNodes(children, QStringLiteral("DataPacket"), found));
        EXPECT_EQ(found->size(), 2u);
        EXPECT_TRUE(w.FindChildNodes(children, QStringLiteral("Объект"), found));
        // Cyrillic capitals are not lowered, so the first letter differs and nothing matches;
        // found still gets a list, an empty one.
        EXPECT_FALSE(w.FindChildNodes(children, QStringLiteral("объект"), found));
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->empty());
        // One list for each of the three searches, the one without a match included. found points
        // to a list the wrapper keeps, so it must not be used after ClearNodeLists.
        EXPECT_EQ(w.NodeListCount(), 3);
        w.ClearNodeLists();
        EXPECT_EQ(w.NodeListCount(), 0);
    }
}

TEST_F(XmlWrapperTest, IndentedSaveKeepsTheDeclarationAndTheDocumentsEncoding)
{
    TXMLWrapper w(nullptr, sender(1));
    w.Clock = fixedClock;
    const TXMLNode root = w.NewPacketHeader(QString(), QString(), QString());
    w.AddElement(QStringLiteral("объект"), QStringLiteral("Иванов"), root);
    w.SaveToFile(path("i.xml"), true);
    const QList<QByteArray> lines = fileBytes(path("i.xml")).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0],
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_TRUE(lines[1].startsWith("<datapacket version=\"3.1.0.400\""));
    EXPECT_EQ(lines[2], QStringLiteral("\t<объект>Иванов</объект>").toUtf8());

    // A windows-1251 document is written in windows-1251 again.
    writeFile(path("cp.xml"),
              os::toCp1251(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                          "<filter name=\"Фильтр\"><val>Ёлка</val></filter>")));
    TXMLWrapper cp(nullptr, TPacketSender());
    cp.LoadFromFile(path("cp.xml"));
    cp.SaveToFile(path("cp2.xml"), true);
    const QByteArray again = fileBytes(path("cp2.xml"));
    // The source is a single line, so the breaks and tabs come from saving, while the declaration
    // comes from the file and its encoding is used again.
    EXPECT_TRUE(again.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"))
        << again.constData();
    EXPECT_TRUE(again.contains(os::toCp1251(QStringLiteral("\t<val>Ёлка</val>"))));
}

TEST_F(XmlWrapperTest, LoadingReadsTheEncodingsAndRefusesWithFileAndPosition)
{
    // Ё stands apart from the run of А-я in both Unicode and windows-1251, so a conversion by a
    // fixed offset would spoil it.
    const QString text = QStringLiteral("<a n=\"Журнал\">Ёлка</a>");
    // Built by hand, unit by unit, so the test does not rest on the code's own encoder. No
    // declaration is added: the mark alone has to decide.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (const QChar c : text) {
        le.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
        be.append(static_cast<char>(c.unicode() >> 8))
            .append(static_cast<char>(c.unicode() & 0xFF));
    }
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const Case good[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"declared utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + text.toUtf8()},
        {"utf-16le", le},
        {"utf-16be", be},
        {"windows-1251", "<?xml version='1.0' encoding='Windows-1251'?>\n" + os::toCp1251(text)},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.what);
        TXMLWrapper w(nullptr, TPacketSender());
        QBuffer b;
        b.setData(c.bytes);
        b.open(QIODevice::ReadOnly);
        w.LoadFromStream(b, QStringLiteral("f.xml"));
        EXPECT_TRUE(w.Active());
        EXPECT_EQ(attr(w.Document().document_element(), "n"), QStringLiteral("Журнал"));
        EXPECT_EQ(QString::fromUtf8(w.Document().document_element().child_value()),
                  QStringLiteral("Ёлка"));
    }

    struct Bad
    {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    // The mismatch is reported at the c of "</c>": two blanks, "<b>", two letters and "</" are 9
    // characters before it, so the position is 10; counted in bytes it would be 12. The last array
    // needs its length of 5 because the literal holds a zero byte, and FF FE, 3C 00, 61 leaves
    // half a unit.
    const Bad bad[] = {
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><a/>",
         QStringLiteral("\"iso-8859-5\" не поддерживается")},
        {"mismatch", "<a>\n  <b>Ёж</c>\n</a>", QStringLiteral("строка 2, позиция 10")},
        {"no element", "<?xml version=\"1.0\"?>", QStringLiteral("нет корневого элемента")},
        {"empty", QByteArray(), QStringLiteral("нет корневого элемента")},
        {"half a character", QByteArray("\xFF\xFE<\0a", 5), QStringLiteral("UTF-16")},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.what);
        const QString e = loadError(c.bytes, QStringLiteral("/data/f.xml"));
        EXPECT_TRUE(e.contains(c.expected)) << e.toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("\"/data/f.xml\""))) << e.toStdString();
    }
    EXPECT_TRUE(
        loadError("<a/>", QStringLiteral("/no/such/file.xml")).isEmpty()); // a stream is no file
    TXMLWrapper w(nullptr, TPacketSender());
    EXPECT_THROW(w.LoadFromFile(path("missing.xml")), EXmlError);
}

TEST_F(XmlWrapperTest, ADocumentTypeDeclarationExpandsAndFetchesNothing)
{
    // The file really exists, so fetching the entity would bring SECRET into the text.
    writeFile(path("secret.txt"), "SECRET");
    const QByteArray doc = "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" +
                           path("secret.txt").toUtf8() +
                           "\"><!ENTITY i \"inner\">]><a>&s;&i;&#x410;&amp;</a>";
    writeFile(path("d.xml"), doc);
    TXMLWrapper w(nullptr, TPacketSender());
    w.LoadFromFile(path("d.xml"));
    const QString value = QString::fromUtf8(w.Document().document_element().child_value());
    // The two entities of the skipped declaration stay as written; the character reference for
    // U+0410 and the built-in amp are resolved.
    EXPECT_EQ(value, QStringLiteral("&s;&i;А&"));
}

TEST_F(XmlWrapperTest, AFailedSaveLeavesTheOldFile)
{
    writeFile(path("old.xml"), "<old/>");
    TXMLWrapper w(nullptr, TPacketSender());
    // 300 KB of text against a limit of 64 KB makes the write fail part way.
    w.AddElement(QStringLiteral("big"), QString(300 * 1024, u'x'));

    QString error;
    {
        const testsupport::FileSizeLimit limit(64 * 1024);
        try {
            w.SaveToFile(path("old.xml"), true);
        } catch (const EXmlError& e) {
            error = e.message();
        }
    }

    EXPECT_TRUE(error.contains(path("old.xml"))) << error.toStdString();
    EXPECT_EQ(fileBytes(path("old.xml")), QByteArray("<old/>"));
    // One file means no half-written one was left beside the old.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.xml"}));
}

TEST(XmlWrapperHostTest, TheSenderIsTheConnectorsAlsoFromAnotherThread)
{
    browsertest::HostOnFixture h;
    TVelmorDMConnector& c = h.host->Connector();
    c.CurrentUser.SetValue(QStringLiteral("USER_FIO"), QStringLiteral("Петрова А. А."));
    c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), qint64(9000000000123));
    c.OrganizationInfo.SetValue(QStringLiteral("ORGANIZATION_SHORT_NAME"), QStringLiteral("Школа"));
    // Level 4 gives "down" and level 1 gives "up": the "down" expected below can come only from
    // the level at the time the wrapper was made, not from the change to 1.
    c.DatabaseLevel = 4;
    const QString version = c.GetDatabaseVersion();

    std::unique_ptr<TXMLWrapper> made;
    QThread* worker =
        QThread::create([&] { made = std::make_unique<TXMLWrapper>(QThread::currentThread()); });
    worker->start();
    // Waits in steps of 10 ms and runs events between them, so a call from the worker into the GUI
    // thread can be answered; a plain wait would block it.
    while (!worker->wait(10))
        QCoreApplication::processEvents();
    delete worker;
    ASSERT_TRUE(made);
    c.DatabaseLevel = 1; // a copy was taken
    const TXMLNode root = made->NewPacketHeader(QString(), QString(), QString());
    EXPECT_EQ(attr(root, "version"), version);
    EXPECT_EQ(attr(root, "created_by"), QStringLiteral("Петрова А. А."));
    EXPECT_EQ(attr(root, "packet_type"), QStringLiteral("down"));
    // Given as a qint64 beyond 32 bits, the number must come out as plain digits.
    EXPECT_EQ(attr(root, "reg_number"), QStringLiteral("9000000000123"));
    EXPECT_EQ(attr(root, "organization_short_name"), QStringLiteral("Школа"));
}

} // namespace
