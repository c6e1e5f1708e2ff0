// Editable datasets and their table model on a real database: what reaches
// the table, which events run when, and that the model keeps Qt's rules
// while records come and go.

#include "platform/fb/DataSet.h"
#include "platform/fb/DataSetModel.h"

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace fb;

namespace {

// The generator stands at 100, so the first key it gives is 101, clear of the keys 1 to 3 written
// here. KIND splits the rows two to one, which lets a test tell 7 from 8 by the row count. The
// unique index makes the engine refuse a repeated NAME. The engine computes SHOWN, so a posted
// record can have it only by being read back.
const char* const kPeopleSchema = R"(
CREATE GENERATOR GEN_PEOPLE;
SET GENERATOR GEN_PEOPLE TO 100;
CREATE TABLE PEOPLE (
  ID INTEGER NOT NULL PRIMARY KEY,
  KIND INTEGER NOT NULL,
  NAME VARCHAR(20) NOT NULL,
  SECRET VARCHAR(10),
  SHOWN COMPUTED BY ('<' || NAME || '>')
);
CREATE UNIQUE INDEX PEOPLE_NAME ON PEOPLE (NAME);
INSERT INTO PEOPLE (ID, KIND, NAME, SECRET) VALUES (1, 7, 'Борис', 'пароль');
INSERT INTO PEOPLE (ID, KIND, NAME) VALUES (2, 7, 'Анна');
INSERT INTO PEOPLE (ID, KIND, NAME) VALUES (3, 8, 'Чужой');
)";

// Each test runs on a new object of this class and so on a database of its own; rows or generator
// values that one test changes do not reach the next.
class DataSetTest : public ::testing::Test
{
protected:
    // The constructor describes the dataset but leaves it closed, so a test can still add events,
    // calculated fields or another parameter before open(). It does not start the transaction
    // either, and no test here does so by hand before opening.
    DataSetTest() : tmp(QString::fromUtf8(kPeopleSchema)), db(tmp.connect()), tr(*db), people(tr)
    {
        // The order by NAME is relied on throughout: with KIND = 7 row 0 is 'Анна' (ID 2) and row
        // 1 is 'Борис' (ID 1), the reverse of the key order.
        people.setSelectSql(QStringLiteral("SELECT ID, KIND, NAME, SECRET, SHOWN FROM PEOPLE WHERE KIND = ?KIND ORDER BY NAME"));
        people.setInsertSql(QStringLiteral("INSERT INTO PEOPLE (ID, KIND, NAME, SECRET) VALUES (:ID, :KIND, :NAME, :SECRET)"));
        // OLD_ID is no selected field and no test sets it; the dataset supplies it for the row
        // being changed. Just NAME and SECRET are written, so another value put into KIND during
        // an edit would not reach the table.
        people.setUpdateSql(QStringLiteral("UPDATE PEOPLE SET NAME = :NAME, SECRET = :SECRET WHERE ID = :OLD_ID"));
        people.setDeleteSql(QStringLiteral("DELETE FROM PEOPLE WHERE ID = :OLD_ID"));
        // Reads one record by its key with the same columns as the select, but without the KIND
        // filter. This is what brings computed columns such as SHOWN into a record after a post.
        people.setRefreshSql(QStringLiteral("SELECT ID, KIND, NAME, SECRET, SHOWN FROM PEOPLE WHERE ID = :ID"));
        people.setKeyField(QStringLiteral("ID"));
        people.setGenerator(QStringLiteral("GEN_PEOPLE"));
        people.setParam(QStringLiteral("KIND"), 7);
        people.fieldInfo(QStringLiteral("NAME")).required = true;
        people.fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Имя");
        people.fieldInfo(QStringLiteral("ID")).visible = false;
        people.fieldInfo(QStringLiteral("SHOWN")).readOnly = true;
        // KIND is NOT NULL and also the filter of the select, so a new record takes it from the
        // parameter: with KIND = 7 open, the insert stores 7 and the row still belongs to the set
        // after a reopen.
        people.onNewRecord = [](DataSet& ds) { ds.setValue(QStringLiteral("KIND"), ds.param(QStringLiteral("KIND"))); };
    }

