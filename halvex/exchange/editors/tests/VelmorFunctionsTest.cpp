// The parameters' client functions with the shell double, the recording
// factory's seniority window and the real text editor.

#include "EditorTestSupport.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "halvex/exchange/editors/EditListFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/editors/VelmorFunctions.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmor;
using editortest::Record;

namespace {

// Stands in for the object window that owns the data module. Form returns a real widget, so an
// editor has something to be owned by, and RefreshCurrentTab only counts, so a test can tell
// whether the tab was rebuilt and how often.
struct CountingWindow : browsertest::IdleObjectWindow
{
    QWidget form;
    int refreshes = 0;
    QWidget* Form() override { return &form; }
    void RefreshCurrentTab() override { ++refreshes; }
};

// GoogleTest builds a new fixture for each test, so the recorded dialogs, shell calls and refresh
// count start empty every time and the tests can compare absolute counts.
struct VelmorFunctionsTest : ::testing::Test
{
    editortest::EditorResources resources;
    browsertest::RecordingDialogs dialogs;
    testsupport::RecordingShell shell;
    CountingWindow window;
    TChildDM dm;
    TVelmorFunctionRegistry registry;

    VelmorFunctionsTest()
    {
        // The same form is given to the module through its owner window and to the recording
        // dialogs, whose log the seniority test searches for owner=window.
        dm.OwnerForm = &window;
        dialogs.Window = &window.form;
        RegisterVelmorFunctions(registry);
    }
};

// A null result means that no client function ran. The test walks through the records that must
// give one.
TEST_F(VelmorFunctionsTest, TheRegistryRunsTheFunctionOfDoFunc)
{
    // The order of registration is fixed here as well, since the entries are read by index.
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry.Entry(0).Name, QStringLiteral("ExecuteMailAgent"));
    EXPECT_EQ(registry.Entry(1).Name, QStringLiteral("ExecuteEmployeeSeiorityEdit"));
    EXPECT_EQ(registry.ExecuteVelmorFunction(nullptr, dm), nullptr);

