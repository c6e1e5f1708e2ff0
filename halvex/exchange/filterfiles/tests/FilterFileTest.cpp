// The filter file's pure parts: a field's value as its parameter takes it,
// and which documents may be imported.

#include "halvex/exchange/filterfiles/FilterFileUnit.h"

#include "halvex/base/VelmorVariants.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace velmor;

// Each row calls BindField with the type and value text of one `f` element. Rows without a formats
// pointer run on a default TFormatSettings, so just the two rows that pass `american` see the
// month-first setting.
TEST(FilterFile, BindField)
{
    TFormatSettings american;
    american.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    const QVariant null = VarNull();
    const QDate may3(2010, 5, 3);
    struct Case
    {
        const char* type;
        const char* text;
        QVariant expected;
        const TFormatSettings* formats = nullptr;
    };
    // 4294967301 is 2^32 + 5, so an id cut to 32 bits would come back as 5. The text 05/03/2010 is
    // 3 May with the month first and would be 5 March with the day first, while 2010-05-03 must
    // give 3 May under either setting. 31.02.2010 has the shape of a date but names no day, and
    // must end as Null, not roll over into March. A type outside STRING, INT and DATE gives Null
    // even for a numeric text.
    const std::vector<Case> cases = {
        {"STRING", "Мальчики 5А", QStringLiteral("Мальчики 5А")},
        {"STRING", "", QString()},
        {"INT", "4294967301", QVariant(qlonglong(4294967301))},
        {"INT", "-2", QVariant(qlonglong(-2))},
        {"INT", "", null},
        {"INT", "12a", null},
        {"DATE", "", null},
        {"DATE", "2010-05-03", may3},
        {"DATE", "03.05.2010", may3},
        {"DATE", "05/03/2010", may3, &american},
        {"DATE", "2010-05-03", may3, &american},
        {"DATE", "31.02.2010", null},
        {"DATE", "вчера", null},
        {"FLOAT", "1.5", null},
        {"", "7", null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        const QVariant got = BindField(QString::fromLatin1(c.type), QString::fromUtf8(c.text),
                                       c.formats ? *c.formats : TFormatSettings{});
        // For a Null row the type id of the result is left open; it only has to count as Null.
        if (VarIsNull(c.expected)) {
            EXPECT_TRUE(VarIsNull(got)) << got.toString().toStdString();
        } else {
            // QVariant compares numbers across types, so an int -2 would equal the expected
            // qlonglong -2. The type id is compared separately to notice that.
            EXPECT_EQ(got.typeId(), c.expected.typeId());
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(FilterFile, IsValidFilterFile)
{
    // The empty PARENT_TYPE_ID and ACTUAL_DATE belong to the valid rows too: the check asks for
    // the names, not for filled values. The first element also has its attributes in another order
    // than the rest.
    const char* header =
        R"(<f name="TYPE_ID" type="INT" value="10"/><f type="STRING" name="FILTER_NAME" value="a"/>)"
        R"(<f type="INT" name="PARENT_TYPE_ID" value=""/><f type="INT" name="LOGICAL_OPERATOR" value="1"/>)"
        R"(<f type="DATE" name="ACTUAL_DATE" value=""/><f type="INT" name="IS_ACTUAL_DATE_USED" value="0"/>)";
    // Only the opening tag; each row that uses it has to close the element itself.
    const QString root =
        QStringLiteral(R"(<filterdata version="3.1.0.7" packet_type="user_filter">)");
    const QString set =
        QStringLiteral(R"(<f type="INT" name="TYPE_ID" value="10"/>)"
                       R"(<f type="STRING" name="FILTERFIELDSSET_NAME" value="b"/>)");
    struct Case
    {
        const char* name;
        QString xml;
        bool valid;
    };
    const QString h = QString::fromUtf8(header);
    // The two-set rows hold an `f` named X, which would fail a lone set, and still pass: a set's
    // names are looked at only when there is one list with one set. A lone set without a single
    // `f` passes as well, but one that has TYPE_ID and lacks FILTERFIELDSSET_NAME does not.
    const std::vector<Case> cases = {
        {"a whole file",
         root + h + "<filtervals/><filterfieldssets><filterfieldsset>" + set +
             "<filterfields/></filterfieldsset></filterfieldssets></filterdata>",
         true},
        {"names of elements in any case",
         QStringLiteral(R"(<FilterData version="3.1.0.7" packet_type="user_filter">)") +
             QString(h).replace("<f ", "<F ") + "</FilterData>",
         true},
        {"no field sets", root + h + "</filterdata>", true},
        {"another root",
         "<filters version=\"3.1.0.7\" packet_type=\"user_filter\">" + h + "</filters>", false},
        {"another packet type",
         QStringLiteral(R"(<filterdata version="3.1.0.7" packet_type="down">)") + h +
             "</filterdata>",
         false},
        {"no packet type",
         QStringLiteral(R"(<filterdata version="3.1.0.7">)") + h + "</filterdata>", false},
        {"a version one character off",
         QStringLiteral(R"(<filterdata version="3.1.0.8" packet_type="user_filter">)") + h +
             "</filterdata>",
         false},
        {"attribute names are exact",
         QStringLiteral(R"(<filterdata Version="3.1.0.7" packet_type="user_filter">)") + h +
             "</filterdata>",
         false},
        {"a header name missing",
         root + QString(h).replace("IS_ACTUAL_DATE_USED", "IS_USED") + "</filterdata>", false},
        {"a set without its name",
         root + h +
             "<filterfieldssets><filterfieldsset><f type=\"INT\" name=\"TYPE_ID\" value=\"10\"/>"
             "</filterfieldsset></filterfieldssets></filterdata>",
         false},
        {"a set without fields",
         root + h + "<filterfieldssets><filterfieldsset/></filterfieldssets></filterdata>", true},
        {"two sets are not checked",
         root + h +
             "<filterfieldssets><filterfieldsset><f name=\"X\"/></filterfieldsset>"
             "<filterfieldsset/></filterfieldssets></filterdata>",
         true},
        {"two set lists are not checked",
         root + h +
             "<filterfieldssets><filterfieldsset><f "
             "name=\"X\"/></filterfieldsset></filterfieldssets>"
             "<filterfieldssets/></filterdata>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document document;
        const QByteArray bytes = c.xml.toUtf8();
        // A row that does not parse stops the test here, so an expected false cannot come from a
        // typing slip in the XML.
        ASSERT_TRUE(document.load_buffer(bytes.constData(), size_t(bytes.size())));
        EXPECT_EQ(IsValidFilterFile(document, QStringLiteral("3.1.0.7")), c.valid);
    }
    pugi::xml_document two;
    // Either half alone is the valid "no field sets" row, so the refusal can only come from there
    // being two.
    const QByteArray twoRoots = (root + h + "</filterdata>" + root + h + "</filterdata>").toUtf8();
    ASSERT_TRUE(two.load_buffer(twoRoots.constData(), size_t(twoRoots.size()),
                                pugi::parse_default | pugi::parse_fragment));
    EXPECT_FALSE(IsValidFilterFile(two, QStringLiteral("3.1.0.7"))) << "two filterdata elements";
}

TEST(FilterFile, ExportFileName)
{
    TFormatSettings formats;
    // The dots of the date become "-", the quotes of the organisation's name vanish, and its "/"
    // turns into a space: Школа "Радуга"/5 gives Школа Радуга 5.
    EXPECT_EQ(FilterExportFileName(QStringLiteral("Настройка списка"), QStringLiteral("Ученик"), QDate(2026, 12, 15),
                                   formats, QStringLiteral("Школа \"Радуга\"/5")),
              QStringLiteral("Настройка списка - Ученик - 15-12-2026 - Школа Радуга 5.flr"));
    // This format yields 01/02/2026, whose slashes are not allowed in a file name and become
    // spaces.
    formats.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    // The trailing "|?" leaves no spaces behind, and an empty organisation name adds no closing
    // separator.
    EXPECT_EQ(FilterExportFileName(QStringLiteral("Настройка списка"), QStringLiteral("Сотрудник|?"),
                                   QDate(2026, 1, 2), formats, QString()),
              QStringLiteral("Настройка списка - Сотрудник - 01 02 2026.flr"));
}