    // The table as committed by the dataset's transaction, read from another one.
    QStringList stored()
    {
        // A separate transaction sees just what was committed, so a post without a commit does not
        // show up here. The guard starts it and ends it on return. A null SECRET becomes an empty
        // text, which leaves a blank at the end of the line, as in "3 8 Чужой ".
        Transaction other(*db);
        TransactionGuard guard(other);
        QStringList result;
        for (const Row& r : other.queryRows(QStringLiteral("SELECT ID, KIND, NAME, SECRET FROM PEOPLE ORDER BY ID")))
            result << QStringLiteral("%1 %2 %3 %4").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return result;
    }

    // The order of these members matters: each is built from the one before it, and destruction
    // runs backwards, so the dataset goes before its transaction, that before the connection, and
    // the temporary database last.
    testsupport::TempDatabase tmp;
    std::unique_ptr<Database> db;
    Transaction tr;
    DataSet people;
};

} // namespace

// Checks the way from the select to the grid: row order, calculated values, titles, masking and
// the edit flags, then a reopen under a model that stays attached.
TEST_F(DataSetTest, OpensWithParametersAndShowsFieldTexts)
{
    // The flag tells a text for showing from a text for editing. The null test keeps an empty
    // password empty; without it the mask would suggest that one is stored.
    people.fieldInfo(QStringLiteral("SECRET")).getText = [](const DataSet&, const Value& v, bool display) {
        return display && !v.isNull() ? QStringLiteral("***") : v.toString();
    };
    // The field is added before open(), so it is there when onCalcFields fills it for the records
    // read.
    people.addCalcField(QStringLiteral("BOTH"), {});
    people.onCalcFields = [](DataSet& ds) {
        ds.setValue(QStringLiteral("BOTH"), ds.value(QStringLiteral("NAME")).toString() + u'/' + ds.value(QStringLiteral("KIND")).toString());
    };
    people.open();
    DataSetModel model(&people);
    // The tester follows the model's signals from here on and aborts at the first break of Qt's
    // model rules, so it has to live as long as the model is being changed.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(people.recordCount(), 2);
    EXPECT_EQ(people.recNo(), 0);
    EXPECT_EQ(people.value(QStringLiteral("NAME")).toString(), QStringLiteral("Анна"));
    EXPECT_TRUE(people.isNull(QStringLiteral("SECRET")));
    // Two rows: the first call moves from row 0 to row 1, the second finds no further row, answers
    // false and stays. The check of BOTH below therefore reads 'Борис'.
    EXPECT_TRUE(people.next());
    EXPECT_FALSE(people.next());
    EXPECT_EQ(people.value(QStringLiteral("BOTH")).toString(), QStringLiteral("Борис/7"));

    // The hidden key is no column; the label is the title; the password shows masked but edits plain.
    ASSERT_EQ(model.columnCount(), 5);
    // With ID hidden the columns count from KIND, so NAME is column 1 although it is the third
    // field of the select.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Имя"));
    const int secret = model.columnOfField(QStringLiteral("SECRET"));
    EXPECT_EQ(model.data(model.index(1, secret)).toString(), QStringLiteral("***"));
    EXPECT_EQ(model.data(model.index(1, secret), Qt::EditRole).toString(), QStringLiteral("пароль"));
    EXPECT_EQ(model.data(model.index(0, secret)).toString(), QString());
    // SHOWN is closed to editing by its readOnly setting; BOTH has no such setting and is closed
    // because it is calculated.
    EXPECT_FALSE(model.flags(model.index(0, model.columnOfField(QStringLiteral("SHOWN")))) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, model.columnOfField(QStringLiteral("BOTH")))) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // The switch on the model goes over the field settings: NAME, editable a moment ago, is now
    // refused too.
    model.setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Reopening with another parameter keeps the field settings.
    people.setParam(QStringLiteral("KIND"), 8);
    // A changed parameter takes effect with the new run of the select. The model is not rebuilt;
    // it follows the dataset to the single row of KIND 8.
    people.reopen();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Имя"));
}

