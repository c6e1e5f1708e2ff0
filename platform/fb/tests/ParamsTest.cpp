#include "platform/fb/Params.h"
#include "platform/fb/SqlScript.h"

#include <gtest/gtest.h>

using fb::ParamParsing;
using fb::ParsedSql;

namespace {

struct ParseCase
{
    const char* name;
    const char* text;
    const char* sql;
    QStringList names;
    QList<QList<int>> positions;
};

class ParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, RewritesParametersToPositions)
{
    const ParseCase& c = GetParam();
    const ParsedSql p = ParsedSql::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(p.sql, QString::fromUtf8(c.sql));
    EXPECT_EQ(p.names, c.names);
    EXPECT_EQ(p.positions, c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        // both styles, case-insensitive names, a repeated name
        ParseCase{"BothStylesAndARepeatedName", "SELECT * FROM T WHERE A = :id OR B = ?ID OR C = :Name",
                  "SELECT * FROM T WHERE A = ? OR B = ? OR C = ?",
                  {"ID", "NAME"}, {{0, 1}, {2}}},
        // bare positional markers each count on their own
        ParseCase{"BarePositionalMarkers", "INSERT INTO T VALUES (?, ?, :X)", "INSERT INTO T VALUES (?, ?, ?)",
                  {"", "", "X"}, {{0}, {1}, {2}}},
        // literals, quoted identifiers and comments keep their colons and question marks
        ParseCase{"LiteralsQuotedNamesAndComments", "SELECT ':a', 'it''s :b', \"c:d\" FROM T /* :e ? */ WHERE F = :f -- :g ?\n",
                  "SELECT ':a', 'it''s :b', \"c:d\" FROM T /* :e ? */ WHERE F = ? -- :g ?\n",
                  {"F"}, {{0}}},
        // a quoted name keeps its case
        ParseCase{"QuotedNameKeepsItsCase", "SELECT * FROM T WHERE A = :\"MixedName\"", "SELECT * FROM T WHERE A = ?",
                  {"MixedName"}, {{0}}},
        // Cyrillic names are names
        ParseCase{"CyrillicNames", "SELECT * FROM T WHERE A = :имя", "SELECT * FROM T WHERE A = ?",
                  {"ИМЯ"}, {{0}}},
        // a time literal is not a parameter, a colon before a blank neither
        ParseCase{"TimeLiteralAndBareColon", "SELECT CAST('08:30:00' AS TIME), 1 : 2 FROM RDB$DATABASE",
                  "SELECT CAST('08:30:00' AS TIME), 1 : 2 FROM RDB$DATABASE", {}, {}},
        // DDL is never parsed: procedure bodies use :variables
        ParseCase{"DdlIsNeverParsed", "CREATE PROCEDURE P (A INTEGER) AS DECLARE X INTEGER; BEGIN X = :A; END",
                  "CREATE PROCEDURE P (A INTEGER) AS DECLARE X INTEGER; BEGIN X = :A; END",
                  {}, {}},
        // q'' literals of every delimiter pair hide parameters and quotes
        ParseCase{"QLiteralsOfEveryDelimiter", "SELECT q'{:a '?}', Q'(:b)', q'[]:c]', q'<>:d>', q'!it's :e!' FROM T WHERE F = :f",
                  "SELECT q'{:a '?}', Q'(:b)', q'[]:c]', q'<>:d>', q'!it's :e!' FROM T WHERE F = ?",
                  {"F"}, {{0}}},
        // a name ending in q before a literal is no q'' literal
        ParseCase{"NameEndingInQ", "SELECT seq':a' FROM T WHERE F = :f", "SELECT seq':a' FROM T WHERE F = ?", {"F"}, {{0}}},
        // in EXECUTE BLOCK only the header is
        ParseCase{"ExecuteBlockHeaderOnly", "EXECUTE BLOCK (A INTEGER = :A) RETURNS (R INTEGER) AS BEGIN R = :A; SUSPEND; END",
                  "EXECUTE BLOCK (A INTEGER = ?) RETURNS (R INTEGER) AS BEGIN R = :A; SUSPEND; END",
                  {"A"}, {{0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseTest, OffLeavesTextAlone)
{
    const ParsedSql p = ParsedSql::parse(QStringLiteral("UPDATE T SET A = :A"), ParamParsing::Off);
    EXPECT_EQ(p.sql, QStringLiteral("UPDATE T SET A = :A"));
    EXPECT_TRUE(p.names.isEmpty());
}

TEST(SqlScriptTest, SplitsOnTerminatorsHonouringSetTermLiteralsAndComments)
{
    const QString script = QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "-- a comment; with a terminator\n"
        "CREATE TABLE T (S VARCHAR(10) DEFAULT ';');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN /* ; */ EXIT; END^\n"
        "SET TERM ; ^\n"
        "INSERT INTO T VALUES ('a;b');;\n"
        "INSERT INTO T VALUES (q'{x;'y}'), (Q'#;#');\n");
    const QStringList expected = {
        QStringLiteral("SET SQL DIALECT 3"),
        QStringLiteral("CREATE TABLE T (S VARCHAR(10) DEFAULT ';')"),
        QStringLiteral("CREATE PROCEDURE P AS BEGIN /* ; */ EXIT; END"),
        QStringLiteral("INSERT INTO T VALUES ('a;b')"),
        QStringLiteral("INSERT INTO T VALUES (q'{x;'y}'), (Q'#;#')"),
    };
    EXPECT_EQ(fb::SqlScript::split(script), expected);
}

} // namespace
