/*
 * Runs the database layer against real temporary databases and checks what comes back: values and
 * their types, transactions, statement descriptions and the errors a caller can tell apart. Most
 * of it shares a fixture that connects and starts one transaction, while commits are checked from
 * a second one. The later tests build their own connections, because they need objects that
 * outlive their owners or two attachments that block each other. Where a test ends the shared
 * transaction, it has to start it again before the next statement.
 */
#include "platform/fb/Fb.h"
#include "testsupport/TempDatabase.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace fb;

namespace {

// PEOPLE has a column for each value type under test, and all but ID accept null. WORDS adds a
// UTF8 column for the code page checks. The terminator is changed around the procedure, because
// its body contains semicolons that would otherwise cut it in pieces.
const char* const kSchema = R"(
CREATE TABLE PEOPLE (
  ID BIGINT NOT NULL PRIMARY KEY,
  NAME VARCHAR(60),
  CODE CHAR(4),
  SMALL SMALLINT,
  MID INTEGER,
  MONEY NUMERIC(12,2),
  RATIO DOUBLE PRECISION,
  BORN DATE,
  STARTS TIME,
  SEEN TIMESTAMP,
  NOTE BLOB SUB_TYPE 1,
  DATA BLOB SUB_TYPE 0
);
CREATE UNIQUE INDEX PEOPLE_NAME ON PEOPLE (NAME);
CREATE TABLE WORDS (W VARCHAR(20) CHARACTER SET UTF8, B BLOB SUB_TYPE 1);
CREATE EXCEPTION E_REFUSED 'Отказано';
SET TERM ^ ;
CREATE PROCEDURE REFUSE (WHY VARCHAR(40)) AS
BEGIN
  EXCEPTION E_REFUSED 'Запрет: ' || WHY;
END^
SET TERM ; ^
)";

class QueryTest : public ::testing::Test
{
protected:
    // The transaction is started here because execute() does not start one by itself; on an
    // inactive transaction it throws.
    QueryTest() : tmp(QString::fromUtf8(kSchema)), db(tmp.connect()), tr(*db) { tr.start(); }

    // Counts in a transaction of its own, so rows that tr has written but not committed are left
    // out. The destructor ends it without a commit.
    int count(const QString& where = QStringLiteral("1=1"))
    {
        Transaction t(*db);
        t.start();
        return t.queryValue(QStringLiteral("SELECT COUNT(*) FROM PEOPLE WHERE ") + where).toInt();
    }

    // Built in this order and destroyed in reverse, so the transaction ends before its connection
    // and the connection before the database is removed.
    testsupport::TempDatabase tmp;
    std::unique_ptr<Database> db;
    Transaction tr;
};