// Counts the statements the engine itself holds, which shows both a select prepared twice and one
// left behind.
TEST_F(DataSetTest, AKeptSelectIsPreparedOnceAndFollowsParametersTransactionsAndReconnects)
{
    // The statements this attachment holds prepared with the dataset's text.
    auto kept = [this] {
        // The monitoring tables give one snapshot for the life of a transaction, so each count
        // needs a new one. The counting statement starts with SELECT COUNT and does not count
        // itself.
        Transaction mon(*db);
        TransactionGuard guard(mon);
        return mon.queryValue(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = "
                                             "CURRENT_CONNECTION AND MON$SQL_TEXT STARTING WITH 'SELECT ID, KIND'"))
            .toInt();
    };
    // Walks the current record through the rows and leaves it on the last one.
    auto names = [this] {
        QStringList result;
        for (int r = 0; r < people.recordCount(); ++r) {
            people.moveTo(r);
            result << people.value(QStringLiteral("NAME")).toString();
        }
        return result;
    };
    people.open();
    people.close();
    EXPECT_EQ(kept(), 0) << "without keeping, the select goes with its open";

    people.setKeepsPrepared(true);
    // The four runs are a first open, a changed parameter, an open after a commit and an open
    // after a reconnect. After each the count must be 1: 0 would mean the statement was dropped, 2
    // that it was prepared a second time.
    const struct
    {
        int kind;
        bool commitBefore;
        bool reconnectBefore;
        QStringList names;
    } steps[] = {
        {7, false, false, {"Анна", "Борис"}},
        {8, false, false, {"Чужой"}},
        {7, true, false, {"Анна", "Борис"}},
        {8, false, true, {"Чужой"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.kind);
        if (step.commitBefore)
            tr.commit();
        if (step.reconnectBefore) {
            // The prepared statement ends with its attachment. The count looks at the current
            // connection, so the 1 found after this step is a statement prepared anew.
            db->disconnect();
            db->connect();
        }
        people.setParam(QStringLiteral("KIND"), step.kind);
        people.open();
        EXPECT_EQ(names(), step.names);
        people.close();
        EXPECT_EQ(kept(), 1);
    }
    // Another text replaces the kept one.
    people.setSelectSql(QStringLiteral("SELECT ID, KIND, NAME FROM PEOPLE WHERE ID = ?KIND"));
    // The parameter keeps its name but is now compared with ID, so 3 finds 'Чужой'. The new text
    // still begins with SELECT ID, KIND and is counted by the same query.
    people.setParam(QStringLiteral("KIND"), 3);
    people.open();
    EXPECT_EQ(names(), QStringList{"Чужой"});
    people.close();
    EXPECT_EQ(kept(), 1);
    // Turning the setting off releases the statement at once, without waiting for another open or
    // for the dataset to go.
    people.setKeepsPrepared(false);
    EXPECT_EQ(kept(), 0);
}

TEST_F(DataSetTest, InsertTakesTheGeneratorKeyAndReadsTheRecordBack)
{
    QStringList events;
    people.beforeInsert = [&](DataSet&) { events << QStringLiteral("beforeInsert"); };
    people.beforePost = [&](DataSet&) { events << QStringLiteral("beforePost"); };
    // commitRetaining makes the row visible to stored() while the transaction stays active for the
    // reads that follow.
    people.afterPost = [&](DataSet& ds) {
        events << QStringLiteral("afterPost");
        ds.transaction().commitRetaining();
    };
    people.open();
    DataSetModel model(&people);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The row is in the set from this moment, before anything is stored: the model already shows 3
    // rows.
    people.append();
    EXPECT_EQ(people.state(), DataSet::State::Insert);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(people.value(QStringLiteral("KIND")).toInt(), 7); // from the new-record event
    people.setValue(QStringLiteral("NAME"), QStringLiteral("Вера"));
    people.setValue(QStringLiteral("SECRET"), QString()); // an empty text is null
    people.post();

    EXPECT_EQ(people.state(), DataSet::State::Browse);
    // The generator stood at 100 and moves by one, and nobody set ID by hand.
    EXPECT_EQ(people.value(QStringLiteral("ID")).toInt(), 101);
    EXPECT_EQ(people.value(QStringLiteral("SHOWN")).toString(), QStringLiteral("<Вера>")); // read back
    EXPECT_EQ(events, (QStringList{QStringLiteral("beforeInsert"), QStringLiteral("beforePost"), QStringLiteral("afterPost")}));
    EXPECT_EQ(stored().last(), QStringLiteral("101 7 Вера "));

    // An untouched new record goes away when the grid moves on.
    people.append();
    EXPECT_EQ(model.rowCount(), 4);
    // The KIND put in by the new-record event does not count as a change, so the record is dropped
    // instead of posted. A post would have failed here, since NAME is required and empty.
    EXPECT_TRUE(model.setCurrentRow(0));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(people.state(), DataSet::State::Browse);
}

