// The institutions' XML for the regional portal: the document from its two
// row lists, and the export on the school fixture.

#include "halvex/exchange/objectexport/InstitutionXmlUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Tests the institutions' XML at two levels: BuildInstitutionXml and its text helpers on rows made
// in memory, and ExportInstitutionXML on a database fixture with scripted dialogs. Field literals
// feed both. For the first level, fill turns them into row arrays and institutionsOf cuts the
// compared part out of the built document. For the second, the fixture's constructor inserts them
// into a table, and each test sets its dialog answer or forced error before it starts the export.
struct Field
{
    qint64 school;
    const char* name;
    const char* val;
    const char* block;
    const char* type;
    // Null when the row has no item; fill then stores VarNull(), while the fixture's insert does
    // not pass this column at all.
    const char* item;
};

// Rows are appended in the order written, and that order matters: a "uid" row opens an institution
// and the rows after it belong to that one.
void fill(TAssociativeArrayList& rows, std::initializer_list<Field> fields)
{
    for (const Field& f : fields) {
        TAssociativeArray* r = rows.Add();
        r->SetValue("SCHOOL_ID", f.school);
        r->SetValue("FIELD_NAME", QString::fromUtf8(f.name));
        r->SetValue("FIELD_VAL", QString::fromUtf8(f.val));
        r->SetValue("FIELD_BLOCK", QString::fromUtf8(f.block));
        r->SetValue("FIELD_TYPE", QString::fromUtf8(f.type));
        // The null check keeps a missing item a null variant; converting the null pointer through
        // QString would store a string variant instead.
        r->SetValue("FIELD_ITEM", f.item ? QVariant(QString::fromUtf8(f.item)) : VarNull());
    }
}

// The document's institutions part, lines joined by "|".
QString institutionsOf(std::initializer_list<Field> fields)
{
    TAssociativeArrayList kinds, rows;
    fill(rows, fields);
    // The kinds stay empty and the version and date are fixed, as all three end up outside the
    // part that is cut out.
    const QString text = BuildInstitutionXml("1.0", QDate(2026, 9, 1), kinds, rows);
    // 16 is the length of the searched text: 14 characters of tag plus CR and LF, so the part
    // starts on the line after the tag.
    const int from = int(text.indexOf("<institutions>\r\n")) + 16;
    const int to = int(text.indexOf("</institutions>"));
    QString part = text.mid(from, to - from);
    // Drops the CR LF before the closing tag; otherwise every expected text would need a trailing
    // "|".
    part.chop(2);
    return part.replace("\r\n", "|");
}

TEST(InstitutionXml, TextsAreEscapedAndAddressPartsRenamed)
{
    // Line breaks and tabs become a visible backslash and letter, not real control characters.
    // Each "&" is escaped just once: "<" gives "&lt;" and not "&amp;lt;".
    EXPECT_EQ(EscapeInstitutionText("Школа \"Мир\"\r\nи\t<дом> & 'сад'"),
              "Школа &quot;Мир&quot;\\r\\nи\\t&lt;дом&gt; &amp; &apos;сад&apos;");
    // "REGION" and "Corp" show that letter case is ignored, and "street" that a name without a
    // replacement passes unchanged.
    const QList<std::pair<QString, QString>> tags = {
        {"post_index", "index"}, {"REGION", "area"}, {"town", "city"}, {"Corp", "corpus"}, {"street", "street"}};
    for (const auto& [name, tag] : tags)
        EXPECT_EQ(InstitutionTagName(name), tag) << name.toStdString();
}

