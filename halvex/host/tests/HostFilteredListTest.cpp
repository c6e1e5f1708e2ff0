// "Поиск по объекту" on a copy of the demo school: the real filter editor,
// the demo's own filter evaluation and the filtered list made by the
// production factory, back to it with "Вернуться к поиску", and the go-to.

#include "HostOnDemoSchool.h"
#include "FilteredListSteps.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

namespace {

int filterRuns()
{
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    tr.start();
    return tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM FX_CALL_LOG WHERE PROC = 'FILTER_APPLY3'")).toInt();
}


QStringList surnames(const velmor::TObjectFilterForm& list)
{
    const velmor::TBandedGridModel& model = *list.grFilteredObjectsList->Model();
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, velmor::kFirstFieldItem).data().toString());
    return names;
}

} // namespace

// A filter as the editor stores it: pupils, with the conditions given as
// (PARAM_ID, VAL, OPERATOR); with a name a saved one, else the current one.
static void storeFilter(velmor::TChildDM& dm, const QString& name,
                        const QList<std::tuple<int, QString, int>>& conditions)
{
    velmor::TAssociativeArray header;
    header.SetValue(QStringLiteral("FILTER_ID"), velmor::VarNull());
    header.SetValue(QStringLiteral("FILTER_NAME"), name.isEmpty() ? velmor::VarNull() : QVariant(name));
    header.SetValue(QStringLiteral("TYPE_ID"), 10);
    header.SetValue(QStringLiteral("IS_LAST"), name.isEmpty() ? 1 : 0);
    header.SetValue(QStringLiteral("LOGICAL_OPERATOR"), 1);
    header.SetValue(QStringLiteral("PARENT_TYPE_ID"), velmor::VarNull());
    header.SetValue(QStringLiteral("ACTUAL_DATE"), velmor::VarNull());
    header.SetValue(QStringLiteral("IS_ACTUAL_DATE_USED"), 0);
    velmor::TAssociativeArrayList list;
    for (const auto& [param, val, op] : conditions) {
        velmor::TAssociativeArray* c = list.Add();
        c->SetValue(QStringLiteral("PARAM_ID"), param);
        c->SetValue(QStringLiteral("VAL"), val);
        c->SetValue(QStringLiteral("OPERATOR"), op);
    }
    dm.SaveFilter(header, list);
}

TEST_F(HostOnDemoSchool, SearchByObjectListsThePupilsFoundAndGoesToOne)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TChildDM& dm = *w->Module();

    // The user's current filter lists every pupil; a saved one, the girls.
    storeFilter(dm, {}, {});
    storeFilter(dm, QStringLiteral("Девочки"), {{88, QStringLiteral("4294968298"), 1}}); // "Женский"

    // Every pupil of the school: the demo's leaving pupil struck out.
    hosttest::focusObject(*w, {kSchool}, {});
    QStringList all;
    QString found;
    bool leavingStruckOut = false;
    {
        hosttest::ModalAnswers answers;
        answers.onList = [&](velmor::TObjectFilterForm& list) {
            all = surnames(list);
            found = list.lciObjectGrids->text();
            const int leaving = int(all.indexOf(QStringLiteral("Рябов")));
            leavingStruckOut =
                leaving >= 0 && list.IsRowDeleted(list.grFilteredObjectsList->Model()->RecordAt(leaving));
            list.btnClose->click();
        };
        w->actNewFind->trigger();
        EXPECT_FALSE(w->isEnabled()) << "the object window waits for the result";
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.listShown; }, 30000));
    }
    EXPECT_TRUE(w->isEnabled());
    EXPECT_GE(all.size(), 30);
    EXPECT_EQ(found, QStringLiteral("Найдено: %1").arg(all.size()));
    EXPECT_TRUE(all.contains(QStringLiteral("Абрамов")));
    EXPECT_TRUE(leavingStruckOut);
    EXPECT_EQ(filterRuns(), 1);

    // The saved "Пол = Женский" chosen in the editor, from class "5А":
    // exactly its girls.
    hosttest::focusObject(*w, hosttest::DemoPath(kClass5A), {});
    // Opened: the object path of a go-to ends below the list's root.
    w->ExpandNode(w->FocusedNode());
    QStringList girls;
    {
        hosttest::ModalAnswers answers;
        answers.onEditor = [](velmor::TFilterForm& editor) {
            const int saved = editor.Filters().IndexOfValue(QStringLiteral("FILTER_NAME"), QStringLiteral("Девочки"));
            ASSERT_GE(saved, 0);
            editor.cbFilters->setCurrentIndex(saved);
            editor.cbFiltersChosen(saved);
        };
        answers.onList = [&](velmor::TObjectFilterForm& list) {
            girls = surnames(list);
            found = list.lciObjectGrids->text();
            list.btnClose->click();
        };
        w->actNewFind->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.listShown; }, 30000));
    }
    EXPECT_EQ(found, QStringLiteral("Найдено: 4"));
    girls.sort();
    EXPECT_EQ(girls, (QStringList{"Лебедева", "Смирнова", "Соколова", "Фёдорова"}));
    EXPECT_EQ(filterRuns(), 2);

    // "Вернуться к поиску": the same rows, no new run; go-to on Соколова.
    QStringList again;
    {
        hosttest::ModalAnswers answers;
        answers.onList = [&](velmor::TObjectFilterForm& list) {
            again = surnames(list);
            velmor::TBandedGridView& view = *list.grFilteredObjectsList->View();
            const int row = int(again.indexOf(QStringLiteral("Соколова")));
            view.FocusRecord(list.grFilteredObjectsList->Model()->RecordAt(row));
            list.btnGoToFocused->click();
        };
        ASSERT_TRUE(w->actShowFind->isEnabled());
        w->actShowFind->trigger();
        EXPECT_TRUE(answers.listShown);
    }
    again.sort();
    EXPECT_EQ(again, girls);
    EXPECT_EQ(filterRuns(), 2);
    auto* list = dynamic_cast<velmor::TObjectFilterForm*>(dm.GetFilteredListForm());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    ASSERT_NE(w->FocusedNode(), nullptr);
    ASSERT_NE(w->FocusedNode()->Record, nullptr);
    EXPECT_TRUE(w->FocusedNode()->Record->GetValue(QStringLiteral("CAPTION")).toString().startsWith(
        QStringLiteral("Соколова")))
        << w->FocusedNode()->Record->GetValue(QStringLiteral("CAPTION")).toString().toStdString();
}
