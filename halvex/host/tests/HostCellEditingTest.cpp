// Cell editing in the filtered list on a copy of the demo school: the list
// of every pupil made by the production factory, switched to the edit
// regime; a surname copied from one pupil's row and pasted onto another's
// is stored, and "Информация" names the demo user who changed it.

#include "HostOnDemoSchool.h"
#include "FilteredListSteps.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/windows/CellValueCommands.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

namespace {

// The stores of values so far and the arguments of the first one.
std::pair<int, QString> valueStores()
{
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    tr.start();
    return {tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM FX_CALL_LOG WHERE PROC = 'VAL_ADD'")).toInt(),
            tr.queryValue(QStringLiteral("SELECT FIRST 1 ARGS FROM FX_CALL_LOG WHERE PROC = 'VAL_ADD' ORDER BY ID"))
                .toString()};
}

} // namespace

TEST_F(HostOnDemoSchool, APastedSurnameIsStoredAndItsChangeNamesTheUser)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TChildDM& dm = *w->Module();

    // The user's current filter: every pupil.
    hosttest::storeCurrentFilter(dm, {});
    hosttest::focusObject(*w, {kSchool}, {});

    testsupport::ScriptedPrompts prompts;
    QString pasted, info;
    hosttest::ModalAnswers answers;
    answers.onList = [&](velmor::TObjectFilterForm& shownList) {
        velmor::TObjectFilterForm* list = &shownList;
        list->miEditRegime->trigger();
        const velmor::TBandedGridModel& model = *list->grFilteredObjectsList->Model();
        int from = -1, to = -1;
        for (int r = 0; r < model.RecordCount(); ++r) {
            const QString surname = model.Value(r, velmor::kFirstFieldItem).toString();
            if (surname == QStringLiteral("Абрамов"))
                from = r;
            else if (surname == QStringLiteral("Соколова"))
                to = r;
        }
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        list->FocusCell(from, 0);
        list->editParamPopupMenuPopup();
        list->CellMenu().miCopyParamValue->trigger();
        list->FocusCell(to, 0);
        list->editParamPopupMenuPopup();
        list->CellMenu().miPasteParamValue->trigger();
        pasted = model.Value(to, velmor::kFirstFieldItem).toString();
        prompts.answerMessage(os::ModalResult::OK);
        list->CellMenu().miObjectParamInfo->trigger();
        info = prompts.messageTexts().value(0);
        list->btnClose->click();
    };
    w->actNewFind->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.listShown; }, 30000));

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("8|||Абрамов"));
    EXPECT_EQ(pasted, QStringLiteral("Абрамов"));
    const auto [stores, args] = valueStores();
    EXPECT_EQ(stores, 1);
    EXPECT_TRUE(args.contains(QStringLiteral("Абрамов"))) << args.toStdString();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(info, QStringLiteral("Данные изменены пользователем:\rБелова Ольга Николаевна"));
}