    struct Case
    {
        const char* what;
        QVariant kind;
        QVariant doFunc;
    };
    // Kind 17 is refused even with DO_FUNC 1, which opens mail for kind 8. The other rows keep
    // kind 8 and vary DO_FUNC instead: zero, negative, Null and a text that is no number.
    const Case cases[] = {
        {"kind 17", 17, 1}, {"DO_FUNC 0", 8, 0}, {"DO_FUNC -1", 8, -1}, {"DO_FUNC Null", 8, VarNull()},
        {"DO_FUNC text", 8, QStringLiteral("два")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Record({{"PARAM_TYPE", c.kind}, {"DO_FUNC", c.doFunc}, {"VAL", QStringLiteral("a@b.ru")}});
        EXPECT_EQ(registry.ExecuteVelmorFunction(r.get(), dm), nullptr);
    }
    auto none = Record({{"PARAM_TYPE", 8}, {"VAL", QStringLiteral("a@b.ru")}});
    EXPECT_EQ(registry.ExecuteVelmorFunction(none.get(), dm), nullptr);

    // A number no function answers to runs nothing and raises nothing: the
    // value is then edited as its kind says.
    for (const int kind : {8, 19}) {
        auto unknown = Record({{"PARAM_TYPE", kind}, {"DO_FUNC", 7}, {"VAL", QStringLiteral("a@b.ru")}});
        EXPECT_EQ(registry.ExecuteVelmorFunction(unknown.get(), dm), nullptr) << kind;
    }
    // Checked once after all the records: a null result alone would not show that nothing was
    // opened on the way.
    EXPECT_TRUE(shell.calls().isEmpty());
    EXPECT_TRUE(dialogs.Created.isEmpty());
}

// A length of service shown as years, months and days ("Педагогический
// стаж" has DO_FUNC 3) reported an unregistered function; whichever of
// the display numbers it has, it opens the seniority editor.
TEST_F(VelmorFunctionsTest, ALengthOfServiceOpensTheSeniorityEditorWhateverItsDisplay)
{
    for (const int doFunc : {2, 3, 4}) {
        // The recorded windows add up over the passes, one for each, so DO_FUNC 2, 3 and 4 must
        // find 1, 2 and 3 of them, which is doFunc - 1.
        SCOPED_TRACE(doFunc);
        dialogs.ScriptResult(QStringLiteral("TEmployeeSeniorityForm"), 2);
        auto r = Record({{"PARAM_TYPE", 19}, {"DO_FUNC", doFunc}, {"VAL", QStringLiteral("17 л. 5 д.")}});
        const auto result = registry.ExecuteVelmorFunction(r.get(), dm);
        ASSERT_NE(result, nullptr);
        // The length of service is edited in its own window, so the caller must not open the
        // ordinary value editor after it.
        EXPECT_FALSE(ClientFunctionAllowsEditor(result.get()));
        EXPECT_EQ(dialogs.Created.size(), doFunc - 1);
        EXPECT_EQ(dialogs.Destroyed().last(), QStringLiteral("TEmployeeSeniorityForm"));
    }
    // Another kind with DO_FUNC 3 is no length of service: nothing runs.
    auto text = Record({{"PARAM_TYPE", 8}, {"DO_FUNC", 3}, {"VAL", QStringLiteral("x")}});
    // The count of windows stays at the 3 of the loop, which shows that DO_FUNC 3 opens the editor
    // only together with the right kind.
    EXPECT_EQ(registry.ExecuteVelmorFunction(text.get(), dm), nullptr);
    EXPECT_EQ(dialogs.Created.size(), 3);
    EXPECT_TRUE(shell.calls().isEmpty());
}

TEST_F(VelmorFunctionsTest, AnAddressGoesToTheShellAsOneMailtoUrl)
{
    struct Case
    {
        QString val;
        QString url;
    };
    // Blanks around the address are cut off, and within it everything that has a meaning in a URL
    // is percent-encoded while @ stays. In the third row ?, =, & and the blank become %3F, %3D,
    // %26 and %20, so the whole value remains the recipient and adds no cc or body field.
    const Case cases[] = {
        {"school12@example.ru", "mailto:school12@example.ru"},
        {"  director@example.ru ", "mailto:director@example.ru"},
        {"a@b.ru?cc=c@d.ru&body=x y", "mailto:a@b.ru%3Fcc%3Dc@d.ru%26body%3Dx%20y"},
        {"\"x\" & calc.exe", "mailto:%22x%22%20%26%20calc.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.val.toStdString());
        auto r = Record({{"PARAM_TYPE", 8}, {"DO_FUNC", 1}, {"VAL", c.val}});
        const auto result = registry.ExecuteVelmorFunction(r.get(), dm);
        ASSERT_NE(result, nullptr);
        // RC 2 comes back when the function has done its work and left no value to store; an
        // address typed by the user gives RC 1 instead.
        EXPECT_EQ(result->GetValue(QStringLiteral("RC")).toInt(), 2);
        EXPECT_FALSE(ClientFunctionAllowsEditor(result.get()));
        // An assertion rather than an expectation, because last() must not be called on an empty
        // list.
        ASSERT_FALSE(shell.calls().isEmpty());
        EXPECT_EQ(shell.calls().last().kind, testsupport::RecordingShell::Kind::Url);
        EXPECT_EQ(shell.calls().last().target, c.url);
    }
    EXPECT_EQ(shell.calls().size(), 4);

    // A record without VAL does nothing.
    auto noVal = Record({{"PARAM_TYPE", 8}, {"DO_FUNC", 1}});
    // The function still answers with a result and RC 2 here, unlike the unknown numbers, which
    // give null. The shell keeps the four calls of the loop.
    EXPECT_EQ(registry.ExecuteVelmorFunction(noVal.get(), dm)->GetValue(QStringLiteral("RC")).toInt(), 2);
    EXPECT_EQ(shell.calls().size(), 4);
}

// No mail program takes the address: an error box says so in Russian.
TEST_F(VelmorFunctionsTest, AnAddressWithoutAMailProgramIsSaidInAnErrorBox)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Письмо на адрес «school12@example.ru» не открыто: на компьютере нет "
                                         "почтовой программы."));
    // The shell double now reports failure for the URL it is given, which is what leads to the
    // message scripted above.
    shell.setResult(false);
    auto r = Record({{"PARAM_TYPE", 8}, {"DO_FUNC", 1}, {"VAL", QStringLiteral("school12@example.ru")}});
    EXPECT_EQ(registry.ExecuteVelmorFunction(r.get(), dm)->GetValue(QStringLiteral("RC")).toInt(), 2);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
    // The address is tried once; the failure is not followed by a second attempt.
    EXPECT_EQ(shell.calls().size(), 1);
}

