// Keys typed on a search condition's value cell under a real window manager
// (openbox on the tests' private X server), sent through XTEST by another
// connection as fast as it can send them. This binary has its own main():
// the server and its window manager must be up before the application
// object connects.

#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/lists/search/SearchFieldsFormUnit.h"
#include "halvex/lists/search/SearchGridModel.h"
#include "halvex/lists/search/SearchParamPopupFormUnit.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScratchXServer.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>

#include "testsupport/XClient.h"
#undef KeyPress

using namespace velmor;

namespace {

testsupport::ScratchXServer* g_server = nullptr;

constexpr int kStageType = 77;
constexpr int kClassType = 8;
constexpr int kPupilType = 10;

// The date editor, as the host makes it.
struct DateDialogs : liststest::ListsDialogs
{
    std::unique_ptr<QObject> CreateParamEditor(TParamEditorKind kind, const TParamEditorOptions& options) override
    {
        if (kind == TParamEditorKind::DateTime)
            return std::make_unique<TEditDateTimeFormEdit>();
        return ListsDialogs::CreateParamEditor(kind, options);
    }
};

// A keyboard on another connection: each key pressed and let go and sent
// off at once, the pause between keys (none, or a typist's), while the
// program runs on.
void typeFromAnotherClient(const char* display, const std::string& keys, std::chrono::milliseconds pause)
{
    testsupport::OtherClient x(display);
    if (!x.connected())
        return;
    for (const char c : keys) {
        x.typeText(QString(QLatin1Char(c)));
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
}

struct SearchKeysUnderWmTest : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;
    std::unique_ptr<liststest::ListsDialogs> dialogs = std::make_unique<DateDialogs>();

    SearchKeysUnderWmTest() { dm->CurrentTypeID = 2; }

    // The window with a "Дата рождения" condition of the pupil, its value
    // cell current in the focused grid of the active window.
    std::unique_ptr<TSearchFieldsForm> openOnDateCondition()
    {
        auto w = std::make_unique<TSearchFieldsForm>(nullptr, dm.get());
        w->SetTypeID(2);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        for (const int type : {kStageType, kClassType, kPupilType}) {
            w->cbSearchObjectType->setCurrentIndex(w->Definition().OfferedTypes().IndexOfValue("TYPE_ID", type));
            w->btnSearchObjectAddClick();
        }
        w->grSearchParams->setCurrentIndex(w->ConditionModel().MasterIndex(2));
        onNextModal([](QWidget* modal) {
            auto* picker = qobject_cast<TSearchParamPopupForm*>(modal);
            ASSERT_NE(picker, nullptr);
            const auto found = picker->grParams->findItems(QStringLiteral("Дата рождения"), Qt::MatchEndsWith);
            ASSERT_FALSE(found.isEmpty());
            picker->grParams->setCurrentItem(found.first());
            QTest::keyClick(picker->grParams, Qt::Key_Return);
        });
        w->btnSearchParamAddClick();
        EXPECT_EQ(w->Definition().ConditionRows().GetCount(), 1);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->grSearchParams->setFocus();
        w->grSearchParams->setCurrentIndex(w->ConditionModel().DetailIndex(0, TSearchGridModel::ColValue));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w->grSearchParams; }, 5000));
        return w;
    }
};

// What the value editor's date field holds once every key is sent and it
// shows them all, or when the wait for that gives up; then the editor is
// closed. The editor opens on the first key and runs inside the wait: a
// timer of that loop reads it.
QString typedIntoEditor(const char* display, const std::string& keys, std::chrono::milliseconds pause)
{
    const QString expected = QString::fromStdString(keys);
    QString shown;
    bool done = false;
    bool gaveUp = false;
    std::atomic<bool> sent = false;
    QElapsedTimer waited;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* editor = qobject_cast<TEditDateTimeFormEdit*>(QApplication::activeModalWidget());
        gaveUp = waited.elapsed() > 10000;
        if (editor)
            shown = editor->DateEdit->text();
        const bool whole = editor && sent && shown == expected && QApplication::focusWidget() == editor->DateEdit;
        if (!whole && !gaveUp)
            return;
        poll.stop();
        done = true;
        if (editor)
            editor->reject();
    });
    waited.start();
    poll.start();
    std::thread keyboard([&] {
        typeFromAnotherClient(display, keys, pause);
        sent = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    keyboard.join();
    EXPECT_FALSE(gaveUp) << "the editor shows " << shown.toStdString() << " for " << keys;
    return shown;
}

// The keys that a modal editor's opening used to drop (those the X server
// sends the blocked window before the window manager gives the editor the
// keyboard) arrive, in order, with no pause between keys and with a pause
// near the editor's opening time.
TEST_F(SearchKeysUnderWmTest, ADateTypedWithNoDelayReachesTheEditorWhole)
{
    if (!g_server || !g_server->running())
        GTEST_SKIP() << "no private X server with openbox";
    for (const int pause : {0, 12}) {
        SCOPED_TRACE(pause);
        auto w = openOnDateCondition();
        const QString shown = typedIntoEditor(g_server->name(), "31.02.2011", std::chrono::milliseconds(pause));
        std::printf("typed 31.02.2011 with %d ms between keys; the editor shows: %s\n", pause, qPrintable(shown));
        EXPECT_EQ(shown, "31.02.2011");
    }
}

// A date and Enter typed with no delay: the editor takes the whole date,
// Enter stores it, and the search gives the server that date.
TEST_F(SearchKeysUnderWmTest, ADateAndEnterTypedWithNoDelayAreTheConditionsValue)
{
    if (!g_server || !g_server->running())
        GTEST_SKIP() << "no private X server with openbox";
    auto w = openOnDateCondition();
    // An editor left open would hold the wait below for good.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            editor->reject();
    });
    guard.start(8000);
    std::atomic<bool> sent = false;
    std::thread keyboard([&] {
        typeFromAnotherClient(g_server->name(), "28.02.2011\n", std::chrono::milliseconds(0));
        sent = true;
    });
    // The editor opens on the first key (and runs inside this wait) and
    // closes on Enter.
    const TAssociativeArray& condition = *w->Definition().ConditionRows().GetItem(0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return sent && !QApplication::activeModalWidget() && !condition.GetValue("VAL_S").toString().isEmpty();
    }, 10000));
    keyboard.join();
    EXPECT_TRUE(guard.isActive()) << "the editor stayed open";
    EXPECT_EQ(condition.GetValue("VAL_S").toString(), "28.02.2011");
    w->Definition().SelectAll();
    w->btnSearchStartClick();
    const auto stored = f.school.calls("SEARCHPARAMS_ADD");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].arg("VAL_D").toDate(), QDate(2011, 2, 28));
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTestsUnderWindowManager(argc, argv, "1024x768", g_server);
}