// Writes one row with values at the edges of their types and one with nulls, then reads both after
// a commit in a new transaction.
TEST_F(QueryTest, EveryValueTypeRoundTripsWithNulls)
{
    const QDateTime seen(QDate(2008, 9, 6), QTime(8, 30, 15, 250));
    const QString name = QStringLiteral("Ёжиков Щука «№1»");
    Query ins(tr, QStringLiteral(
                      "INSERT INTO PEOPLE (ID, NAME, CODE, SMALL, MID, MONEY, RATIO, BORN, STARTS, "
                      "SEEN, NOTE, DATA) VALUES (:ID, :NAME, :CODE, :SMALL, :MID, :MONEY, :RATIO, "
                      ":BORN, :STARTS, :SEEN, :NOTE, :DATA)"));
    // Does not fit into 32 bits, so a value cut to an int on its way would show.
    ins.setParam("ID", qint64(9000000000123LL));
    ins.setParam("NAME", name);
    ins.setParam("CODE", QStringLiteral("Аб"));
    ins.setParam("SMALL", qint16(-7));
    ins.setParam("MID", 2147483647);
    // The value is a whole number with a power of ten: -1234505 with scale -2 is -12345.05. No
    // floating point is involved, so it can be compared exactly.
    ins.setParam("MONEY", Value::numeric(-1234505, -2));
    ins.setParam("RATIO", 0.125);
    // Day zero of the engine's date count: the stored number is 0 and still must not be taken for
    // a null.
    ins.setParam("BORN", QDate(1858, 11, 17));
    ins.setParam("STARTS", QTime(23, 59, 59, 999));
    ins.setParam("SEEN", seen);
    ins.setParam("NOTE", QStringLiteral("Текст заметки"));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    ins.setParam("DATA", QByteArray("\x00\x01\xff", 3));
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);
    // a second row with every optional column left unbound goes as NULL
    ins.clearParams();
    ins.setParam("ID", 2);
    ins.execute();
    tr.commit();

    tr.start();
    // Descending order brings the large key first and the row of nulls second.
    Query q(tr, QStringLiteral("SELECT * FROM PEOPLE ORDER BY ID DESC"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("ID").toInt64(), 9000000000123LL);
    EXPECT_EQ(q.value("ID").kind(), Value::Kind::Int64);
    EXPECT_EQ(q.field("NAME").toString(), name);
    EXPECT_EQ(q.field("CODE").toString(), QStringLiteral("Аб  ")); // CHAR keeps its blanks
    // Comparing whole values checks the type as well as the number, which a conversion such as
    // toInt() would hide.
    EXPECT_EQ(q.value("SMALL"), Value(qint16(-7)));
    EXPECT_EQ(q.value("MID"), Value(2147483647));
    EXPECT_EQ(q.value("MONEY"), Value::numeric(-1234505, -2));
    EXPECT_EQ(q.field("MONEY").toString(), QStringLiteral("-12345.05"));
    EXPECT_DOUBLE_EQ(q.field("RATIO").toDouble(), 0.125);
    EXPECT_EQ(q.field("BORN").toDate(), QDate(1858, 11, 17));
    EXPECT_EQ(q.field("STARTS").toTime(), QTime(23, 59, 59, 999));
    EXPECT_EQ(q.field("SEEN").toDateTime(), seen);
    EXPECT_EQ(q.field("NOTE").toString(), QStringLiteral("Текст заметки"));
    EXPECT_EQ(q.field("DATA").toBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(q.field("BORN").toString(), QStringLiteral("17.11.1858"));
    EXPECT_EQ(q.field("MID").toVariant(), QVariant(2147483647));
    EXPECT_EQ(q.field("ID").toVariant(), QVariant(qlonglong(9000000000123LL)));

    ASSERT_TRUE(q.next());
    for (const char* col : {"NAME", "CODE", "SMALL", "MID", "MONEY", "RATIO", "BORN", "STARTS",
                            "SEEN", "NOTE", "DATA"}) {
        EXPECT_TRUE(q.field(QString::fromLatin1(col)).isNull()) << col;
        // A null becomes an invalid QVariant, so it stays apart from an empty text or a zero.
        EXPECT_FALSE(q.field(QString::fromLatin1(col)).toVariant().isValid()) << col;
    }
    // Converting a null gives 0, so a caller who must tell the two apart has to ask isNull().
    EXPECT_EQ(q.field("MID").toInt(), 0);
    EXPECT_FALSE(q.next());
}

TEST_F(QueryTest, CyrillicTravelsAsWin1251)
{
    const QString text = QStringLiteral("Привет, мир! ЁёЇїІіЎў");
    // The text is bound as a parameter here and written as a literal in the query after it. They
    // match just if both ways lead to the same characters on the server.
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, NAME) VALUES (1, ?)"), Params::positional({text}));
    // the engine sees the same characters: a literal in the text matches
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM PEOPLE WHERE NAME = 'Привет, мир! ЁёЇїІіЎў'"))
                  .toInt(),
              1);
    // The engine must count 21 characters, one for each in the text. Text stored in the wrong
    // encoding, with two bytes for a letter, would give more.
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT CHAR_LENGTH(NAME) FROM PEOPLE")).toInt(), text.size());
    // the engine's Cyrillic collation knows the letters (its upper case covers Russian ones)
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT UPPER(SUBSTRING(NAME FROM 1 FOR 15) COLLATE PXW_CYRL) "
                                           "FROM PEOPLE"))
                  .toString(),
              QStringLiteral("ПРИВЕТ, МИР! ЁЁ"));
}