TEST_F(DataSetTest, EditingThroughTheModelPostsOnMovingAndDeletes)
{
    people.afterPost = [](DataSet& ds) { ds.transaction().commitRetaining(); };
    // The delete needs the same commit, or stored() would still find the row.
    people.afterDelete = people.afterPost;
    people.open();
    DataSetModel model(&people);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const int name = model.columnOfField(QStringLiteral("NAME"));
    // The current record is row 0 when row 1 is written, so the model first moves the dataset
    // there and then opens the edit; recNo() shows it.
    ASSERT_TRUE(model.setData(model.index(1, name), QStringLiteral("Бориска")));
    EXPECT_EQ(people.state(), DataSet::State::Edit);
    EXPECT_EQ(people.recNo(), 1);
    EXPECT_EQ(stored().first(), QStringLiteral("1 7 Борис пароль")); // not yet posted

    // Leaving the row posts the edit, and afterPost commits it, which is why stored() now sees the
    // new name.
    EXPECT_TRUE(model.setCurrentRow(0));
    EXPECT_EQ(people.state(), DataSet::State::Browse);
    EXPECT_EQ(stored().first(), QStringLiteral("1 7 Бориска пароль"));

    // An edit left unchanged is cancelled, not written.
    people.edit();
    people.checkBrowseMode();
    EXPECT_EQ(people.state(), DataSet::State::Browse);

    // The current record is row 0, 'Анна' with ID 2, so keys 1 and 3 are left in the table.
    people.remove();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1 7 Бориска пароль"), QStringLiteral("3 8 Чужой ")}));
}

// Takes one new record through the three answers an error event can give: Abort, Fail and Retry.
// The record stays open between them, so each step starts from what the one before left.
TEST_F(DataSetTest, PostErrorsGoThroughTheErrorEvent)
{
    QList<int> codes;
    QStringList messages;
    // The handler captures this by reference, so assigning it later changes the answer without a
    // new handler.
    DataSet::ErrorAction answer = DataSet::ErrorAction::Abort;
    people.onPostError = [&](DataSet&, const std::exception& e) {
        // An engine refusal is recorded by its SQL code, such as -803 for a repeated unique value;
        // an exception that is no fb::Error is recorded as 0.
        const auto* fbError = dynamic_cast<const Error*>(&e);
        codes << (fbError ? fbError->sqlCode() : 0);
        messages << os::exceptionMessage(e);
        return answer;
    };
    people.open();

    // A required field left empty and a duplicate name: both refusals keep the new record open.
    people.append();
    // With Abort the caller gets os::EAbort in place of the error the event was shown.
    EXPECT_THROW(people.post(), os::EAbort);
    EXPECT_EQ(people.state(), DataSet::State::Insert);
    people.setValue(QStringLiteral("NAME"), QStringLiteral("Анна"));
    EXPECT_THROW(people.post(), os::EAbort);
    EXPECT_EQ(people.state(), DataSet::State::Insert);
    EXPECT_EQ(codes, (QList<int>{0, -803}));
    EXPECT_EQ(messages.value(0), QStringLiteral("Поле 'Имя' должно иметь значение."));

    // Fail hands the engine's error to the caller; Retry runs the post again.
    answer = DataSet::ErrorAction::Fail;
    // The name is still the duplicate from the step before, so the same refusal comes again, this
    // time as itself.
    EXPECT_THROW(people.post(), Error);
    int tries = 0;
    // The handler changes the name before it asks for another try. The second try finds no
    // duplicate, so the event runs once.
    people.onPostError = [&](DataSet& ds, const std::exception&) {
        ++tries;
        ds.setValue(QStringLiteral("NAME"), QStringLiteral("Анна 2"));
        return DataSet::ErrorAction::Retry;
    };
    people.post();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(people.state(), DataSet::State::Browse);
    EXPECT_EQ(people.value(QStringLiteral("SHOWN")).toString(), QStringLiteral("<Анна 2>"));
}