TEST(InstitutionXml, InstitutionsByTheirBlocksAndTypes)
{
    struct Case
    {
        // The list only refers to its rows; they live as long as the cases array, so a Case must
        // not outlive it.
        std::initializer_list<Field> rows;
        const char* expected;
    };
    // In the required block the outer tag comes from the field name and the inner one from the
    // type: "region" with type "integer" and value 66 gives <area><integer>66</integer></area>.
    // Neighbouring list rows of one name share a single <list>, with an item for each row. The uid
    // row itself adds no field, so a block with nothing else is left out.
    const Case cases[] = {
        // No fields: an empty institution.
        {{{5, "uid", "5", "reduired", "string", nullptr}}, "<institution uid=\"5\">|</institution>"},
        // Only additional fields: no "required"; the field's name escaped.
        {{{5, "uid", "5", "reduired", "string", nullptr}, {5, "Тип \"А\"", "x<y", "other", "string", nullptr}},
         "<institution uid=\"5\">|<additional>|<field name=\"Тип &quot;А&quot;\">|<string>x&lt;y</string>|</field>|"
         "</additional>|</institution>"},
        // A list and an address in the required block (any letter case).
        {{{5, "uid", "5", "reduired", "string", nullptr},
          {5, "kind", "СОШ", "REDUIRED", "LIST", "Вид"},
          {5, "kind", "Гимназия", "reduired", "list", "Вид"},
          {5, "address", "620014", "reduired", "address", "post_index"},
          {5, "address", "Екатеринбург", "reduired", "address", "town"},
          {5, "region", "66", "reduired", "integer", nullptr}},
         "<institution uid=\"5\">|<required>|<kind>|<list>|<item name=\"Вид\">|<string>|СОШ</string>|</item>|"
         "<item name=\"Вид\">|<string>|Гимназия</string>|</item>|</list>|</kind>|<address>|<address>|"
         "<index>620014</index>|<city>Екатеринбург</city>|</address>|</address>|<area>|<integer>66</integer>|"
         "</area>|</required>|</institution>"},
        // Two institutions; rows before the first uid belong to none.
        {{{7, "name", "x", "reduired", "string", nullptr},
          {5, "uid", "5", "reduired", "string", nullptr},
          {6, "uid", "6", "other", "string", nullptr}},
         "<institution uid=\"5\">|</institution>|<institution uid=\"6\">|</institution>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(institutionsOf(c.rows), QString::fromUtf8(c.expected));
}

TEST(InstitutionXml, KindGroupsAndTheWholeDocumentParse)
{
    TAssociativeArrayList kinds, rows;
    const auto kind = [&](qint64 id, QVariant parent, const char* val) {
        TAssociativeArray* r = kinds.Add();
        r->SetValue("LISTVAL_ID", id);
        r->SetValue("PARENT_ID", parent);
        r->SetValue("VAL", QString::fromUtf8(val));
    };
    // Has a parent but comes before any group is open, so the expected text holds no trace of it.
    kind(1, 9, "до первой группы");
    // A null parent opens a group whose own id becomes parentID, here 10; row 11 then becomes an
    // itemKind inside it.
    kind(10, VarNull(), "Школы \"общие\"");
    kind(11, 10, "СОШ");
    // A group without items is still written, with its opening and closing tags.
    kind(20, VarNull(), "Пустая");
    fill(rows, {{5, "uid", "5", "reduired", "string", nullptr}, {5, "Поле \"1\"", "a&b", "add", "string", nullptr}});
    const QString text = BuildInstitutionXml("2.5.1.120", QDate(2026, 9, 1), kinds, rows);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<package version=\"2.5.1.120\" "
                                "date=\"01.09.2026\">\r\n<classType>\r\n<listKind parentID=\"10\" "
                                "nameType=\"Школы &quot;общие&quot;\">\r\n<itemKind id=\"11\" nameKind=\"СОШ\" />\r\n"
                                "</listKind>\r\n<listKind parentID=\"20\" nameType=\"Пустая\">\r\n</listKind>\r\n"
                                "</classType>\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("</institutions>\r\n</package>\r\n"));
    // Finds a lone LF or CR inside the text. The pattern needs a neighbouring character, so the
    // two ends are covered by the startsWith and endsWith checks.
    EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n|\r[^\n]")));

    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(utf8.constData(), size_t(utf8.size())));
    // Reading the values back through a parser shows that the escaped quotes and ampersand return
    // to the original text.
    const pugi::xml_node field = doc.child("package").child("institutions").child("institution").child("additional").child("field");
    EXPECT_EQ(QString::fromUtf8(field.attribute("name").value()), "Поле \"1\"");
    EXPECT_EQ(QString::fromUtf8(field.child("string").text().get()), "a&b");
}

// Member order matters: dm is given pointers into f and task, so it is declared after them and
// destroyed before them.
struct InstitutionExportTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir dir;

    InstitutionExportTest()
    {
        task.SetValue("LEVEL_ID", kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        // Numbers the rows 1 and 2, keeping uid ahead of name.
        int seq = 0;
        for (const Field& r : std::initializer_list<Field>{{kSchool, "uid", "4294967301", "reduired", "string", nullptr},
                                                             {kSchool, "name", "Школа № 12", "reduired", "string", nullptr}})
            f.school.addRow("FX_PORTAL_OU_DATA", {{"SEQ", fb::Value(++seq)},
                                                  {"SCHOOL_ID", fb::Value(r.school)},
                                                  {"FIELD_NAME", fb::Value(QString::fromUtf8(r.name))},
                                                  {"FIELD_VAL", fb::Value(QString::fromUtf8(r.val))},
                                                  {"FIELD_BLOCK", fb::Value(QString::fromUtf8(r.block))},
                                                  {"FIELD_TYPE", fb::Value(QString::fromUtf8(r.type))}});
    }
};

TEST_F(InstitutionExportTest, TheChosenFileGetsTheDocumentAndCancellingWritesNothing)
{
    fb::Transaction& tr = f.host->Connector().trBase;
    tr.start(); // pending work of the window is rolled back first
    const QString path = dir.filePath("portal.xml");
    prompts.answerSaveFile(path);
    ExportInstitutionXML(*dm, nullptr);
    // The export must also leave no transaction of its own open on this connection.
    EXPECT_FALSE(tr.isActive());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    const pugi::xml_node package = doc.child("package");
    EXPECT_STREQ(package.attribute("version").value(), "2.5.1.120");
    EXPECT_EQ(QString::fromUtf8(package.child("classType").child("listKind").attribute("nameType").value()),
              "Общеобразовательные учреждения");
    const pugi::xml_node school = package.child("institutions").child("institution");
    // The uid is 4294967296 + 5; cut to 32 bits it would read 5.
    EXPECT_STREQ(school.attribute("uid").value(), "4294967301");
    EXPECT_EQ(QString::fromUtf8(school.child("required").child("name").child("string").text().get()), "Школа № 12");
    EXPECT_EQ(prompts.shown().at(0).kind, testsupport::ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"portal.xml"}) << "no temporary file stays";

    // Forgets the first export's calls, so the count below belongs to the cancelled one alone.
    f.school.clearCalls();
    // Without this the file of the first export would still exist and hide whether the second one
    // wrote anything.
    QFile::remove(path);
    // An empty path plays the cancelled dialog.
    prompts.answerSaveFile(QString());
    ExportInstitutionXML(*dm, nullptr);
    // The data is queried even when the user cancels, because the reading comes before the dialog.
    EXPECT_EQ(f.school.calls("PORTAL_OU_DATA_GET").size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(InstitutionExportTest, AFailingQueryStopsBeforeTheDialog)
{
    // Makes the procedure raise an error, which has to reach the caller as an exception before any
    // prompt is shown.
    f.school.setBehaviour("PORTAL_OU_DATA_GET", "raise", "Отказ сервера");
    EXPECT_ANY_THROW(ExportInstitutionXML(*dm, nullptr));
    EXPECT_TRUE(prompts.shown().isEmpty());
}

} // namespace