// Refusing is the rule here, since replacing a character with a question mark would lose text
// without a word to the user.
TEST_F(QueryTest, TextOutsideWin1251IsRefusedNamingTheCharacter)
{
    // The first text has three characters outside the code page, and the error names the first.
    // The last begins with one that QString holds as two units; it must be named whole, as
    // U+1F600, not as half of it.
    const struct
    {
        const char* text;
        const char* named; // what the error shows of the first character refused
    } cases[] = {
        {"Renée ә 😀", "«é» (U+00E9)"},
        {"Привет ә", "«ә» (U+04D9)"},
        {"😀 ok", "«😀» (U+1F600)"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString named = QString::fromUtf8(c.named);
        // Text can reach the engine in three ways: bound to a VARCHAR, bound to a text blob and
        // written into the statement itself. The check has to cover all three.
        const std::function<void()> ways[] = {
            [&] { tr.execute(QStringLiteral("INSERT INTO WORDS (W) VALUES (?)"), Params::positional({text})); },
            [&] { tr.execute(QStringLiteral("INSERT INTO WORDS (B) VALUES (?)"), Params::positional({text})); },
            [&] { tr.execute(QStringLiteral("INSERT INTO WORDS (W) VALUES ('%1')").arg(text)); },
        };
        for (const auto& way : ways) {
            try {
                way();
                ADD_FAILURE() << "stored: " << c.text;
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), Error::Kind::Usage);
                EXPECT_TRUE(e.message().contains(named)) << e.what();
                EXPECT_TRUE(e.message().contains(QStringLiteral("Windows-1251"))) << e.what();
            }
        }
    }
    // The nine refusals stored nothing, and the transaction is still usable for this query and the
    // insert below.
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM WORDS")).toInt(), 0);
    // what the code page has is stored as it is, in a UTF8 column too
    const QString fine = QStringLiteral("Ёжик «№5» — €");
    tr.execute(QStringLiteral("INSERT INTO WORDS (W, B) VALUES (?, ?)"), Params::positional({fine, fine}));
    const Row r = tr.queryRow(QStringLiteral("SELECT W, B FROM WORDS"));
    EXPECT_EQ(r[0].toString(), fine);
    EXPECT_EQ(r[1].toString(), fine);
}

TEST_F(QueryTest, NamedParametersRepeatAndMixWithBothMarkers)
{
    // :id and :ID are one parameter, so a single value of 5 gives ID = 5 and MID = 50.
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, NAME, MID) VALUES (:id, :name, :ID * 10)"),
               {{"ID", 5}, {"Name", "пять"}});
    Query q(tr, QStringLiteral("SELECT ID FROM PEOPLE WHERE MID = ?MID OR ID = :mid / 10 OR NAME = ?"));
    // ?MID and :mid fall together under the upper-case name and take index 0. The bare marker has
    // an empty name and takes index 1, so it can be set by number alone.
    EXPECT_EQ(q.paramNames(), (QStringList{QStringLiteral("MID"), QString()}));
    // With 50 bound, MID = 50 and ID = 50 / 10 both match the row; the name "nobody" matches none.
    q.setParam(QStringLiteral("mid"), 50);
    q.setParam(1, QStringLiteral("nobody"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).toInt(), 5);
    EXPECT_FALSE(q.next());
    // values stay bound for the next execution of the prepared statement
    q.execute();
    EXPECT_TRUE(q.next());
}

TEST_F(QueryTest, TextsConvertOnTheServerAndEmptyTextIsNullForNonTexts)
{
    // All values are passed as texts. "0.5" becomes 50 with scale -2 in a NUMERIC(12,2), and a
    // date with dots is read as day, month, year.
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, MID, MONEY, BORN, SEEN, NAME) "
                              "VALUES (:ID, :MID, :MONEY, :BORN, :SEEN, :NAME)"),
               {{"ID", "7"}, {"MID", ""}, {"MONEY", "0.5"}, {"BORN", "06.09.2008"}, {"SEEN", ""},
                {"NAME", ""}});
    // An empty text cannot be a number or a time, so MID and SEEN become null. NAME is a text
    // column, where empty and null are different values.
    const Row r = tr.queryRow(QStringLiteral("SELECT MID, MONEY, BORN, SEEN, NAME FROM PEOPLE WHERE ID = 7"));
    EXPECT_TRUE(r["MID"].isNull());
    EXPECT_EQ(r["MONEY"], Value::numeric(50, -2));
    EXPECT_EQ(r["BORN"].toDate(), QDate(2008, 9, 6));
    EXPECT_TRUE(r["SEEN"].isNull());
    EXPECT_FALSE(r["NAME"].isNull()); // a text column keeps the empty text
    EXPECT_EQ(r["NAME"].toString(), QString());
}

