// The search definition window as the object window opens it from
// "Новый список", made by the production factory, on a copy of the demo
// school; its "ПОИСК" leads to the result window.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/search/SearchDataFormUnit.h"
#include "halvex/lists/search/SearchFieldsFormUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

// One trigger() leads through two modal windows: the handler armed first fills the definition and
// starts it, and a polling timer closes the result window. The captured values are checked after
// both, then the stored search and the logged call are read back.
TEST_F(HostOnDemoSchool, NewListOnTheSchoolStoresTheChainAsTheActiveSearch)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TChildDM& dm = *w->Module();
    hosttest::focusObject(*w, {kSchool}, {});
    ASSERT_TRUE(w->actNewSearch->isEnabled());

    QString caption, windowClass;
    bool stageOffered = false;
    // Armed before trigger(), which may not return until the windows it opens are closed.
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TSearchFieldsForm*>(modal);
        // A window of another class is closed so that it does not hold the test; windowClass then
        // stays empty and the check on it fails.
        if (!form) {
            modal->close();
            return;
        }
        windowClass = QString::fromLatin1(form->metaObject()->className());
        caption = form->windowTitle();
        // The index in OfferedTypes serves as the combo box index too, so both must list the types
        // in one order; a negative one means type 77 is not offered.
        const int stage = form->Definition().OfferedTypes().IndexOfValue(QStringLiteral("TYPE_ID"), 77);
        stageOffered = stage >= 0;
        if (!stageOffered) {
            form->btnSearchCancelClick();
            return;
        }
        form->cbSearchObjectType->setCurrentIndex(stage);
        form->btnSearchObjectAddClick();
        // SetTicked takes a field's row number; this is the first field of the type at position 0
        // in the chain.
        form->Definition().SetTicked(form->Definition().FieldsOf(0).at(0), true);
        // The parameters' names show whole in both grids.
        for (const QTreeView* grid : {form->grSearchParams, form->grSearchFields})
            browsertest::expectColumnsShowTheirTexts(*grid, *grid->header());
        form->btnSearchStartClick();
    });
    // The search then runs and its result window shows; it is closed.
    bool resultShown = false;
    // Polls because the result window appears only after the first handler has started the search.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* list = dynamic_cast<velmor::TSearchDataForm*>(QApplication::activeModalWidget());
        if (!list || !list->isVisible() || !list->isEnabled())
            return;
        closer.stop();
        resultShown = true;
        list->btnClose->click();
    });
    closer.start();
    w->actNewSearch->trigger();
    // Keeps events running for up to 30 seconds, so the timer can still serve a window that shows
    // after trigger() has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultShown; }, 30000));
    EXPECT_EQ(windowClass, QStringLiteral("velmor::TSearchFieldsForm"));
    EXPECT_EQ(caption, QStringLiteral("Настройка списка  \"") + velmor::VarKeyText(dm.FocusedCaption) + QStringLiteral("\""));
    EXPECT_FALSE(velmor::VarKeyText(dm.FocusedCaption).isEmpty());
    EXPECT_TRUE(stageOffered);
    // Two calls must give the same form object, not a new one each time.
    EXPECT_EQ(dm.GetSearchFieldsForm(), dm.GetSearchFieldsForm());

    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM FX_SEARCH WHERE TYPE_ID = 2 AND IS_ACTIVE = 1 "
                                   "AND SEARCH_NAME = 'Текущий поиск'"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt64(), 1);
    q.close();
    fb::Query calls(tr, QStringLiteral("SELECT ARGS FROM FX_CALL_LOG WHERE PROC = 'SEARCH_ADD'"));
    calls.execute();
    ASSERT_TRUE(calls.next());
    const QString args = calls.value(0).toString();
    // In the logged text the characters with codes 2 and 3 stand between a name and its value, so
    // this finds IS_ACTIVE passed as 1.
    EXPECT_TRUE(args.contains(QStringLiteral("IS_ACTIVE") + QChar(2) + QChar(3) + QStringLiteral("1")))
        << args.toStdString();
    calls.close();
    guard.commit();
}
