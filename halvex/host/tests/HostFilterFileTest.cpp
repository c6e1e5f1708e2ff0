// Filter files from the filtered list on a copy of the demo school: the
// user's filter written to a file with "Экспорт фильтра", and the file read
// back with "Импорт фильтра" as a saved filter that the list opens and runs.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using hosttest::HostOnDemoSchool;
using hosttest::storeCurrentFilter;
using namespace testsupport::school;

namespace {

qint64 scalar(const QString& sql)
{
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    tr.start();
    return tr.queryValue(sql).toInt64();
}

QStringList surnames(const velmor::TObjectFilterForm& list)
{
    const velmor::TBandedGridModel& model = *list.grFilteredObjectsList->Model();
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, velmor::kFirstFieldItem).data().toString());
    names.sort();
    return names;
}

} // namespace

TEST_F(HostOnDemoSchool, AFilterExportedFromTheListComesBackAsASavedFilterThatTheListRuns)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TChildDM& dm = *w->Module();
    velmor::TMainDM& mainData = *velmor::MainDM;
    testsupport::ScriptedPrompts prompts;
    const auto idle = [&] { return mainData.RunningThreads.isEmpty(); };
    const auto filterRuns = [] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM FX_CALL_LOG WHERE PROC = 'FILTER_APPLY3'"));
    };

    // The girls of the school, in the list window as the module makes it.
    storeCurrentFilter(dm, {{88, QStringLiteral("4294968298")}}); // "Женский"
    auto* list = dynamic_cast<velmor::TObjectFilterForm*>(dm.GetFilteredListForm());
    ASSERT_NE(list, nullptr);
    list->show();
    list->RunFilter(kSchool);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->IsWaiting(); }, 30000));
    const QStringList girls = surnames(*list);
    ASSERT_FALSE(girls.isEmpty());
    EXPECT_TRUE(girls.contains(QStringLiteral("Смирнова")));

    // "Экспорт фильтра": the proposed name, the file, the message.
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("Девочки.flr"));
    prompts.answerSaveFile(file).answerMessage(os::ModalResult::OK, QStringLiteral("сохранён"));
    list->miFilterExport->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && prompts.allAnswered(); }, 30000));
    EXPECT_TRUE(prompts.shown().at(0).preset.startsWith(QStringLiteral("Настройка списка - ")))
        << prompts.shown().at(0).preset.toStdString();
    EXPECT_TRUE(prompts.shown().at(0).preset.endsWith(QStringLiteral(".flr")));
    // Read as words: no doubled blanks, no underscores.
    EXPECT_FALSE(prompts.shown().at(0).preset.contains(QStringLiteral("  "))
                 || prompts.shown().at(0).preset.contains(u'_'))
        << prompts.shown().at(0).preset.toStdString();
    ASSERT_TRUE(QFile::exists(file));

    // Every pupil again; then "Импорт фильтра" of the file: the saved filter
    // opens in the editor (OK), becomes current and the list runs it.
    storeCurrentFilter(dm, {});
    const qint64 runsBefore = filterRuns();
    QTimer editorOk;
    editorOk.setInterval(10);
    bool editorShown = false;
    QStringList shownValues;
    QObject::connect(&editorOk, &QTimer::timeout, [&] {
        if (auto* editor = dynamic_cast<velmor::TFilterForm*>(QApplication::activeModalWidget());
            editor && editor->isVisible()) {
            editorShown = true;
            for (const velmor::TFilterConditionRow* row : editor->Rows())
                shownValues.append(row->edValue->text());
            editor->btnOk->click();
        }
    });
    editorOk.start();
    prompts.answerOpenFile(file);
    list->miFilterImport->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editorShown && idle() && !list->IsWaiting() && filterRuns() > runsBefore; }, 30000));
    editorOk.stop();

    // The import stored it as a saved filter of the user; the editor made it
    // the current one when it opened it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FX_CALL_LOG WHERE PROC = 'FILTER_ADD' "
                                    "AND ARGS CONTAINING 'Новый экранный список _10_' "
                                    "AND ARGS CONTAINING 'IS_LAST' || ASCII_CHAR(2) || ASCII_CHAR(3) || '0'")),
              1);
    velmor::TAssociativeArray header;
    velmor::TAssociativeArrayList conditions;
    dm.GetFilter(header, conditions);
    ASSERT_EQ(conditions.GetCount(), 1);
    EXPECT_EQ(conditions.GetItem(0)->GetValue(QStringLiteral("PARAM_ID")).toLongLong(), 88);
    // The list value reads back as its text, its id beside it.
    EXPECT_EQ(shownValues, QStringList{QStringLiteral("Женский")});
    EXPECT_EQ(conditions.GetItem(0)->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("Женский"));
    EXPECT_EQ(conditions.GetItem(0)->GetValue(QStringLiteral("LISTVAL_ID")).toLongLong(), 4294968298);
    EXPECT_EQ(surnames(*list), girls);
    list->hide();
}