// Each way of ending a transaction is checked by a count from another one, which sees committed
// rows alone.
TEST_F(QueryTest, CommitRollbackAndCommitRetaining)
{
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (1)"));
    tr.rollback();
    EXPECT_EQ(count(), 0);

    tr.start();
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (2)"));
    // Makes row 2 visible to others while tr goes on, so row 3 can be written without a new
    // start().
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());
    EXPECT_EQ(count(), 1);
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (3)"));
    tr.start(); // an active transaction is kept, not restarted
    // Commits row 3 as well. Had the start() before it begun anew, that row would be lost and the
    // count would be 1 instead of 2.
    tr.commit();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(count(), 2);

    {
        Transaction scoped(*db);
        // The guard starts the transaction, which is why no start() is needed before the insert.
        TransactionGuard guard(scoped);
        scoped.execute(QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (4)"));
        // leaving without commit rolls back
    }
    EXPECT_EQ(count(), 2);
    {
        Transaction scoped(*db);
        scoped.start();
        scoped.execute(QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (5)"));
        // the destructor rolls back as well
    }
    EXPECT_EQ(count(), 2);

    // Ending a transaction twice is an error, not a call without effect, and a statement does not
    // start a new one on its own.
    EXPECT_THROW(tr.commit(), Error); // not active
    EXPECT_THROW(tr.execute(QStringLiteral("SELECT 1 FROM RDB$DATABASE")), Error);
}

TEST_F(QueryTest, RowsAffectedAndTypedReads)
{
    Query ins(tr, QStringLiteral("INSERT INTO PEOPLE (ID, MID) VALUES (?, ?)"));
    // The odd keys 1, 3 and 5 get MID 1 and the even ones 0. The update therefore touches 3 rows,
    // and the delete of keys above 3 takes 4 and 5, leaving three.
    for (int i = 1; i <= 5; ++i) {
        ins.setParam(0, i);
        ins.setParam(1, i % 2);
        ins.execute();
    }
    EXPECT_EQ(tr.execute(QStringLiteral("UPDATE PEOPLE SET MID = MID + 1 WHERE MID = 1")), 3);
    EXPECT_EQ(tr.execute(QStringLiteral("DELETE FROM PEOPLE WHERE ID > :N"), {{"N", 3}}), 2);
    EXPECT_EQ(tr.execute(QStringLiteral("UPDATE PEOPLE SET MID = 0 WHERE ID < 0")), 0);

    // The optional forms answer a missing row with an empty result. The plain forms want a row and
    // throw when there is none, and queryRow() also throws when there are several.
    EXPECT_FALSE(tr.queryOptionalValue(QStringLiteral("SELECT ID FROM PEOPLE WHERE ID = 99")).has_value());
    EXPECT_FALSE(tr.queryOptionalRow(QStringLiteral("SELECT ID FROM PEOPLE WHERE ID = 99")).has_value());
    EXPECT_THROW(tr.queryValue(QStringLiteral("SELECT ID FROM PEOPLE WHERE ID = 99")), Error);
    EXPECT_THROW(tr.queryRow(QStringLiteral("SELECT ID FROM PEOPLE")), Error); // three rows
    EXPECT_EQ(tr.queryRows(QStringLiteral("SELECT ID FROM PEOPLE ORDER BY ID")).size(), 3);
    // a null is an empty value, not a zero
    EXPECT_TRUE(tr.queryValue(QStringLiteral("SELECT MAX(ID) FROM PEOPLE WHERE ID < 0")).isNull());
}

TEST_F(QueryTest, ColumnAndParameterDescriptions)
{
    // The query is not executed: its columns and parameters are described from the prepared
    // statement, which needs just the active transaction.
    Query q(tr, QStringLiteral("SELECT ID, MONEY AS AMOUNT, NOTE, CODE FROM PEOPLE WHERE NAME = :NAME"));
    ASSERT_EQ(q.columnCount(), 4);
    EXPECT_EQ(q.column(0).type, SqlType::BigInt);
    EXPECT_FALSE(q.column(0).nullable);
    // The name is what the select calls the column; field and relation tell where the value comes
    // from. An alias changes the first and leaves the other two.
    EXPECT_EQ(q.column(1).name, QStringLiteral("AMOUNT"));
    EXPECT_EQ(q.column(1).field, QStringLiteral("MONEY"));
    EXPECT_EQ(q.column(1).relation, QStringLiteral("PEOPLE"));
    // The scale is a power of ten, so two decimals are -2, the same sign as in Value::numeric.
    EXPECT_EQ(q.column(1).scale, -2);
    EXPECT_TRUE(q.column(2).isTextBlob());
    EXPECT_EQ(q.column(3).type, SqlType::Text);
    EXPECT_EQ(q.column(3).length, 4);
    // Lookup goes by the name in the result and ignores case. The table's own name for an aliased
    // column is not found and gives -1.
    EXPECT_EQ(q.columnIndex(QStringLiteral("amount")), 1);
    EXPECT_EQ(q.columnIndex(QStringLiteral("MONEY")), -1);
    // The engine gives the parameter the type of the column it is compared with, here a VARCHAR.
    EXPECT_EQ(q.paramInfo(0).type, SqlType::VarText);
    EXPECT_EQ(q.statementType(), StatementType::Select);
}

// The engine reports a unique index and a primary key with different status codes; both have to
// arrive as the same kind, so that callers need one check.
TEST_F(QueryTest, UniqueViolationCarriesItsFacts)
{
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, NAME) VALUES (1, 'А')"));
    try {
        // The key differs and the name repeats, so the index on NAME is what refuses.
        tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, NAME) VALUES (2, 'А')"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::UniqueViolation);
        EXPECT_EQ(e.sqlCode(), -803);
        // The first status code tells which kind of refusal it was; the message tells which index.
        EXPECT_EQ(e.statusCodes().value(0), status::NoDuplicates); // a unique index
        EXPECT_TRUE(e.message().contains(QStringLiteral("PEOPLE_NAME"))) << e.what();
        EXPECT_TRUE(e.sql().contains(QStringLiteral("VALUES (2")));
        EXPECT_EQ(Error::lastStatusCodes(), e.statusCodes());
    }
    try {
        // The reverse of the case above: the name is new and the key repeats.
        tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, NAME) VALUES (1, 'Б')"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::UniqueViolation);
        EXPECT_TRUE(e.hasStatusCode(status::UniqueKeyViolation)); // the primary key
    }
}