// With DO_FUNC 1 and an empty VAL there is nothing to send to, so the function opens the text
// editor on the record. The test follows the record's kind through this: 7 before, 8 while the
// editor is shown, 7 again afterwards.
TEST_F(VelmorFunctionsTest, AnEmptyAddressIsAskedForInTheTextEditor)
{
    auto r = Record({{"PARAM_TYPE", 7}, {"DO_FUNC", 1}, {"VAL", QString()},
                     {"PARAM_CAPTION", QStringLiteral("Электронная почта")}});
    QString caption, editor;
    QVariant kindWhileShown;
    // The handler has to be in place before the function is called, because the call returns only
    // after the modal editor has closed. What it sees is copied to locals and checked afterwards.
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        caption = modal->findChild<QLabel*>(QStringLiteral("lblCaption"))->text();
        kindWhileShown = r->GetValue(QStringLiteral("PARAM_TYPE"));
        auto* edit = modal->findChild<PopupEdit*>(QStringLiteral("edListVal"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral(" new@example.ru "));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    const auto result = registry.ExecuteVelmorFunction(r.get(), dm);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditListForm"));
    EXPECT_EQ(caption, QStringLiteral("Электронная почта (строка):"));
    EXPECT_EQ(kindWhileShown.toInt(), 8);
    // The address typed and confirmed is the value the caller stores.
    EXPECT_EQ(result->GetValue(QStringLiteral("RC")).toInt(), 1);
    // Both answers matter to the caller: no further editor is to be opened, yet the record now
    // holds an edited value.
    EXPECT_FALSE(ClientFunctionAllowsEditor(result.get()));
    EXPECT_TRUE(ClientFunctionEditedValue(result.get()));
    // The blanks typed around the address are gone from the stored value.
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("new@example.ru"));
    EXPECT_EQ(r->GetValue(QStringLiteral("PARAM_TYPE")).toInt(), 7);
    // Typing an address only fills the value; no mail is opened for it in the same call.
    EXPECT_TRUE(shell.calls().isEmpty());

    // Cancel, and OK on blanks, leave nothing to store.
    for (const char* button : {"btnCancel", "btnOk"}) {
        // The same three blanks are typed in both passes. OK trims them to nothing and so ends
        // like Cancel: RC 2, no edited value, and no DELETE_ME key in the record.
        SCOPED_TRACE(button);
        auto empty = Record({{"PARAM_TYPE", 8}, {"DO_FUNC", 1}, {"VAL", VarNull()}});
        onNextModal([&](QWidget* modal) {
            QTest::keyClicks(modal->findChild<PopupEdit*>(QStringLiteral("edListVal")), QStringLiteral("   "));
            QTest::mouseClick(modal->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
        const auto none = registry.ExecuteVelmorFunction(empty.get(), dm);
        EXPECT_EQ(none->GetValue(QStringLiteral("RC")).toInt(), 2);
        EXPECT_FALSE(ClientFunctionEditedValue(none.get()));
        EXPECT_FALSE(empty->HasKey(QStringLiteral("DELETE_ME")));
        EXPECT_TRUE(VarIsNullOrEmpty(empty->GetValue(QStringLiteral("VAL"))));
    }

    // The editor fails to open: the kind is put back all the same.
    auto failing = Record({{"PARAM_TYPE", 13}, {"DO_FUNC", 1}, {"VAL", VarNull()}});
    // An empty resource list makes the editor throw while it opens. The hook hands out a pointer
    // to this local, so the list must live until the hook is replaced.
    const TResourceList none;
    SetResourceListHook([&none] { return &none; });
    EXPECT_ANY_THROW(registry.ExecuteVelmorFunction(failing.get(), dm));
    // The fixture's list is put back before the local one goes out of scope. The expectation above
    // does not leave the test when it fails, so this line is reached either way.
    SetResourceListHook([this] { return &resources.connector.StrRes.GetResourceList(); });
    EXPECT_EQ(failing->GetValue(QStringLiteral("PARAM_TYPE")).toInt(), 13);
}

// Where the caller stores the value (the lists and the object window), the
// address is stored before the editor closes: a store that fails keeps the
// editor open with the typed address, and the next OK stores it once.
TEST_F(VelmorFunctionsTest, AnAddressTheStoreRefusedStaysInTheOpenEditor)
{
    auto r = Record({{"PARAM_TYPE", 7}, {"DO_FUNC", 1}, {"VAL", QString()}});
    QList<std::pair<QString, int>> stores;
    // One outcome for each expected store, taken from the front: the first OK fails and the second
    // succeeds. A third store would find the list empty.
    QList<TParamCommit> outcomes{TParamCommit::Failed, TParamCommit::Stored};
    // The callback notes the value and the kind at the moment of storing, since the record may
    // look different once the call has returned.
    dm.ValueStore = [&](TAssociativeArray& record) {
        stores.append({record.GetValue(QStringLiteral("VAL")).toString(),
                       record.GetValue(QStringLiteral("PARAM_TYPE")).toInt()});
        return outcomes.takeFirst();
    };
    bool keptOpen = false;
    QString kept;
    onNextModal([&](QWidget* modal) {
        auto* edit = modal->findChild<PopupEdit*>(QStringLiteral("edListVal"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("new@example.ru "));
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("btnOk"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // Whether the editor survived the first OK is read before the second click, which is made
        // only if it is still open.
        keptOpen = modal->isVisible();
        kept = edit->text();
        if (keptOpen)
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    const auto result = registry.ExecuteVelmorFunction(r.get(), dm);
    // The callback refers to locals of this test while dm belongs to the fixture and outlives
    // them, so it is removed here.
    dm.ValueStore = {};
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(kept, QStringLiteral("new@example.ru "));
    // The store gets the trimmed address, although the editor still shows the trailing blank, and
    // the record's own kind 7 rather than the 8 used for showing the text editor.
    const QList<std::pair<QString, int>> expected{{QStringLiteral("new@example.ru"), 7},
                                                  {QStringLiteral("new@example.ru"), 7}};
    EXPECT_EQ(stores, expected);
    EXPECT_EQ(result->GetValue(QStringLiteral("STORED")).toInt(), 1);
    EXPECT_TRUE(ClientFunctionEditedValue(result.get()));
    EXPECT_EQ(r->GetValue(QStringLiteral("PARAM_TYPE")).toInt(), 7);
}

// The scripted answer 1 is OK and 2 is Cancel. RC is 2 for both, so only the refresh count tells
// them apart.
TEST_F(VelmorFunctionsTest, TheSeniorityEditorRebuildsTheTabOnlyAfterOk)
{
    for (const int answer : {1, 2, 1}) {
        SCOPED_TRACE(answer);
        dialogs.ScriptResult(QStringLiteral("TEmployeeSeniorityForm"), answer);
        auto r = Record({{"PARAM_TYPE", 19}, {"DO_FUNC", 2}});
        const auto result = registry.ExecuteVelmorFunction(r.get(), dm);
        EXPECT_EQ(result->GetValue(QStringLiteral("RC")).toInt(), 2);
        EXPECT_FALSE(ClientFunctionAllowsEditor(result.get()));
        EXPECT_TRUE(dialogs.Log.contains(QStringLiteral("TEmployeeSeniorityForm owner=window"))) << dialogs.Log.join(u'|').toStdString();
        EXPECT_EQ(dialogs.Destroyed().last(), QStringLiteral("TEmployeeSeniorityForm"));
    }
    // The answers 1, 2, 1 hold two OKs, hence two refreshes, while all three windows are
    // destroyed.
    EXPECT_EQ(window.refreshes, 2);
    EXPECT_EQ(dialogs.Destroyed().size(), 3);

    // A window that fails to show is freed as well.
    dialogs.ScriptResult(QStringLiteral("TEmployeeSeniorityForm"), browsertest::RecordedWindow::kFails);
    // This record has no PARAM_TYPE, and DO_FUNC 2 still leads to the seniority editor.
    auto r = Record({{"DO_FUNC", 2}});
    EXPECT_ANY_THROW(registry.ExecuteVelmorFunction(r.get(), dm));
    EXPECT_EQ(dialogs.Destroyed().size(), 4);
    // The exception passes by the refresh, so the count stays at 2.
    EXPECT_EQ(window.refreshes, 2);
}

} // namespace
