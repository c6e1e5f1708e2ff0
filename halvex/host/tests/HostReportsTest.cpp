// The reports of a class as a user builds them from the browser on a copy
// of the demo school: "Ведомость успеваемости" ends as a document in the
// data folder's reports handed to the desktop, "Список класса" asks its two
// parameters first.

#include "platform/os/AccessKeys.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/exchange/office/ReportParamsFormUnit.h"
#include "halvex/exchange/office/VelmorParamEditor.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

using namespace testsupport::school;
using hosttest::focusObject;
using hosttest::HostOnDemoSchool;

namespace {

QAction* reportAction(velmor::TMDIChildForm& w, const QString& caption)
{
    for (QAction* a : w.miReports->actions())
        if (os::plainCaption(a->text()) == caption)
            return a;
    ADD_FAILURE() << "no report " << caption.toStdString();
    return nullptr;
}

} // namespace

TEST_F(HostOnDemoSchool, AClassReportEndsInTheReportsFolderOrAsksItsParameters)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::RecordingShell shell;
    testsupport::ScriptedPrompts prompts;
    focusObject(*w, {kSchool, kStage, kClass5A}, {});

    // No parameters: the report is built at once.
    QAction* marks = reportAction(*w, QStringLiteral("Ведомость успеваемости"));
    ASSERT_NE(marks, nullptr);
    marks->trigger();
    QDeadlineTimer deadline(180'000);
    while (shell.calls().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(shell.calls().size(), 1);
    const QString report = shell.calls().at(0).target;
    EXPECT_EQ(QFileInfo(report).absolutePath(), QDir(dir.filePath(QStringLiteral("data"))).filePath(QStringLiteral("reports")));
    EXPECT_TRUE(QFileInfo(report).size() > 0) << report.toStdString();
    while (!velmor::MainDM->RunningThreads.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(prompts.shown().isEmpty());

    // Two parameters: the dialog with their editors; cancelled, one box.
    QStringList editors;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TReportParamsForm*>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Построить отчет: Список класса"));
        for (int i = 0; i < form->EditorCount(); ++i)
            editors.append(QString::fromLatin1(form->Editor(i)->Control()->metaObject()->className()));
        form->btnCancel->click();
    });
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Генерация отчета отменена пользователем"));
    QAction* list = reportAction(*w, QStringLiteral("Список класса"));
    ASSERT_NE(list, nullptr);
    list->trigger();
    EXPECT_EQ(editors, (QStringList{QStringLiteral("velmor::TVelmorDateEditor"),
                                    QStringLiteral("velmor::TVelmorListParamEditor")}));
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(shell.calls().size(), 1);
}