TEST_F(QueryTest, DatabaseExceptionCarriesItsOwnText)
{
    try {
        // The procedure raises the exception with a text made at run time, which replaces the one
        // in its definition. The error gives the name and the text apart, so a caller can show the
        // text without taking the message to pieces.
        tr.execute(QStringLiteral("EXECUTE PROCEDURE REFUSE 'нельзя'"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::DatabaseException);
        EXPECT_EQ(e.sqlCode(), -836);
        EXPECT_EQ(e.exceptionName(), QStringLiteral("E_REFUSED"));
        EXPECT_EQ(e.exceptionMessage(), QStringLiteral("Запрет: нельзя"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Запрет: нельзя"))) << e.what();
    }
}

TEST_F(QueryTest, BadInputFailsClearlyAndWritesNothing)
{
    // The fragment is looked for without regard to case, and any text around it is accepted, since
    // the engine adds details such as positions.
    const auto expectError = [&](const std::function<void()>& action, const QString& fragment) {
        Transaction t(*db);
        TransactionGuard guard(t);
        try {
            action();
            ADD_FAILURE() << "no error for " << fragment.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(fragment, Qt::CaseInsensitive))
                << "expected '" << fragment.toStdString() << "' in: " << e.what();
        }
    };
    // The bracket after ID is missing, so the engine stops at the parser.
    expectError([&] { tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID VALUES (1)")); },
                QStringLiteral("Token unknown"));
    expectError(
        [&] {
            // An unknown name fails when it is set, before anything is sent to the engine.
            Query q(tr, QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (:ID)"));
            q.setParam(QStringLiteral("NOSUCH"), 1);
        },
        QStringLiteral("Parameter NOSUCH not found"));
    expectError(
        [&] {
            tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, MID) VALUES (:ID, :MID)"),
                       {{"ID", 1}, {"MID", "двадцать"}});
        },
        QStringLiteral("conversion error"));
    expectError(
        [&] {
            // The text has the form of a date, but February has no 31st, so it is refused rather
            // than moved into March.
            tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, BORN) VALUES (:ID, :BORN)"),
                       {{"ID", 1}, {"BORN", "31.02.2008"}});
        },
        QStringLiteral("conversion error"));
    expectError(
        [&] {
            // Fourteen characters for a CHAR(4): the value is refused, not cut to fit.
            tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, CODE) VALUES (1, :CODE)"),
                       {{"CODE", "слишком длинно"}});
        },
        QStringLiteral("truncation"));
    // The transaction is still active after five failed statements and can be committed. The count
    // of 0 then shows that none of them left a row.
    tr.commit();
    EXPECT_EQ(count(), 0);
}

// A query keeps its text and outlives both the transaction it ran in and the attachment it was
// prepared on.
TEST_F(QueryTest, StatementsSurviveCommitsAndReconnects)
{
    Query q(tr, QStringLiteral("SELECT COUNT(*) FROM PEOPLE"));
    q.execute();
    ASSERT_TRUE(q.next());
    tr.commit();
    // Disconnecting takes the engine's statement away along with the attachment. A transaction has
    // to be started again after connecting; the query object is used as it is.
    db->disconnect();
    EXPECT_FALSE(tr.isActive());
    db->connect();
    tr.start();
    q.execute(); // prepared again on the new attachment
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).toInt(), 0);
}

// The call fails with a usage error whose message holds the text.
template<typename Call>
void expectUsageError(Call call, const QString& text)
{
    // Checks the kind as well as the text, so an engine error that happens to contain the same
    // words does not pass.
    try {
        call();
        ADD_FAILURE() << "no error; expected one about: " << text.toStdString();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Usage);
        EXPECT_TRUE(e.message().contains(text)) << e.message().toStdString();
    }
}