TEST_F(DataSetTest, DisabledControlsSendOneResetAndEventsCanRefuse)
{
    people.open();
    DataSetModel model(&people);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // Until enableControls() the model sends no reset for the close, the open or the append and
    // cancel below. The changes are made up for by one reset at the end, when the set holds the
    // one row of KIND 8.
    people.disableControls();
    people.setParam(QStringLiteral("KIND"), 8);
    people.close();
    people.open();
    people.append();
    people.cancel();
    EXPECT_EQ(resets, 0);
    people.enableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 1);

    // A scroll event that refuses leaves the current record where it was;
    // through the model the refusal is silent.
    people.setParam(QStringLiteral("KIND"), 7);
    people.reopen();
    // Set after the reopen, so it meets just the move below and not the opening of the set.
    people.beforeScroll = [](DataSet&) { os::Abort(); };
    testsupport::ScriptedPrompts none;
    EXPECT_FALSE(model.setCurrentRow(1));
    EXPECT_EQ(people.recNo(), 0);
}

TEST_F(DataSetTest, MovingOntoAnUntouchedNewLastRecordStaysOnARealRecord)
{
    people.open();
    ASSERT_EQ(people.recordCount(), 2);
    // last() onto the untouched new record cancels it; the current record must
    // be the one that is now last, not a row past the end.
    people.append();
    // The new record is row 2 and also the target of last(). Cancelling it leaves rows 0 and 1, so
    // the target has to come down to 1.
    people.last();
    EXPECT_EQ(people.state(), DataSet::State::Browse);
    EXPECT_EQ(people.recordCount(), 2);
    EXPECT_EQ(people.recNo(), 1);
    EXPECT_EQ(people.value(QStringLiteral("NAME")).toString(), QStringLiteral("Борис"));
    // Opening an edit and reading the key shows that the current record is a real row with its
    // values, not merely a row number in range.
    people.edit();
    EXPECT_EQ(people.value(QStringLiteral("ID")).toInt(), 1);
    people.cancel();

    // The same through the grid, with the new record the only one.
    people.setParam(QStringLiteral("KIND"), 99);
    // No row has KIND 99, so the set opens empty and the appended record becomes row 0.
    people.reopen();
    DataSetModel model(&people);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    people.append();
    // The move counts as done although its target row goes away with the cancelled record. An
    // empty set has -1 as its current row.
    EXPECT_TRUE(model.setCurrentRow(0));
    EXPECT_EQ(people.recordCount(), 0);
    EXPECT_EQ(people.recNo(), -1);
}

TEST_F(DataSetTest, FailingCalcFieldsEndTheResetAndLeaveTheSetClosed)
{
    // The model is attached while the set is still closed, so it goes through the failing open as
    // a listener.
    DataSetModel model(&people);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int begun = 0, done = 0;
    // A reset that was announced has to be ended even when an exception cuts it short, or
    // listeners would stay in the middle of it. Hence equal counts, not just a thrown error.
    QObject::connect(&people, &DataSet::aboutToReset, [&] { ++begun; });
    QObject::connect(&people, &DataSet::resetDone, [&] { ++done; });
    people.addCalcField(QStringLiteral("BOTH"), {});
    people.onCalcFields = [](DataSet&) { throw DataSetError(QStringLiteral("calc")); };

    EXPECT_THROW(people.open(), DataSetError);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(people.isOpen());
    EXPECT_EQ(model.rowCount(), 0);

    // A second open on the same objects shows that the failed one left nothing that blocks it.
    // BOTH stays defined and simply has no handler.
    people.onCalcFields = {};
    people.open();
    EXPECT_EQ(model.rowCount(), 2);
}

