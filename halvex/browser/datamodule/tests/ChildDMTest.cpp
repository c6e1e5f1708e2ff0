/*
 * Tests the child data module against a fixture database: what construction loads, how work is
 * wrapped in transactions, which ids count as native, how windows are kept, and how list values,
 * blobs and files are handled. The usual course is to clear the fixture's call log, call the
 * module, and then check the logged procedure calls with their arguments and the rows left in the
 * tables. Modules work through the host's one connector, whose current user, data folder and
 * transactions they share, so many tests also check that trBase is no longer active after a call.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "platform/fb/Query.h"
#include "testsupport/RecordingShell.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

struct ChildDMTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;

    ChildDMTest()
    {
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Школа"));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
    }
    // Each call runs the full loading constructor again. Pass a Null root for a module without a
    // root object.
    std::unique_ptr<TChildDM> module(const QVariant& root = qlonglong(kSchool))
    {
        return std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, root);
    }
    fb::Transaction& trBase() { return f.host->Connector().trBase; }
    int listvalRows(const QString& val)
    {
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE VAL = :V"), {{"V", val}}).toInt();
    }
    // An insert on trBase, as a write of the module would do one.
    void insertListValue(const QString& val)
    {
        // This commits nothing itself: whether the row stays is up to whoever ends the
        // transaction, and the discipline tests depend on that.
        trBase().execute(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, VAL) "
                                        "VALUES (NEXT VALUE FOR FX_ID_GEN, 30, 'ru', :V)"),
                         {{"V", val}});
    }
};

// A window whose tree has a focused node on the given path.
struct PathWindow : browsertest::IdleObjectWindow
{
    ITaskDataModule* module = nullptr;
    // An empty optional means that no node has the focus, which is different from a path that
    // leads to one.
    std::optional<QList<TTreeNodeInfo>> path;
    ITaskDataModule* DataModule() const override { return module; }
    std::optional<QList<TTreeNodeInfo>> FocusedNodePath() const override { return path; }
};

} // namespace

TEST_F(ChildDMTest, ConstructionLoadsTheLevelsListsAndTheRootCaption)
{
    f.school.clearCalls();
    auto dm = module();
    // The expected types are read from the rule table in SEQ order, so the comparison covers the
    // order as well as the content.
    const auto rules = f.school.rows(QStringLiteral("SELECT TYPE_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 ORDER BY SEQ"));
    ASSERT_EQ(dm->LevelTypes.GetCount(), rules.size());
    for (int i = 0; i < rules.size(); ++i)
        EXPECT_EQ(dm->LevelTypes.GetItem(i)->GetValue(QStringLiteral("TYPE_ID")).toLongLong(), rules[i][0].toInt64());

    // Reports are looked up by id, so the checks do not depend on their position in the list.
    const auto report = [&](int id) {
        return dm->Reports.GetItem(dm->Reports.IndexOfValue(QStringLiteral("REPORT_ID"), id));
    };
    EXPECT_EQ(report(1)->GetValue(QStringLiteral("TEMPL_NAME")).toString(), "Список класса");
    EXPECT_EQ(report(1)->GetValue(QStringLiteral("TEMPL_EXT")).toString(), "dot");
    EXPECT_FALSE(report(12)->HasKey(QStringLiteral("TEMPL_NAME"))); // no template row
    // One template request per report, including report 12, which gets no answer.
    EXPECT_EQ(f.school.calls(QStringLiteral("TEMPLATE_GET")).size(), dm->Reports.GetCount());

    ASSERT_GT(dm->Bars.GetCount(), 0);
    EXPECT_EQ(dm->Bars.GetItem(0)->GetValue(QStringLiteral("ICON16")).toInt(), 0);
    EXPECT_EQ(dm->Bars.GetItem(0)->GetValue(QStringLiteral("ICON32")).toInt(), 1);

    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_CAPTION_GET")).size(), 1);
    EXPECT_EQ(dm->RootCaption, f.school.value(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(:ID)"),
                                              {{"ID", kSchool}}).toString());
    EXPECT_FALSE(dm->RootCaption.isEmpty());
    const auto levelCall = f.school.calls(QStringLiteral("LEVEL_TYPES_LIST")).at(0);
    EXPECT_EQ(levelCall.arg(QStringLiteral("LEVEL_ID")).toInt(), kBrowserLevel);
    EXPECT_EQ(levelCall.arg(QStringLiteral("USER_ID")).toInt64(), kAdminUser);
    EXPECT_EQ(f.school.calls(QStringLiteral("LEVEL_BARS_LIST")).at(0).arg(QStringLiteral("LANG_CODE")).toString(), "ru");
    // Construction must end the transaction it read in, or the next user of the shared connector
    // would find it already running.
    EXPECT_FALSE(trBase().isActive());

    auto noRoot = module(VarNull());
    EXPECT_EQ(noRoot->RootCaption, "");
}

TEST_F(ChildDMTest, AFailingLoadLeavesNoModule)
{
    // Each load step is made to fail in turn. The constructor must throw and leave neither of the
    // two transactions open, whichever step it had reached.
    for (const char* proc : {"LEVEL_TYPES_LIST", "REPORTS_LEVEL_LIST", "TEMPLATE_GET", "LEVEL_BARS_LIST"}) {
        f.school.setBehaviour(QString::fromLatin1(proc), QStringLiteral("raise"), QStringLiteral("отказ"));
        EXPECT_THROW(module(), std::exception) << proc;
        EXPECT_FALSE(trBase().isActive()) << proc;
        EXPECT_FALSE(f.host->Connector().trBin.isActive()) << proc;
        // Without this, the next round could fail on the earlier procedure instead of its own.
        f.school.clearBehaviours();
    }
}

TEST_F(ChildDMTest, TheFiveDisciplines)
{
    TChildDM dm;
    // Leaves an entry in the call log with the id of the transaction it ran in. Comparing two such
    // ids tells whether two pieces of work shared a transaction.
    const auto logged = [&] {
        auto q = dm.NewQuery(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(:OBJ_ID)"));
        q->setParam(QStringLiteral("OBJ_ID"), kSchool);
        q->execute();
        q->next(); // a selectable procedure runs when its rows are fetched
        q->close();
    };
    // Returns -1 when nothing was logged, so that an empty log does not break the lookup.
    const auto lastTransaction = [&] {
        const auto calls = f.school.calls(QStringLiteral("OBJECT_CAPTION_GET"));
        return calls.isEmpty() ? qint64(-1) : calls.last().transactionId;
    };

    // A plain read leaves trBase running; a later write commits in it.
    RunInDiscipline(trBase(), TDiscipline::PlainRead, logged);
    EXPECT_TRUE(trBase().isActive());
    // Kept to show that the write below joins the transaction the read left running: both ids must
    // be equal, and the write's commit ends it.
    const qint64 readIn = lastTransaction();
    RunInDiscipline(trBase(), TDiscipline::Write, [&] {
        logged();
        insertListValue(QStringLiteral("w1"));
    });
    EXPECT_EQ(lastTransaction(), readIn);
    EXPECT_FALSE(trBase().isActive());
    EXPECT_EQ(listvalRows(QStringLiteral("w1")), 1);

    RunInDiscipline(trBase(), TDiscipline::ReadAndCommit, logged);
    EXPECT_FALSE(trBase().isActive());

    // Pending work is committed first, or thrown away first.
    trBase().start();
    insertListValue(QStringLiteral("pending1"));
    logged();
    // The id of the transaction that holds the pending row. WriteAfterCommit has to end that one
    // before its own work, so the next logged id must differ while the row survives.
    const qint64 pending = lastTransaction();
    RunInDiscipline(trBase(), TDiscipline::WriteAfterCommit, logged);
    EXPECT_NE(lastTransaction(), pending);
    EXPECT_EQ(listvalRows(QStringLiteral("pending1")), 1);

    trBase().start();
    insertListValue(QStringLiteral("pending2"));
    // The same situation with the opposite outcome: the pending row is dropped, and only the row
    // written inside the discipline is kept.
    RunInDiscipline(trBase(), TDiscipline::WriteAfterRollback, [&] { insertListValue(QStringLiteral("w2")); });
    EXPECT_EQ(listvalRows(QStringLiteral("pending2")), 0);
    EXPECT_EQ(listvalRows(QStringLiteral("w2")), 1);

    // A failed write leaves nothing.
    EXPECT_THROW(RunInDiscipline(trBase(), TDiscipline::Write,
                                 [&] {
                                     // The insert goes through before the throw, so there really
                                     // is a row to undo. The exception must still reach the
                                     // caller.
                                     insertListValue(QStringLiteral("w3"));
                                     throw os::Exception(QStringLiteral("сбой"));
                                 }),
                 os::Exception);
    EXPECT_FALSE(trBase().isActive());
    EXPECT_EQ(listvalRows(QStringLiteral("w3")), 0);
}

TEST_F(ChildDMTest, Nativeness)
{
    TChildDM dm;
    f.school.clearCalls();
    // Null, a string and a short are all answered with true and without asking the database, even
    // though the string holds a number beyond 32 bits: the type decides, not the value.
    EXPECT_TRUE(dm.IsNativeObject(VarNull()));
    EXPECT_TRUE(dm.IsNativeObject(QStringLiteral("4294967301")));
    EXPECT_TRUE(dm.IsNativeObject(QVariant::fromValue<short>(5)));
    EXPECT_TRUE(f.school.calls(QStringLiteral("IS_NATIVE_ID")).isEmpty());

    EXPECT_TRUE(dm.IsNativeObject(qlonglong(kSchool)));
    EXPECT_FALSE(dm.IsNativeObject(qlonglong(kSchool2)));
    // A plain int is looked up just like a qlonglong, which makes three logged calls here: two for
    // the schools and one for 999.
    EXPECT_FALSE(dm.IsNativeObject(999));
    EXPECT_EQ(f.school.calls(QStringLiteral("IS_NATIVE_ID")).size(), 3);
    EXPECT_FALSE(trBase().isActive());

    // Inside the caller's transaction nothing is committed half-way.
    trBase().start();
    insertListValue(QStringLiteral("caller's row"));
    // With true as second argument the question is asked inside the caller's transaction and
    // leaves it open. A commit in between would have made the row permanent, and the count after
    // the rollback would be 1.
    EXPECT_TRUE(dm.IsNativeObject(qlonglong(kSchool), true));
    EXPECT_TRUE(trBase().isActive());
    trBase().rollback();
    EXPECT_EQ(listvalRows(QStringLiteral("caller's row")), 0);
}

TEST_F(ChildDMTest, KeptWindows)
{
    {
        // Before any dialogs are registered the getter throws. The inner scope ends this module
        // before the recorder below comes into being.
        TChildDM dm;
        EXPECT_THROW(dm.GetFilteredListForm(), EDialogNotAvailable);
    }
    browsertest::RecordingDialogs dialogs;
    auto dm = std::make_unique<TChildDM>();
    QObject* list = dm->GetFilteredListForm();
    EXPECT_EQ(dm->GetFilteredListForm(), list);
    // Every getter is called twice and must give the same pointer: a window is made on the first
    // request and then reused.
    for (QObject* (TChildDM::*getter)() : {&TChildDM::GetByNameSearchForm, &TChildDM::GetMovementJournalForm,
                                            &TChildDM::GetMovementVerifyForm, &TChildDM::GetFilterFieldsForm,
                                            &TChildDM::GetSearchFieldsForm, &TChildDM::GetSearchDataForm,
                                            &TChildDM::GetFilterForm})
        EXPECT_EQ((dm.get()->*getter)(), (dm.get()->*getter)());

    TAssociativeArray first, second;
    first.SetValue(QStringLiteral("SQLTXT"), QStringLiteral("SELECT * FROM VERIFY_PUPIL(:OBJ_ID)"));
    second.SetValue(QStringLiteral("SQLTXT"), QStringLiteral("SELECT * FROM VERIFY_CLASS(:OBJ_ID)"));
    // The second verifier gets the same window but replaces its record, so the count is 2 and the
    // SQL text is that of the later call.
    auto* verify = static_cast<browsertest::RecordedWindow*>(dm->GetVerifyForm(first));
    EXPECT_EQ(dm->GetVerifyForm(second), verify);
    EXPECT_EQ(verify->VerifierCalls, 2);
    EXPECT_EQ(verify->Verifier.GetValue(QStringLiteral("SQLTXT")).toString(), "SELECT * FROM VERIFY_CLASS(:OBJ_ID)");
    // The two verifier kinds live side by side.
    EXPECT_NE(dm->GetMovementVerifyForm(), static_cast<QObject*>(verify));
    EXPECT_EQ(static_cast<browsertest::RecordedWindow*>(dm->GetMovementVerifyForm())->Kind, "TMovement_VerifyForm");

    // The nine are the filtered list, the seven from the loop and the verify window; repeated
    // requests added none.
    EXPECT_EQ(dialogs.Created.size(), 9);
    EXPECT_TRUE(dialogs.Destroyed().isEmpty());
    // The windows belong to the module: none was destroyed before this, and all nine go with it.
    dm.reset();
    EXPECT_EQ(dialogs.Destroyed().size(), 9);
}

TEST_F(ChildDMTest, FilterFormPath)
{
    browsertest::RecordingDialogs dialogs;
    TAssociativeArray a, b;
    // Builds a new module for each path, because a kept window from an earlier case would
    // otherwise be reused. The path is returned as a copy, since the window does not outlive the
    // module.
    const auto pathOf = [&](const std::optional<QList<TTreeNodeInfo>>& path) {
        TChildDM dm;
        dm.FocusedCaption = QStringLiteral("Фокус");
        PathWindow w;
        w.module = &dm;
        w.path = path;
        // The window must already point to this module, as a window whose module is another one is
        // not accepted.
        dm.SetOwnerForm(&w);
        EXPECT_EQ(dm.OwnerForm, &w);
        return static_cast<browsertest::RecordedWindow*>(dm.GetFilterForm())->Path;
    };
    // Without a focused node the path falls back to FocusedCaption.
    EXPECT_EQ(pathOf(std::nullopt), "Фокус");
    EXPECT_EQ(pathOf(QList<TTreeNodeInfo>{{QStringLiteral("Школа"), &a}}), "Школа");
    // The last entry has no record either, yet it stays, because it is the focused node itself;
    // only ancestors are dropped for lacking one.
    EXPECT_EQ(pathOf(QList<TTreeNodeInfo>{{QStringLiteral("Школа"), &a},
                                          {QStringLiteral("5А"), &b},
                                          {QStringLiteral("Иванов"), nullptr}}),
              "Школа > 5А > Иванов");
    // Ancestors without a record (group nodes) are left out.
    EXPECT_EQ(pathOf(QList<TTreeNodeInfo>{{QStringLiteral("Школа"), &a},
                                          {QStringLiteral("Учащиеся"), nullptr},
                                          {QStringLiteral("Иванов"), &b}}),
              "Школа > Иванов");

    // A window of another module is not taken.
    TChildDM dm, other;
    PathWindow w;
    w.module = &other;
    dm.SetOwnerForm(&w);
    EXPECT_EQ(dm.OwnerForm, nullptr);
}

TEST_F(ChildDMTest, ListValues)
{
    TChildDM dm;
    // The module's own UserID and the connector's current user are made different to show which
    // one is sent: it is the connector's, and a change after construction still counts.
    dm.UserID = qlonglong(kOtherUser);
    f.host->Connector().CurrentUser.SetValue(QStringLiteral("USER_ID"), qlonglong(kSeedUser));
    // Both start with a leftover text, so the checks prove that they are really written.
    QString valLong = QStringLiteral("old"), val = QStringLiteral("old");
    f.school.clearCalls();
    dm.GetListValue(30, qlonglong(kFemale), valLong, val);
    EXPECT_EQ(val, "Женский");
    EXPECT_EQ(valLong, "Женский пол");
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_LISTVALS_LIST")).at(0).arg(QStringLiteral("USER_ID")).toInt64(),
              kSeedUser);
    // The id exists but not in list 30. The results must become empty and not keep the texts of
    // the previous call.
    dm.GetListValue(30, qlonglong(kSecondarySchool), valLong, val); // a value of another list
    EXPECT_EQ(val, "");
    EXPECT_EQ(valLong, "");

    TAssociativeArrayList list;
    dm.GetListValues(30, list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0)->GetValue(QStringLiteral("VAL")).toString(), "Мужской");
    // The list still holds the two items from the call before, so an exact count shows that the
    // contents are replaced and not added to.
    dm.GetListValuesForEdit(6, list);
    EXPECT_EQ(list.GetCount(), f.school.value(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE LIST_ID = 6")).toInt());

    // A new value: no nativeness question; SORT_ORDER without TAG sends TAG as Null.
    TAssociativeArray added;
    added.SetValue(QStringLiteral("LIST_ID"), 30);
    added.SetValue(QStringLiteral("VAL"), QStringLiteral("Не указан"));
    added.SetValue(QStringLiteral("SORT_ORDER"), 3);
    // A key that the procedure has no parameter for must be ignored and not make the call fail.
    added.SetValue(QStringLiteral("NOT_A_PARAMETER"), 1);
    f.school.clearCalls();
    dm.AddListValue(added);
    EXPECT_TRUE(f.school.calls(QStringLiteral("IS_NATIVE_ID")).isEmpty());
    auto calls = f.school.calls(QStringLiteral("LISTVAL_ADD"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].arg(QStringLiteral("TAG")).isNull());
    EXPECT_TRUE(calls[0].arg(QStringLiteral("LISTVAL_ID")).isNull());
    EXPECT_EQ(calls[0].arg(QStringLiteral("SORT_ORDER")).toInt(), 3);
    EXPECT_EQ(calls[0].arg(QStringLiteral("LANG_CODE")).toString(), "ru");
    EXPECT_EQ(listvalRows(QStringLiteral("Не указан")), 1);
    EXPECT_FALSE(trBase().isActive());

    // A LANG_CODE key replaces the setting.
    added.SetValue(QStringLiteral("LANG_CODE"), QStringLiteral("en"));
    // A LISTVAL_ID that is present but Null still means a new value, so again no nativeness
    // question is asked.
    added.SetValue(QStringLiteral("LISTVAL_ID"), VarNull());
    f.school.clearCalls();
    dm.AddListValue(added);
    EXPECT_EQ(f.school.calls(QStringLiteral("LISTVAL_ADD")).at(0).arg(QStringLiteral("LANG_CODE")).toString(), "en");
    EXPECT_TRUE(f.school.calls(QStringLiteral("IS_NATIVE_ID")).isEmpty());

    // Changing a value of another database is refused before anything runs.
    f.school.exec(QStringLiteral("UPDATE LISTVALS SET IS_REPL = 1 WHERE LISTVAL_ID = :ID"), {{"ID", kFemale}});
    TAssociativeArray foreign;
    foreign.SetValue(QStringLiteral("LISTVAL_ID"), qlonglong(kFemale));
    foreign.SetValue(QStringLiteral("VAL"), QStringLiteral("Ж"));
    // Cleared after the setup, so the empty LISTVAL_ADD log at the end proves that the refusal
    // came before the procedure was called.
    f.school.clearCalls();
    try {
        dm.AddListValue(foreign);
        ADD_FAILURE() << "a foreign value was changed";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), GetResourceText(QStringLiteral("RES#NOTNATIVEDBID")));
    }
    EXPECT_TRUE(f.school.calls(QStringLiteral("LISTVAL_ADD")).isEmpty());
}

TEST_F(ChildDMTest, BlobsAndFiles)
{
    TChildDM dm;
    // 5242880 bytes, mostly zeros with a random byte at every seventh place. Any handling that
    // stopped at a zero byte or at a size limit would show in the comparison.
    QByteArray big(5 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); i += 7)
        big[i] = char(QRandomGenerator::global()->bounded(256));
    dm.SaveBlob(qlonglong(77), QByteArray("first"));
    dm.SaveBlob(qlonglong(77), big); // replaces
    EXPECT_FALSE(f.host->Connector().trBlob.isActive());
    // Loading appends to the buffer: the 6 bytes of "prefix" stay in front, and the blob begins at
    // offset 6.
    QByteArray got("prefix");
    ASSERT_TRUE(dm.LoadBlob(qlonglong(77), got));
    EXPECT_EQ(got.size(), big.size() + 6);
    EXPECT_TRUE(got.mid(6) == big);
    // A missing blob is reported by the return value alone, and the buffer keeps what it had.
    QByteArray none("kept");
    EXPECT_FALSE(dm.LoadBlob(qlonglong(78), none));
    EXPECT_EQ(none, "kept");

    dm.SaveBlob(qlonglong(5), QByteArray("document"));
    testsupport::RecordingShell shell;
    // The folder does not exist yet. The refused names below must not create Files, while the
    // first accepted one has to make the whole path.
    f.host->Connector().DataFolder = f.school.dir() + QStringLiteral("/data/deeper");
    const QString files = f.host->Connector().DataFolder + QStringLiteral("/Files");
    TAssociativeArray record;
    record.SetValue(QStringLiteral("BLOB_ID"), qlonglong(5));
    record.SetValue(QStringLiteral("VAL"), QString());
    EXPECT_FALSE(dm.OpenFileParam(record));
    EXPECT_FALSE(QDir(files).exists());
    // Neither value leaves a usable file name once its folder part is taken off, so both are
    // refused before the shell is called.
    for (const QString& name : {QStringLiteral("."), QStringLiteral("dir/..")}) {
        record.SetValue(QStringLiteral("VAL"), name);
        EXPECT_FALSE(dm.OpenFileParam(record)) << name.toStdString();
    }
    EXPECT_TRUE(shell.calls().isEmpty());

    // Each pair gives VAL and the name expected on disk. Only the part after the last separator
    // counts, with slash and backslash treated alike, so "../x.doc" ends up as x.doc inside Files.
    const QList<std::pair<QString, QString>> names{{QStringLiteral("../x.doc"), QStringLiteral("x.doc")},
                                                   {QStringLiteral("..\\x.doc"), QStringLiteral("x.doc")},
                                                   {QStringLiteral("/etc/x.doc"), QStringLiteral("x.doc")},
                                                   {QStringLiteral("a/b.doc"), QStringLiteral("b.doc")},
                                                   {QStringLiteral("План.doc"), QStringLiteral("План.doc")}};
    for (const auto& [val, stored] : names) {
        record.SetValue(QStringLiteral("VAL"), val);
        EXPECT_TRUE(dm.OpenFileParam(record)) << val.toStdString();
        const QString expected = QDir(files).filePath(stored);
        EXPECT_EQ(shell.calls().last().target, expected);
        QFile written(expected);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "document");
    }
    // These two places are where "/etc/x.doc" and "../x.doc" would have landed if VAL had been
    // used as a path.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/x.doc")));
    EXPECT_FALSE(QFile::exists(f.host->Connector().DataFolder + QStringLiteral("/x.doc")));
    // Five values give three files, since three of them come down to x.doc and overwrite each
    // other.
    EXPECT_EQ(QDir(files).entryList(QDir::Files).size(), 3);

    // A BLOB_ID without a row still gives the shell an empty file.
    record.SetValue(QStringLiteral("BLOB_ID"), qlonglong(999));
    record.SetValue(QStringLiteral("VAL"), QStringLiteral("пусто.txt"));
    // The module hands on the shell's answer, so the result is false although the file step went
    // through.
    shell.setResult(false);
    EXPECT_FALSE(dm.OpenFileParam(record));
    EXPECT_EQ(QFileInfo(QDir(files).filePath(QStringLiteral("пусто.txt"))).size(), 0);

    // A full disk (the file's place is /dev/full): a small content fails at
    // the flush, a large one at the write, both in the suite's words; what
    // was written goes, and the desktop is asked to open nothing.
    const QString full = QDir(files).filePath(QStringLiteral("полный.txt"));
    record.SetValue(QStringLiteral("VAL"), QStringLiteral("полный.txt"));
    // The calls so far are remembered, so that the failures below can be shown to add none.
    const auto opened = shell.calls().size();
    // Blob 5 holds the 8 bytes of "document", which fit into a write buffer; blob 77 holds the 5
    // MiB from above.
    for (const qlonglong blob : {5LL, 77LL}) {
        SCOPED_TRACE(blob);
        // The link is made again in each round because the failed call removes it. One left behind
        // would make this assertion fail in the second round.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
        record.SetValue(QStringLiteral("BLOB_ID"), blob);
        try {
            dm.OpenFileParam(record);
            ADD_FAILURE() << "written to a full disk: " << blob;
        } catch (const os::Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось записать файл ")
                                               + QDir(files).filePath(QStringLiteral("полный.txt")) + u':'))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("ошибка записи"))
                        || e.message().contains(QStringLiteral("нет места на диске")))
                << e.message().toStdString();
        }
        // exists() follows a link to its target, so the link itself is asked for separately.
        EXPECT_FALSE(QFileInfo::exists(full) || QFileInfo(full).isSymLink());
        EXPECT_EQ(shell.calls().size(), opened);
    }

    // A cut copy that cannot go either is named in the error: a file of
    // /proc takes no document and refuses its removal, to root as well.
    f.host->Connector().DataFolder = f.school.dir() + QStringLiteral("/proc-data");
    // The data folder has to exist before the link can be placed in it. With Files leading to
    // /proc/self, the module's target turns out to be a kernel file.
    ASSERT_TRUE(QDir().mkpath(f.host->Connector().DataFolder));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self"), f.host->Connector().DataFolder + QStringLiteral("/Files")));
    record.SetValue(QStringLiteral("BLOB_ID"), qlonglong(5));
    // The kernel takes only a number here, so the text "document" is rejected.
    record.SetValue(QStringLiteral("VAL"), QStringLiteral("oom_score_adj"));
    const QString stays = f.host->Connector().DataFolder + QStringLiteral("/Files/oom_score_adj");
    try {
        dm.OpenFileParam(record);
        ADD_FAILURE() << "a cut copy was opened";
    } catch (const os::Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось записать файл ") + stays + u':'))
            << e.message().toStdString();
        // The message has two parts: first the failed write, then on a new line the incomplete
        // file that could not be removed, with its path, so the user can find it.
        EXPECT_TRUE(e.message().contains(QStringLiteral("\nНеполный файл ") + stays
                                         + QStringLiteral(" удалить не удалось: ")))
            << e.message().toStdString();
    }
    // The count is still the one from before the full-disk cases: no failed write led to an open
    // request.
    EXPECT_EQ(shell.calls().size(), opened);
}