// A usage error reaches the user as the program's fault, in our words with
// the layer's text after them; one already worded in Russian stays.
TEST(FbErrorText, UsageErrorsAreWordedForTheUser)
{
    // The three cases are a text with a wording of its own, one without, which is shown as an
    // internal error, and one already in Russian. In the first two the original stays in brackets,
    // so a report from a user still tells the cause.
    const std::pair<const char*, const char*> cases[] = {
        {"Database is not connected", "Нет соединения с базой данных (Database is not connected)"},
        {"Parameter X not found in: SELECT 1",
         "Внутренняя ошибка программы при работе с базой данных (Parameter X not found in: SELECT 1)"},
        {"Символ «☺» нельзя сохранить", "Символ «☺» нельзя сохранить"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(Error(Error::Kind::Usage, QString::fromUtf8(text)).message(), QString::fromUtf8(shown)) << text;
    // Other kinds are not reworded: the engine's text stays as it came.
    EXPECT_EQ(Error(Error::Kind::Other, QStringLiteral("lock conflict")).message(), QStringLiteral("lock conflict"));
}

TEST_F(QueryTest, ParametersAreSetBeforeTheTransactionStarts)
{
    // Ends the transaction the fixture started, so all up to the next start() works without one.
    tr.commit();
    Query q(tr, QStringLiteral("SELECT ID FROM PEOPLE WHERE ID = :ID OR NAME = ?name"));
    // Names, count and indexes come from the statement's text alone, which is why they are known
    // before the engine has seen it.
    EXPECT_EQ(q.paramNames(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME")}));
    EXPECT_EQ(q.paramCount(), 2);
    EXPECT_EQ(q.paramIndex(QStringLiteral("name")), 1);
    q.setParam(QStringLiteral("ID"), 5);
    q.setParam(1, QStringLiteral("x"));
    EXPECT_EQ(q.paramValue(QStringLiteral("id")).toInt(), 5);
    // An unknown name is refused from the text as well, without a transaction.
    EXPECT_THROW(q.setParam(QStringLiteral("NONE"), 1), Error);
    // The columns need the engine, which needs a transaction.
    expectUsageError([&] { q.columns(); }, QStringLiteral("not active"));

    tr.start();
    tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID, NAME) VALUES (5, 'y')"));
    q.execute(); // the values set before reach the engine
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).toInt(), 5);
    EXPECT_FALSE(q.next());
}

TEST_F(QueryTest, ReadingOnAfterTheTransactionEndedIsAUsageError)
{
    // Three rows and one read before the commit: the query still has rows to give when its
    // transaction ends.
    for (int id = 1; id <= 3; ++id)
        tr.execute(QStringLiteral("INSERT INTO PEOPLE (ID) VALUES (:ID)"), {{"ID", id}});
    Query q(tr, QStringLiteral("SELECT ID FROM PEOPLE ORDER BY ID"));
    q.execute();
    ASSERT_TRUE(q.next());
    tr.commit();
    // next() must throw here. Answering false would look like the end of the rows, and the caller
    // would take one row of three for the whole result.
    expectUsageError([&] { q.next(); }, QStringLiteral("transaction"));
    // A new run in a new transaction reads again.
    tr.start();
    q.execute();
    int rows = 0;
    while (q.next())
        ++rows;
    EXPECT_EQ(rows, 3);
}

TEST_F(QueryTest, LargestNumericReadsAsAnExactInteger)
{
    // In hundredths this is 9223372036854775807, the largest 64-bit integer. A double could not
    // hold it exactly, and adding 50 to round before dividing would overflow. The .07 rounds down
    // to 92233720368547758.
    const Value v = tr.queryValue(QStringLiteral("SELECT CAST(92233720368547758.07 AS NUMERIC(18,2)) FROM RDB$DATABASE"));
    EXPECT_EQ(v.toInt64(), Q_INT64_C(92233720368547758));
    Query q(tr, QStringLiteral("SELECT CAST(-92233720368547757.50 AS NUMERIC(18,2)) FROM RDB$DATABASE"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).toInt64(), Q_INT64_C(-92233720368547758)); // halves away from zero
}

// Owners are destroyed here before the objects that refer to them. Using what is left must end in
// an Error, not in access to freed memory.
TEST(LifetimeTest, ObjectsOutlivingTheirOwnersFailCleanly)
{
    testsupport::TempDatabase tmp;
    auto db = tmp.connect();
    auto tr = std::make_unique<Transaction>(*db);
    tr->start();
    Query q(*tr, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    q.execute();
    tr.reset(); // rolls back; the query forgets it
    EXPECT_THROW(q.execute(), Error);

    // Made while the connection still exists and not started, so the failure comes from the
    // missing connection and not from an interrupted transaction.
    Transaction orphan(*db);
    db.reset();
    EXPECT_THROW(orphan.start(), Error);
}

TEST(DatabaseTest, MissingFileAndServerFacts)
{
    testsupport::TempDatabase tmp;
    // A copy of valid parameters with another path, so the missing file is the one thing that can
    // fail.
    ConnectParams p = tmp.params();
    p.databaseName = tmp.dir() + QStringLiteral("/missing.fdb");
    Database missing(p);
    try {
        missing.connect();
        FAIL() << "connected to a missing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Other);
        // The error carries several status codes, the general failure of file access and the exact
        // reason, and hasStatusCode() finds either.
        EXPECT_TRUE(e.hasStatusCode(status::IoError));
        EXPECT_TRUE(e.hasStatusCode(status::FileNotFound));
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.fdb"))) << e.what();
    }
    EXPECT_FALSE(missing.isConnected());

    // The temporary database keeps no attachment of its own, so the counts below include just the
    // connections made in this test.
    auto first = tmp.connect();
    EXPECT_EQ(first->attachedUserCount(), 1);
    {
        // Lives to the end of the block; its destructor detaches, and the count falls back to 1.
        auto second = tmp.connect();
        EXPECT_EQ(first->attachedUserCount(), 2);
        // The list has an entry for each attachment, not for each user name, so the same user
        // appears twice.
        EXPECT_EQ(second->attachedUsers(), (QStringList{QStringLiteral("SYSDBA"), QStringLiteral("SYSDBA")}));
    }
    EXPECT_EQ(first->attachedUserCount(), 1);
    // The number is the major version times ten plus the minor one: 3.0 gives 30.
    EXPECT_EQ(first->serverVersionNumber(), 30);
    EXPECT_TRUE(first->serverVersion().contains(QStringLiteral("Firebird 3.0")));
    EXPECT_GT(ClientLibrary::clientVersion(), 62); // Firebird 3 reports 6.3

    // a copy of the parameters makes a separate attachment (for worker threads)
    auto clone = first->cloneUnconnected();
    EXPECT_FALSE(clone->isConnected());
    clone->connect();
    EXPECT_EQ(first->attachedUserCount(), 2);
}

TEST(DatabaseTest, ReadCommittedWithLockTimeoutGivesUpOnALockedRow)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER, V INTEGER); INSERT INTO T VALUES (1, 0);"));
    // Two attachments to the same database, one to hold the row and one to meet the lock.
    auto a = tmp.connect();
    auto b = tmp.connect();
    // The argument is the longest wait for a lock in seconds, so the conflict below comes after
    // about a second instead of hanging the test.
    Transaction ta(*a, TransactionOptions::readCommitted(1));
    Transaction tb(*b, TransactionOptions::readCommitted(1));
    ta.start();
    tb.start();
    // Left uncommitted on purpose: the row stays locked until the commit further down.
    ta.execute(QStringLiteral("UPDATE T SET V = 1"));
    try {
        tb.execute(QStringLiteral("UPDATE T SET V = 2"));
        FAIL() << "no conflict";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Conflict) << e.what();
    }
    ta.commit();
    // read committed sees the other commit at once
    EXPECT_EQ(tb.queryValue(QStringLiteral("SELECT V FROM T")).toInt(), 1);
}