// One typed text goes into a NUMERIC, a DOUBLE PRECISION and a text column, so the difference in
// handling comes from the column type alone.
TEST(DataSetNumbers, AGridCellTakesEitherDecimalMarkInNumericColumns)
{
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE MARKS (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(9,2), D DOUBLE PRECISION, T VARCHAR(10));\n"
        "INSERT INTO MARKS (ID) VALUES (1);\n"));
    const std::unique_ptr<Database> db = tmp.connect();
    Transaction tr(*db);
    DataSet marks(tr);
    marks.setSelectSql(QStringLiteral("SELECT ID, N, D, T FROM MARKS"));
    marks.setUpdateSql(QStringLiteral("UPDATE MARKS SET N = :N, D = :D, T = :T WHERE ID = :OLD_ID"));
    marks.setKeyField(QStringLiteral("ID"));
    marks.open();
    DataSetModel model(&marks);
    testsupport::ScriptedPrompts noMessage; // a refused post would show one

    // The last case adds blanks around the number. N keeps two decimals, so " -0,5 " is read back
    // as "-0.50", while T keeps the blanks and the comma.
    const struct
    {
        QString typed;
        QString n; // as NUMERIC(9,2) keeps it
        double d;
    } cases[] = {
        {QStringLiteral("2,75"), QStringLiteral("2.75"), 2.75},
        {QStringLiteral("2.75"), QStringLiteral("2.75"), 2.75},
        {QStringLiteral(" -0,5 "), QStringLiteral("-0.50"), -0.5},
    };
    for (const auto& c : cases) {
        // The three cells belong to one row and make a single edit, which submit() posts as one
        // update.
        ASSERT_TRUE(model.setData(model.index(0, model.columnOfField(QStringLiteral("N"))), c.typed));
        ASSERT_TRUE(model.setData(model.index(0, model.columnOfField(QStringLiteral("D"))), c.typed));
        ASSERT_TRUE(model.setData(model.index(0, model.columnOfField(QStringLiteral("T"))), c.typed));
        ASSERT_TRUE(model.submit()) << c.typed.toStdString();
        // Read in the dataset's own transaction, so the posted row is visible without a commit.
        const Row r = tr.queryRows(QStringLiteral("SELECT N, D, T FROM MARKS")).first();
        EXPECT_EQ(r[0].toString(), c.n) << c.typed.toStdString();
        EXPECT_DOUBLE_EQ(r[1].toDouble(), c.d) << c.typed.toStdString();
        EXPECT_EQ(r[2].toString(), c.typed) << "a text keeps its comma";
    }
}

// The column is UTF8 and could hold the characters itself; the limit is the Windows-1251 text the
// connection carries.
TEST(DataSetTexts, AGridCellRefusesACharacterTheDatabaseCannotHoldAndKeepsTheTypedText)
{
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE NAMES (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20) CHARACTER SET UTF8);\n"
        "INSERT INTO NAMES (ID, T) VALUES (1, 'Рене');\n"));
    const std::unique_ptr<Database> db = tmp.connect();
    Transaction tr(*db);
    DataSet names(tr);
    names.setSelectSql(QStringLiteral("SELECT ID, T FROM NAMES"));
    names.setUpdateSql(QStringLiteral("UPDATE NAMES SET T = :T WHERE ID = :OLD_ID"));
    names.setKeyField(QStringLiteral("ID"));
    names.open();
    DataSetModel model(&names);
    const QModelIndex cell = model.index(0, model.columnOfField(QStringLiteral("T")));

    const QString typed = QString::fromUtf8("Renée ә 😀");
    testsupport::ScriptedPrompts prompts;
    // Three characters of the typed text are outside the code page; the message is expected to
    // name the first, é.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("«é»"));
    ASSERT_TRUE(model.setData(cell, typed));
    // A refused post leaves the edit open with the typed text in the cell, so the user can correct
    // it instead of typing it again. The table keeps the old value.
    EXPECT_FALSE(model.submit());
    EXPECT_TRUE(names.isEditing());
    EXPECT_EQ(model.data(cell, Qt::EditRole).toString(), typed);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT T FROM NAMES")).toString(), QStringLiteral("Рене"));

    // The correction goes into the edit that is still open, and the same submit() now succeeds.
    ASSERT_TRUE(model.setData(cell, QStringLiteral("Рене е")));
    EXPECT_TRUE(model.submit());
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT T FROM NAMES")).toString(), QStringLiteral("Рене е"));
}
