/*
 * Exercises the editing side of the data module against the school fixture's database: storing
 * parameter values, deleting, creating, copying, moving and linking objects, server checks and
 * schedules. A test fills a record, calls the TChildDM, and then looks at three things: the
 * procedure calls the fixture logged, the rows stored, and the message boxes answered from a
 * script. Much of it is about transactions. An uncommitted row placed in trBase() beforehand shows
 * whether a call committed the caller's work, discarded it or left it pending. Boxes must be
 * scripted before the call that raises them.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace velmor;
using namespace testsupport::school;

namespace {

// The seed's check 1 refuses this birth date.
const QString kCheckRefusal = QStringLiteral("Дата рождения не может быть 01.01.1900");

// Members are destroyed from the last to the first, so the module goes before the prompts and the
// host it works with. The script of prompts therefore stays in place for the module's whole life.
struct ObjectEditingTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    testsupport::ScriptedPrompts prompts;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;

    ObjectEditingTest()
    {
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        // Empties the fixture's log of procedure calls, so that the counts and at(0) in the tests
        // refer to calls made by the test and not to those made while the host and module were set
        // up.
        f.school.clearCalls();
    }
    // A scripted answer that was not used fails the test. Each answerMessage() is thus also a
    // check that its box came up.
    ~ObjectEditingTest() override { EXPECT_TRUE(prompts.allAnswered()); }
    fb::Transaction& trBase() { return f.host->Connector().trBase; }
    // Fills the keys that identify a parameter value and returns the record's address, so that a
    // further key such as LISTVAL_ID can be set in the same statement.
    static TAssociativeArray* value(TAssociativeArray& r, qint64 objId, int paramId, int paramType, const QVariant& val)
    {
        r.SetValue(QStringLiteral("OBJ_ID"), objId);
        r.SetValue(QStringLiteral("PARAM_ID"), paramId);
        r.SetValue(QStringLiteral("PARAM_TYPE"), paramType);
        r.SetValue(QStringLiteral("VAL"), val);
        return &r;
    }
    QString stored(qint64 objId, int paramId)
    {
        const auto rows = f.school.rows(QStringLiteral("SELECT V FROM VAL_GET(:O, :P, 0)"), {{"O", objId}, {"P", paramId}});
        return rows.isEmpty() ? QStringLiteral("<none>") : rows[0][0].toString();
    }
    // Leaves an uncommitted row in the module's base transaction. How the tested call ended that
    // transaction shows in pendingRows() afterwards: a commit adds one to the count, a rollback
    // adds nothing.
    void pendingRow()
    {
        trBase().start();
        trBase().execute(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, VAL) "
                                        "VALUES (NEXT VALUE FOR FX_ID_GEN, 30, 'ru', 'pending')"));
    }
    // Counts through the school fixture and not through trBase(). The rows add up over a test, so
    // later checks must allow for those committed earlier.
    int pendingRows()
    {
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE VAL = 'pending'")).toInt();
    }
    // The engine's number for the transaction open in trBase(). Compared with the transactionId
    // logged for a call, it tells whether the procedure ran in the caller's transaction; compared
    // with itself later, whether that transaction was ended and another started.
    qint64 currentTransaction()
    {
        return trBase().queryValue(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")).toInt64();
    }
    // A link with a deletion date is not counted, so 0 means that the object no longer stands
    // under that parent, whether or not a row remains.
    int liveLinks(qint64 parentId, qint64 objId)
    {
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE PARENT_ID = :P AND OBJ_ID = :O "
                                             "AND DATE_DEL IS NULL"),
                              {{"P", parentId}, {"O", objId}})
            .toInt();
    }
};

} // namespace

// Runs of blanks, tabs, line breaks and control characters become one blank, and those at the ends
// disappear. The cleaned text is both sent to the server and written back into the record, so the
// window shows what was stored.
TEST_F(ObjectEditingTest, ATextIsStoredAsSingleBlankSeparatedWords)
{
    TAssociativeArray r;
    value(r, kPupil3, 57, 8, QStringLiteral("  Первое\r\nвторое \t\tтретье\x01  "));
    dm->FocusedTag = QStringLiteral("SCHOLAR");
    EXPECT_TRUE(dm->SaveParamValue(r));
    EXPECT_EQ(r.GetValue(QStringLiteral("VAL")).toString(), "Первое второе третье");
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).at(0).arg(QStringLiteral("VAL")).toString(),
              "Первое второе третье");
    EXPECT_EQ(stored(kPupil3, 57), "Первое второе третье");
    // The save marks the record as having a stored value; deleting the value sets this back to 0.
    EXPECT_EQ(r.GetValue(QStringLiteral("IS_EXISTS")).toInt(), 1);
    EXPECT_EQ(r.GetValue(QStringLiteral("REFRESH_REPORTS_MENU")).toBool(), false);
    EXPECT_TRUE(r.HasKey(QStringLiteral("REFRESH_FLAG"))); // every returned column is copied
    EXPECT_FALSE(trBase().isActive());
}

// For a list value or a link, VAL is the text for display and LISTVAL_ID is what the server gets.
// An address is sent part by part through ADR_ADD and makes no VAL_ADD call, so three saved
// records give two VAL_ADD calls and one ADR_ADD.
TEST_F(ObjectEditingTest, ListLinkAndAddressValuesTravelAsTheirIds)
{
    TAssociativeArray sex, teacher, address;
    value(sex, kPupil1, 88, 6, QStringLiteral("Мужской"))->SetValue(QStringLiteral("LISTVAL_ID"), kMale);
    value(teacher, kPupil1, kClassTeacher, 13, QStringLiteral("Сотрудник"))->SetValue(QStringLiteral("LISTVAL_ID"), kWorker1);
    value(address, kPupil1, 103, 18, QStringLiteral("ignored"));
    const QStringList parts{"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET", "HOUSE", "LITER", "CORP", "FLAT",
                            "POST_INDEX"};
    // Each part holds its own key in lower case, such as "region" under REGION, so two parts sent
    // in each other's place would be noticed.
    for (const QString& part : parts)
        address.SetValue(part, part.toLower());
    for (TAssociativeArray* r : {&sex, &teacher, &address})
        EXPECT_TRUE(dm->SaveParamValue(*r));

    const auto adds = f.school.calls(QStringLiteral("VAL_ADD"));
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(adds[0].arg(QStringLiteral("VAL")).toInt64(), kMale);
    EXPECT_EQ(adds[1].arg(QStringLiteral("VAL")).toInt64(), kWorker1);
    EXPECT_EQ(sex.GetValue(QStringLiteral("VAL")).toString(), "Мужской"); // the list text stays
    const auto adr = f.school.calls(QStringLiteral("ADR_ADD"));
    ASSERT_EQ(adr.size(), 1);
    for (const QString& part : parts)
        EXPECT_EQ(adr[0].arg(part).toString(), part.toLower()) << part.toStdString();
    EXPECT_EQ(adr[0].arg(QStringLiteral("IS_DEL")).toInt(), 0);
}

// Another user's change since the window read the value is asked about for
// every kind: a file or picture by its name (a new file in the record's
// stream too), an address by its parts, a list value by its id. No stores
// nothing, and the other user's value stays.
TEST_F(ObjectEditingTest, EveryKindAsksBeforeReplacingAnotherUsersValue)
{
    const QString stream = QStringLiteral("BLOBSTREAM");
    const struct
    {
        // These become the PARAM_ID and PARAM_TYPE of the record; the kind decides which keys of
        // it are compared and stored.
        int param, kind;
        // Writes the value directly into its table, past the module. %1 is the parameter and %2
        // the object.
        const char* othersWrite;
        // What the question has to show of the other user's value. For the list kind that is the
        // text of the entry, although the row holds just its id. That id, 4294968298, is above the
        // 32-bit range and would turn into 1002 if cut to 32 bits.
        const char* othersText;
    } cases[] = {
        {kPersonalFile, 11,
         "UPDATE OR INSERT INTO VALB (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, VAL, BLOB_ID) "
         "VALUES (%1, %2, 3, 0, 'чужое.pdf', 77)",
         "чужое.pdf"},
        {103, 18,
         "UPDATE OR INSERT INTO VALA (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, TOWN, STREET) "
         "VALUES (%1, %2, 3, 0, 'Тверь', 'Садовая')",
         "Тверь"},
        {88, 6, "UPDATE OR INSERT INTO VALL (PARAM_ID, OBJ_ID, USER_ID, IS_DEL, LISTVAL_ID) VALUES (%1, %2, 3, 0, 4294968298)",
         "Женский"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TAssociativeArray shown;
        value(shown, kPupil1, c.param, c.kind, QString());
        // Takes the value as the window would have read it, before the other user's write.
        // StoreEditedValue compares the database with this record to find out that something
        // changed in between.
        dm->ReadStoredValue(shown);
        f.school.exec(QString::fromUtf8(c.othersWrite).arg(c.param).arg(kPupil1));
        const QString others = stored(kPupil1, c.param);

        TAssociativeArray edited;
        // The edit starts as a copy of what was shown. One set of changes then serves the three
        // kinds: the name in VAL, the id in LISTVAL_ID and, for the file, new content in the
        // stream.
        edited.Assign(&shown);
        edited.SetValue(QStringLiteral("VAL"), QStringLiteral("своё.pdf"));
        edited.SetValue(QStringLiteral("LISTVAL_ID"), kMale);
        if (c.kind == 11)
            edited.SetValue(stream, QByteArray("своё"));
        f.school.clearCalls();
        prompts.answerMessage(os::ModalResult::No, QStringLiteral("Значение изменил другой пользователь: «"));
        // Dropped is the result of the user's No. A write that was wanted but could not be made
        // gives Failed instead.
        EXPECT_EQ(dm->StoreEditedValue(edited, shown), TParamCommit::Dropped);
        EXPECT_TRUE(prompts.messageTexts().last().contains(QString::fromUtf8(c.othersText)))
            << prompts.messageTexts().last().toStdString();
        // The log was emptied just before the store, so neither procedure was even called: the
        // question comes before the write, not after it.
        EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
        EXPECT_TRUE(f.school.calls(QStringLiteral("ADR_ADD")).isEmpty());
        EXPECT_EQ(stored(kPupil1, c.param), others);
    }
}

// The stored value is compared and written under one lock: a change another
// user commits while «Заменить его?» is up is asked about again, never
// overwritten unseen; a row another user holds makes the write wait under
// the busy cursor and fail as a conflict, storing nothing.
TEST_F(ObjectEditingTest, AChangeCommittedDuringTheQuestionIsAskedAboutAndAHeldRowIsAConflict)
{
    TAssociativeArray shown;
    value(shown, kPupil1, 55, 8, QString());
    dm->ReadStoredValue(shown);
    // Changes the surname directly in VALS, as another user would. It is called both before a
    // store and from inside a question.
    const auto write = [&](const QString& surname) {
        f.school.exec(QStringLiteral("UPDATE VALS SET VAL = '%1' WHERE PARAM_ID = 55 AND OBJ_ID = %2")
                          .arg(surname)
                          .arg(kPupil1));
    };
    write(QStringLiteral("Другов"));
    TAssociativeArray edited;
    edited.Assign(&shown);
    edited.SetValue(QStringLiteral("VAL"), QStringLiteral("Новиков"));
    // Runs while the next box is up, so "Третьяков" arrives after the module has read "Другов" for
    // its question. The Yes was given for "Другов" alone; the module compares again before
    // writing, finds a third value and has to ask once more.
    prompts.onNext([&] { write(QStringLiteral("Третьяков")); });
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("«Другов». Заменить его?"));
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("«Третьяков». Заменить его?"));
    EXPECT_EQ(dm->StoreEditedValue(edited, shown), TParamCommit::Dropped);
    EXPECT_EQ(stored(kPupil1, 55), "Третьяков");

    prompts.onNext([&] { write(QStringLiteral("Третьяков")); }); // the same value again: no new question
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("«Третьяков». Заменить его?"));
    // One question is enough this time. The row was written again during it, but its value is
    // still the one the user agreed to replace.
    EXPECT_EQ(dm->StoreEditedValue(edited, shown), TParamCommit::Stored);
    EXPECT_EQ(stored(kPupil1, 55), "Новиков");

    auto other = f.school.connectBase();
    fb::Transaction holder(*other);
    holder.start();
    // Changes no data, but the row now belongs to this second connection's open transaction, and
    // other writers cannot have it until the rollback below.
    holder.execute(QStringLiteral("UPDATE VALS SET USER_ID = USER_ID WHERE PARAM_ID = 55 AND OBJ_ID = %1").arg(kPupil1));
    // The starting shape differs from the expected one, so the check below fails if no override
    // cursor is set when the box appears.
    Qt::CursorShape during = Qt::ArrowCursor;
    prompts.onNext([&] {
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            during = cursor->shape();
    });
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение не сохранено. Другой пользователь"));
    // What was just stored becomes what the window shows. The comparison then finds no foreign
    // change, no question comes first, and the store goes on to the row that is held.
    shown.Assign(&edited);
    edited.SetValue(QStringLiteral("VAL"), QStringLiteral("Новикова"));
    EXPECT_EQ(dm->StoreEditedValue(edited, shown), TParamCommit::Failed);
    EXPECT_EQ(during, Qt::WaitCursor);
    // The wait cursor is still on while the box is raised, and the module must have taken it off
    // again when the call returns, also on this failing path.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    holder.rollback();
    EXPECT_EQ(stored(kPupil1, 55), "Новиков");
}

// The delete's forecast follows the links it cuts: under a class deleted
// from its stage, an object also linked under another class stays, and so
// does the employee under it with his account; an employee under the class
// alone goes, and the login named is his live account's, not a deleted
// one's.
TEST_F(ObjectEditingTest, TheDeleteForeseesTheAccountsFromTheLinksItCutsAndLiveAccountsOnly)
{
    // Builds an object with two parents: it is created under class 5A and then linked by hand
    // under 5B. Cutting 5A from its stage leaves the second link in place.
    const qint64 shared = f.school.addObject(kClass5A, 77);
    f.school.exec(QStringLiteral("INSERT INTO LINKS (LINK_ID, PARENT_ID, OBJ_ID, DATE_INS, COST, IS_REPL) "
                                 "VALUES (NEXT VALUE FOR FX_ID_GEN, :P, :O, CURRENT_TIMESTAMP, 0, 0)"),
                  {{"P", kClass5B}, {"O", shared}});
    const qint64 staysUnder = f.school.addObject(shared, 14);
    const qint64 goesWith = f.school.addObject(kClass5A, 14);
    // Inserts an account directly. A deleted one gets a date in DATE_DEL, a live one NULL without
    // quotes, which is why the value is put in as SQL text. The login and the date go into one
    // arg() call, so a percent sign in the login would not be taken for a place marker.
    const auto account = [&](qint64 userId, qint64 objId, const char* login, bool deleted) {
        f.school.exec(QStringLiteral("INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, "
                                     "MUST_CHANGE, DATE_DEL) VALUES (%1, %2, 9, '%3', '', 0, 0, %4)")
                          .arg(userId)
                          .arg(objId)
                          .arg(QString::fromUtf8(login), deleted ? QStringLiteral("'2024-05-01'")
                                                                 : QStringLiteral("NULL")));
    };
    account(40, staysUnder, "stays", false);
    // The employee who goes has two accounts, a deleted and a live one. If the forecast ignored
    // DATE_DEL, it would name both.
    account(41, goesWith, "deleted", true);
    account(42, goesWith, "goes", false);
    const auto logins = [](const QList<TChildDM::TObjectAccount>& accounts) {
        QStringList out;
        for (const auto& a : accounts)
            out << a.Login;
        return out;
    };
    // Taken lists the accounts that would go with the delete, Kept those that would remain. Taken
    // is compared exactly, while Kept is just searched for "stays", so other logins in it do not
    // matter.
    const TChildDM::TAccountsOfDelete forecast = dm->AccountsOfDelete(kClass5A, kStage, false);
    EXPECT_EQ(logins(forecast.Taken), QStringList{QStringLiteral("goes")});
    EXPECT_TRUE(logins(forecast.Kept).contains(QStringLiteral("stays"))) << logins(forecast.Kept).join(u',').toStdString();

    // The group delete takes the shared object from both classes.
    const TChildDM::TAccountsOfDelete group = dm->AccountsOfDelete(shared, kClass5A, true);
    // With the last argument true, the links under both classes are cut, though one parent is
    // named. The employee below the object loses his last place, and "stays" moves from Kept to
    // Taken.
    EXPECT_EQ(logins(group.Taken), QStringList{QStringLiteral("stays")});
}

// A deletion goes through the same VAL_ADD as a store, with IS_DEL set to 1. Afterwards the record
// is emptied, and DELETE_ME and DEL_VAL are removed from it; if DELETE_ME stayed, the next save of
// the same record would be a deletion again.
TEST_F(ObjectEditingTest, DeleteMeClearsTheValue)
{
    TAssociativeArray r;
    value(r, kPupil1, 88, 6, QStringLiteral("Мужской"))->SetValue(QStringLiteral("LISTVAL_ID"), kMale);
    r.SetValue(QStringLiteral("DELETE_ME"), 1);
    r.SetValue(QStringLiteral("DEL_VAL"), QStringLiteral("old"));
    EXPECT_TRUE(dm->SaveParamValue(r));
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).at(0).arg(QStringLiteral("IS_DEL")).toInt(), 1);
    EXPECT_EQ(r.GetValue(QStringLiteral("VAL")).toString(), "");
    EXPECT_TRUE(VarIsNull(r.GetValue(QStringLiteral("LISTVAL_ID"))));
    EXPECT_EQ(r.GetValue(QStringLiteral("IS_EXISTS")).toInt(), 0);
    EXPECT_FALSE(r.HasKey(QStringLiteral("DELETE_ME")));
    EXPECT_FALSE(r.HasKey(QStringLiteral("DEL_VAL")));
    EXPECT_EQ(stored(kPupil1, 88), "<none>");
}

// What happens to the content held in the record depends on the row VAL_ADD returns: no row, a row
// with a BLOB_ID, or a row whose BLOB_ID is Null.
TEST_F(ObjectEditingTest, AFileBufferIsStoredKeptOrDropped)
{
    const QByteArray content("личное дело");
    const QString stream = QStringLiteral("BLOBSTREAM");
    TAssociativeArray file;
    value(file, kPupil1, kPersonalFile, 11, QStringLiteral("дело.doc"))->SetValue(stream, content);

    // No row: the buffer stays with the record.
    f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("empty"), {}, 1);
    // The script covers one call. This save gets no row and still returns true; the next one
    // reaches the ordinary procedure.
    EXPECT_TRUE(dm->SaveParamValue(file));
    // The content has to survive here, because the second save stores it from the same record.
    EXPECT_EQ(file.GetValue(stream).toByteArray(), content);

    // A row with a BLOB_ID: the content goes there and the buffer is dropped.
    EXPECT_TRUE(dm->SaveParamValue(file));
    const QVariant blobId = file.GetValue(QStringLiteral("BLOB_ID"));
    ASSERT_FALSE(VarIsNull(blobId));
    QByteArray loaded;
    // Read back by the id found in the record, which shows that the id and the stored content
    // belong together.
    ASSERT_TRUE(dm->LoadBlob(blobId, loaded));
    EXPECT_EQ(loaded, content);
    EXPECT_EQ(file.GetValue(stream).toInt(), 0);

    // A row with a Null BLOB_ID drops the buffer unstored.
    TAssociativeArray text;
    // A text value has no blob to go to, so a buffer that happens to be in its record is not
    // written anywhere.
    value(text, kPupil1, 57, 8, QStringLiteral("Петрович"))->SetValue(stream, QByteArray("lost"));
    EXPECT_TRUE(dm->SaveParamValue(text));
    EXPECT_TRUE(VarIsNull(text.GetValue(QStringLiteral("BLOB_ID"))));
    EXPECT_EQ(text.GetValue(stream).toInt(), 0);
}

TEST_F(ObjectEditingTest, AFailedStoreShowsTheProceduresOwnMessageOnceAndLeavesNoValue)
{
    // Refused before writing, or after the value was written and its row
    // returned: either way no value stays, and the work the transaction
    // held before is committed.
    for (const char* mode : {"raise", "late"}) {
        SCOPED_TRACE(mode);
        // The script covers one call, so each mode fails once. "raise" and "late" are the two
        // moments of failure described above.
        f.school.setBehaviour(QStringLiteral("VAL_ADD"), QString::fromLatin1(mode),
                              QStringLiteral("Значение не принято"), 1);
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение не принято"));
        TAssociativeArray r;
        value(r, kPupil3, 57, 8, QStringLiteral("Ильич"));
        // Work that was already in the transaction. It has to be kept although the value is not,
        // so the failed store must be undone without undoing what came before it.
        pendingRow();
        // The list of texts grows over both passes of the loop, so one box per pass is checked as
        // a difference.
        const qsizetype shown = prompts.messageTexts().size();
        EXPECT_FALSE(dm->SaveParamValue(r));
        ASSERT_EQ(prompts.messageTexts().size(), shown + 1);
        // The engine's error text carries more than the message itself; neither this name nor the
        // "At procedure" line may reach the user.
        EXPECT_FALSE(prompts.messageTexts().last().contains(QStringLiteral("FX_REFUSED")));
        EXPECT_FALSE(prompts.messageTexts().last().contains(QStringLiteral("At procedure")));
        EXPECT_EQ(stored(kPupil3, 57), "<none>");
        EXPECT_FALSE(trBase().isActive());
    }
    // One row for each of the two modes.
    EXPECT_EQ(pendingRows(), 2); // the Part's commit after the shown error
}

// A value the engine cannot convert: the box names what was not stored,
// the value and the field, before the engine's words.
TEST_F(ObjectEditingTest, AValueTheEngineCannotConvertIsNamedWithItsField)
{
    // Scripted without a text, because the message is examined below.
    prompts.answerMessage(os::ModalResult::OK);
    TAssociativeArray r;
    // There is no 31 February, so the engine cannot turn this text into a date. The caption is set
    // because the message names the field by it.
    value(r, kPupil3, 89, 4, QStringLiteral("31.02.2025"))->SetValue(QStringLiteral("PARAM_CAPTION"),
                                                                    QStringLiteral("Дата рождения"));
    EXPECT_FALSE(dm->SaveParamValue(r));
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    // Just the beginning is compared, as the engine's own words follow it.
    EXPECT_TRUE(prompts.messageTexts()[0].startsWith(
        QStringLiteral("Значение «Дата рождения» не сохранено. Значение «31.02.2025» не подходит для поля "
                       "«Дата рождения».")))
        << prompts.messageTexts()[0].toStdString();
}

// The decision depends on the parent: the school comes from elsewhere in both halves, and the
// delete is refused while the parent does too and allowed once the parent is local. The last
// argument says whether the module runs and commits its own transaction.
TEST_F(ObjectEditingTest, DeletingRefusesObjectsOfAnotherDatabaseUnderAForeignParent)
{
    // School 2 comes from another database; so, for now, does its district body.
    f.school.exec(QStringLiteral("UPDATE OBJECTS SET IS_REPL = 1 WHERE OBJ_ID = :O"), {{"O", kDistrictBody}});
    // The refusal arrives here as an exception and not as a box, so no prompt is scripted and the
    // text is read from what().
    try {
        dm->DeleteObject(qlonglong(kSchool2), qlonglong(kDistrictBody), true);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Объект создан в другой базе данных, редактирование запрещено.");
    }
    // The refusal comes before the procedure is called, so there is nothing to undo.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty());

    f.school.exec(QStringLiteral("UPDATE OBJECTS SET IS_REPL = 0 WHERE OBJ_ID = :O"), {{"O", kDistrictBody}});
    // Inside the caller's transaction nothing is committed.
    trBase().start();
    const qint64 callers = currentTransaction();
    EXPECT_TRUE(dm->DeleteObject(qlonglong(kSchool2), qlonglong(kDistrictBody), false));
    // The same transaction number on both sides: with false, the delete runs inside the
    // transaction the caller has opened.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).at(0).transactionId, callers);
    EXPECT_TRUE(trBase().isActive());
    trBase().rollback();
    // The caller's rollback restores the link, which it could not do if the module had committed.
    EXPECT_EQ(liveLinks(kDistrictBody, kSchool2), 1);

    EXPECT_TRUE(dm->DeleteObject(qlonglong(kSchool2), qlonglong(kDistrictBody), true));
    EXPECT_EQ(liveLinks(kDistrictBody, kSchool2), 0);
    EXPECT_FALSE(trBase().isActive());

    // A null record is answered with false and no exception.
    EXPECT_FALSE(dm->DeleteObjectOf(nullptr, true));
    dm->DeleteObjectGroup(qlonglong(kClass5B));
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GROUP_DEL")).size(), 1);
    // After the group delete the row in OBJECTS itself is gone, not just the links to it.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE OBJ_ID = :O"), {{"O", kClass5B}}).toInt(), 0);
}

// Whether the server is asked depends on the DO_CHECK flag, on DO_CHECK_EVENT in the record and on
// the event passed in. When it is not asked, the edit is allowed.
TEST_F(ObjectEditingTest, TheServersCheckRunsForItsEventsAndNeverCommits)
{
    TAssociativeArray r;
    value(r, kPupil1, 89, 4, QStringLiteral(" 01.01.2015 "));
    r.SetValue(QStringLiteral("DO_CHECK"), 1);

    struct Case
    {
        // What the record carries as DO_CHECK_EVENT; calls is the number of DO_CHECK calls
        // expected for the event passed.
        QVariant checkEvent;
        int event;
        int calls;
    };
    // A check event of 12 runs for event 1 and for event 2, a check event of 2 runs for event 2
    // but not for 1, and with Null there is no call. All five cases allow the edit, as 01.01.2015
    // is a date the check accepts.
    for (const Case& c : {Case{12, 1, 1}, Case{12, 2, 1}, Case{2, 2, 1}, Case{2, 1, 0}, Case{VarNull(), 2, 0}}) {
        r.SetValue(QStringLiteral("DO_CHECK_EVENT"), c.checkEvent);
        f.school.clearCalls();
        EXPECT_TRUE(dm->CheckParamEdit(r, c.event));
        EXPECT_EQ(f.school.calls(QStringLiteral("DO_CHECK")).size(), c.calls) << c.checkEvent.toInt() << c.event;
    }
    EXPECT_EQ(f.school.calls(QStringLiteral("DO_CHECK")).size(), 0);
    r.SetValue(QStringLiteral("DO_CHECK_EVENT"), 2);
    dm->CheckParamEdit(r, 2);
    // The blanks around the value are cut off before it is sent: " 01.01.2015 " arrives as
    // "01.01.2015".
    EXPECT_EQ(f.school.calls(QStringLiteral("DO_CHECK")).at(0).arg(QStringLiteral("VAL")).toString(), "01.01.2015");
    // The event still matches here, so it is the flag alone that keeps the check from running.
    r.SetValue(QStringLiteral("DO_CHECK"), 0);
    f.school.clearCalls();
    EXPECT_TRUE(dm->CheckParamEdit(r, 2));
    EXPECT_TRUE(f.school.calls(QStringLiteral("DO_CHECK")).isEmpty());

    // A refusal shows the server's message; pending work is discarded and
    // the check's own transaction is not committed.
    r.SetValue(QStringLiteral("DO_CHECK"), 1);
    r.SetValue(QStringLiteral("VAL"), QStringLiteral("01.01.1900"));
    prompts.answerMessage(os::ModalResult::OK, kCheckRefusal);
    pendingRow();
    EXPECT_FALSE(dm->CheckParamEdit(r, 2));
    EXPECT_EQ(prompts.shown().last().message.caption, "Ошибка");
    // The opposite of a failed SaveParamValue, which commits what was pending: a refused check
    // rolls the caller's row back.
    EXPECT_EQ(pendingRows(), 0);
    EXPECT_FALSE(trBase().isActive());

    // A failing check is shown and allows.
    f.school.setBehaviour(QStringLiteral("DO_CHECK"), QStringLiteral("raise"), QStringLiteral("Проверка недоступна"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Проверка недоступна"));
    EXPECT_TRUE(dm->CheckParamEdit(r, 2));
    EXPECT_FALSE(trBase().isActive());
}

// A Null objId makes SaveNewObject create the object first and then store the parameters under the
// new id, which comes back both in objId and in the record. Of the three parameters one has a
// value, so one VAL_ADD call is expected.
TEST_F(ObjectEditingTest, SavingANewObject)
{
    TAssociativeArrayList params;
    TAssociativeArray* surname = params.Add();
    // The object does not exist yet, so the parameter carries 0 as its OBJ_ID. That the value is
    // found under the new id below shows that the module puts the right one in.
    value(*surname, 0, 55, 8, QStringLiteral("Новиков"));
    value(*params.Add(), 0, 56, 8, QStringLiteral("   ")); // no value: not stored
    value(*params.Add(), 0, 57, 8, VarNull());

    TAssociativeArray* record = nullptr;
    QVariant objId = VarNull();
    EXPECT_TRUE(dm->SaveNewObject(record, objId, qlonglong(kClass5B), 10, params, QDateTime()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(objId.toLongLong(), record->GetValue(QStringLiteral("OBJ_ID")).toLongLong());
    // An invalid QDateTime is sent as Null, not as some date.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).at(0).arg(QStringLiteral("DATE_INS")).isNull());
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    EXPECT_EQ(stored(objId.toLongLong(), 55), "Новиков");

    // A given object only gets its values.
    f.school.clearCalls();
    // surname points at a record inside params, so this changes the list that is passed next.
    surname->SetValue(QStringLiteral("VAL"), QStringLiteral("Новикова"));
    EXPECT_TRUE(dm->SaveNewObject(record, objId, qlonglong(kClass5B), 10, params));
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).isEmpty());
    EXPECT_EQ(stored(objId.toLongLong(), 55), "Новикова");

    // A date is sent; a failed creation shows the server's text, then the
    // module's own.
    QVariant second = VarNull();
    EXPECT_TRUE(dm->SaveNewObject(record, second, qlonglong(kClass5B), 10, params,
                                  QDateTime(QDate(2024, 9, 1), QTime(8, 0))));
    // Compared up to the seconds; a fraction may follow.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).last().arg(QStringLiteral("DATE_INS")).toString()
                    .startsWith(QStringLiteral("2024-09-01 08:00:00")));
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("raise"), QStringLiteral("Класс переполнен"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Класс переполнен"))
        .answerMessage(os::ModalResult::OK, QStringLiteral("Произошла ошибка во время сохранения данных"));
    QVariant failed = VarNull();
    f.school.clearCalls();
    EXPECT_FALSE(dm->SaveNewObject(record, failed, qlonglong(kClass5B), 10, params));
    // record still pointed at the object created before, and a failed creation has to reset it to
    // null.
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(prompts.messageTexts().size(), 2);
    // What was not stored, then the server's own reason.
    EXPECT_EQ(prompts.messageTexts()[0], "Объект не добавлен. Класс переполнен");
    // Without an object there is nothing to attach values to, so storing them is not even tried.
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
}

// In these calls the first record is the new parent and the second the object concerned. A refusal
// gives a box and a null record, and the pending work is lost; a success returns the record of the
// resulting node.
TEST_F(ObjectEditingTest, CopyMoveAndLinkRefusalsShowTheirMessagesAndRollBack)
{
    TAssociativeArray staff, pupil;
    staff.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kStaff));
    staff.SetValue(QStringLiteral("TYPE_ID"), 84);
    pupil.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil1));
    pupil.SetValue(QStringLiteral("TYPE_ID"), 10);
    pupil.SetValue(QStringLiteral("PARENT_ID"), qlonglong(kClass5A));

    // A pupil has no place under the staff.
    const QList<std::pair<QString, std::function<TAssociativeArray*()>>> refusals{
        {QStringLiteral("Невозможно скопировать объект"), [&] { return dm->CopyObjectOf(&staff, pupil); }},
        {QStringLiteral("Невозможно переместить объект"), [&] { return dm->MoveObjectOf(&staff, pupil); }},
        {QStringLiteral("Невозможно добавить ссылку на объект"), [&] { return dm->LinkObjectOf(&staff, pupil, true); }},
    };
    // The calls are held as functions so that they run here, after the box has been scripted and
    // the uncommitted row placed. Each pass starts with no open transaction, because the one
    // before has rolled back.
    for (const auto& [message, refused] : refusals) {
        prompts.answerMessage(os::ModalResult::OK, message);
        pendingRow();
        EXPECT_EQ(refused(), nullptr);
        EXPECT_EQ(prompts.shown().last().message.caption, "Ошибка");
        EXPECT_EQ(prompts.shown().last().message.type, os::MsgType::Error);
        EXPECT_EQ(pendingRows(), 0);
        EXPECT_FALSE(trBase().isActive());
    }

    TAssociativeArray classB;
    classB.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kClass5B));
    pendingRow();
    TAssociativeArray* copy = dm->CopyObjectOf(&classB, pupil);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pendingRows(), 1); // a copy commits the pending work with it
    // The record belongs to the module's NodeRecords list, which is why the test does not free it.
    EXPECT_EQ(copy->OwnerList(), &dm->NodeRecords);
    EXPECT_EQ(copy->GetValue(QStringLiteral("TYPE_CAPTION")).toString(), "Учащийся");
    // A copy is a new object with its own id, whereas the move below keeps the pupil's id and
    // changes the parent it is linked under.
    EXPECT_NE(copy->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kPupil1);
    TAssociativeArray* moved = dm->MoveObjectOf(&classB, pupil);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(liveLinks(kClass5B, kPupil1), 1);
    // The parent to leave is taken from PARENT_ID in the pupil's record, so that key must be right
    // before a move.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_MOVE")).last().arg(QStringLiteral("OLD_PARENT_ID")).toInt64(),
              kClass5A);

    // A link of its own discards the pending work first.
    pendingRow();
    EXPECT_NE(dm->LinkObject(qlonglong(kClass5B), qlonglong(kWorker1), 14, true), nullptr);
    // The 1 is the row committed with the copy. The second uncommitted row is not added to it, so
    // the link discarded that row and still stored its own work.
    EXPECT_EQ(pendingRows(), 1);
    EXPECT_FALSE(trBase().isActive());
}

// With the last argument false the link belongs to the caller: success does not commit it, a
// refusal does not roll it back, and the caller's rollback removes it with everything else in that
// transaction.
TEST_F(ObjectEditingTest, ALinkWithoutItsOwnTransactionRunsInTheCallers)
{
    pendingRow();
    const qint64 callers = currentTransaction();
    TAssociativeArray* link = dm->LinkObject(qlonglong(kClass5B), qlonglong(kWorker1), 14, 250, false);
    ASSERT_NE(link, nullptr);
    // The copy made with the module's own transaction carries a TYPE_CAPTION; a link made in the
    // caller's comes without one.
    EXPECT_FALSE(link->HasKey(QStringLiteral("TYPE_CAPTION")));
    const auto call = f.school.calls(QStringLiteral("OBJECT_ADD_LINK")).at(0);
    EXPECT_EQ(call.transactionId, callers);
    // The cost was given as the integer 250 and is sent with two decimals.
    EXPECT_EQ(call.arg(QStringLiteral("COST")).toString(), "250.00");
    EXPECT_TRUE(trBase().isActive());

    // A refusal shows its message and leaves the caller's transaction alone.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Невозможно добавить ссылку на объект"));
    // The same employee is linked under the same class a second time, which the server refuses.
    EXPECT_EQ(dm->LinkObject(qlonglong(kClass5B), qlonglong(kWorker1), 14, false), nullptr);
    EXPECT_TRUE(trBase().isActive());
    // An active transaction alone would not prove enough, as a new one could have been started.
    // The unchanged number shows that it is still the caller's.
    EXPECT_EQ(currentTransaction(), callers);
    trBase().rollback();
    EXPECT_EQ(liveLinks(kClass5B, kWorker1), 0);
    EXPECT_EQ(pendingRows(), 0);
}

TEST_F(ObjectEditingTest, SchedulesAndCriteria)
{
    // The copy depends on the focused object as well as on the schedule passed in: with an unknown
    // focused object further down, the same schedule gives no copy.
    dm->FocusedObjID = qlonglong(kTimetable);
    QVariant copyId, linkId;
    EXPECT_TRUE(dm->CopySchedule(qlonglong(kTimetable), QStringLiteral("Копия"), copyId, linkId));
    EXPECT_EQ(liveLinks(kTimetable, copyId.toLongLong()), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("SCHEDULE_COPY")).at(0).arg(QStringLiteral("RASP_ID")).toInt64(), kTimetable);
    EXPECT_FALSE(VarIsNull(linkId));

    EXPECT_TRUE(dm->AddScheduleCopy(qlonglong(kTimetable), QStringLiteral("Неделя"), QDateTime(QDate(2024, 9, 2), QTime()),
                                    copyId, linkId));
    EXPECT_EQ(liveLinks(kTimetable, copyId.toLongLong()), 1);
    // QTime() holds no time, and the date is sent with midnight.
    EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_COPY_ADD")).at(0).arg(QStringLiteral("WEEK_START_DATE"))
                    .toString().startsWith(QStringLiteral("2024-09-02 00:00:00")));

    dm->FocusedObjID = qlonglong(12345); // no such object: no row
    EXPECT_FALSE(dm->CopySchedule(qlonglong(kTimetable), QStringLiteral("Копия"), copyId, linkId));
    // Both variables still held the ids of the previous copy. They are set to Null on failure, so
    // an old id cannot be taken for a new one.
    EXPECT_TRUE(VarIsNull(copyId));
    EXPECT_TRUE(VarIsNull(linkId));
    EXPECT_FALSE(dm->AddScheduleCopy(qlonglong(kTimetable), QStringLiteral("Неделя"), QDateTime::currentDateTime(),
                                     copyId, linkId));
    EXPECT_TRUE(VarIsNull(copyId));

    EXPECT_TRUE(dm->RestoreScheduleElement(1, 2));
    dm->SyncCriteriaValues();
    dm->CalculateCriteriaValues();
    // The two calls get their object from different places: this one uses the school the module
    // was constructed with, the calculation below the focused object, which is still 12345.
    EXPECT_EQ(f.school.calls(QStringLiteral("BUILD_KR_VAL_SINCHRONIZE")).at(0).arg(QStringLiteral("OBJ_ID")).toInt64(),
              kSchool);
    EXPECT_EQ(f.school.calls(QStringLiteral("BUILD_KR_VAL_CALCULATE")).at(0).arg(QStringLiteral("OBJ_ID")).toInt64(),
              12345);
    EXPECT_FALSE(trBase().isActive());
}