// Every writing transaction gives up on a row another holds, whatever its
// isolation, unless it names a time of its own; a reader never waits.
TEST(DatabaseTest, WritingTransactionsGiveUpOnALockedRowByDefault)
{
    // The default holds for the whole process, so the destructor puts it back however the test
    // ends; otherwise later tests would run with the short time.
    struct ShortTimeout
    {
        ShortTimeout() { setDefaultLockTimeoutSeconds(1); }
        ~ShortTimeout() { setDefaultLockTimeoutSeconds(DefaultLockTimeoutSeconds); }
    } shortTimeout;
    // Options that name no time take the default as it is now. A read-only transaction gets 0,
    // since it has no row to lock.
    EXPECT_EQ(TransactionOptions{}.effectiveLockTimeoutSeconds(), 1);
    TransactionOptions reader;
    reader.readOnly = true;
    EXPECT_EQ(reader.effectiveLockTimeoutSeconds(), 0);

    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER, V INTEGER); INSERT INTO T VALUES (1, 0);"));
    auto a = tmp.connect();
    auto b = tmp.connect();
    Transaction holder(*a);
    holder.start();
    holder.execute(QStringLiteral("UPDATE T SET V = 1"));
    // The first options use the default isolation, the second read committed; neither names a
    // time, so both must take the default of one second.
    for (const TransactionOptions& options : {TransactionOptions{}, TransactionOptions::readCommitted()}) {
        Transaction writer(*b, options);
        writer.start();
        QElapsedTimer waited;
        waited.start();
        try {
            writer.execute(QStringLiteral("UPDATE T SET V = 2"));
            ADD_FAILURE() << "no conflict";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Conflict) << e.what();
        }
        // Well past the time-out of a second: a loaded machine is slow, and
        // without one the write would wait as long as the holder holds.
        EXPECT_LT(waited.elapsed(), 15000);
        // The row is still locked, yet the read comes back with 0, the last committed value, while
        // the holder's 1 stays hidden.
        Transaction read(*b, reader);
        read.start();
        EXPECT_EQ(read.queryValue(QStringLiteral("SELECT V FROM T")).toInt(), 0);
    }
}

// A key another transaction has written and not committed: the write that
// waits on it and times out meets the engine's key violation, which is a
// conflict (the key may never be stored); a key really stored stays a
// violation, told at once. (The engine ends a wait by a clock of whole
// seconds, so the statement's time tells a wait from two seconds on.)
TEST(DatabaseTest, KeyHeldUncommittedPastTheTimeOutIsAConflict)
{
    // Two seconds and not one, because a wait is told by the statement's time and, on a clock of
    // whole seconds, one second could not be told from none.
    struct ShortTimeout
    {
        ShortTimeout() { setDefaultLockTimeoutSeconds(2); }
        ~ShortTimeout() { setDefaultLockTimeoutSeconds(DefaultLockTimeoutSeconds); }
    } shortTimeout;
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10) UNIQUE);"
        "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER REFERENCES P (ID));"
        "INSERT INTO P VALUES (1, 'stored');"));
    auto a = tmp.connect();
    auto b = tmp.connect();
    Transaction holder(*a);
    holder.start();
    // Holds the key 2 and the name 'held' without a commit, so nobody can yet know whether they
    // will be stored.
    holder.execute(QStringLiteral("INSERT INTO P VALUES (2, 'held')"));

    // The first two cases wait on the holder, one through the unique name and one through the
    // foreign key's target. The third repeats a name that was committed long before, so waiting
    // could not change the answer.
    const struct
    {
        const char* sql;
        Error::Kind kind;
    } cases[] = {
        {"INSERT INTO P VALUES (3, 'held')", Error::Kind::Conflict},     // a unique key
        {"INSERT INTO C VALUES (1, 2)", Error::Kind::Conflict},          // a foreign key's target
        {"INSERT INTO P VALUES (4, 'stored')", Error::Kind::UniqueViolation},
    };
    for (const auto& c : cases) {
        // A new writer for each case, so that a refused statement has no part in the next one.
        Transaction writer(*b, TransactionOptions::readCommitted());
        writer.start();
        try {
            writer.execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << c.sql << ": stored";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.sql << ": " << e.what();
            // isConflict() and the kind have to agree, since a caller may use either to decide on
            // another try.
            EXPECT_EQ(isConflict(e), c.kind == Error::Kind::Conflict) << c.sql;
        }
    }
    // The held rows are gone, so what was refused as a conflict now works: the same name is
    // stored, and the foreign key finds the row written just before it in the same transaction.
    holder.rollback();
    Transaction writer(*b);
    writer.start();
    writer.execute(QStringLiteral("INSERT INTO P VALUES (3, 'held')"));
    writer.execute(QStringLiteral("INSERT INTO C VALUES (1, 3)"));
    writer.commit();
}

TEST(ClientLibraryTest, MissingLibraryIsAClearError)
{
    try {
        // The check loads the library by the given name, so a missing client can be reported by
        // its name before any connection is tried.
        ClientLibrary::check(QStringLiteral("libnosuchfbclient.so.9"));
        FAIL() << "loaded a missing library";
    } catch (const LibraryError& e) {
        EXPECT_EQ(e.kind(), Error::Kind::LibraryMissing);
        EXPECT_TRUE(e.message().contains(QStringLiteral("libnosuchfbclient.so.9"))) << e.what();
    }
    // The default name must load here, which also shows that the failed attempt did not spoil
    // later ones.
    EXPECT_NO_THROW(ClientLibrary::check(QString::fromLatin1(ClientLibrary::DefaultName)));
}

} // namespace
