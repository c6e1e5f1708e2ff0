// The reports of a class as a user builds them from the browser on a copy
// of the demo school: "Ведомость успеваемости" ends as a document in the
// data folder's reports handed to the desktop, "Список класса" asks its two
// parameters first, and its queries honour them.

#include "platform/os/AccessKeys.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/exchange/office/ReportParamsFormUnit.h"
#include "halvex/exchange/office/VelmorParamEditor.h"
#include "halvex/host/HostProgram.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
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
    focusObject(*w, hosttest::DemoPath(kClass5A), {});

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

namespace {

// "Список класса" on the demo school as the report runs it: the query of
// the number given, read from the report's queries, with the class and the
// dialog's values bound by their names.
QList<fb::Row> ClassListQuery(int queryNum, const fb::Value& date, const fb::Value& sex)
{
    fb::ConnectParams params;
    params.databaseName = QDir(hosttest::DemoSchoolTemplate()).filePath(QStringLiteral("BASE.FDB"));
    params.role = QStringLiteral("KESTROVA_ROLE");
    fb::Database base(params);
    base.connect();
    fb::Transaction tr(base);
    fb::TransactionGuard guard(tr);
    const QString sql = tr.queryValue(QStringLiteral("SELECT SQL_TEXT FROM FX_QUERY WHERE REPORT_ID = 1 "
                                                     "AND QUERY_NUM = ? AND IS_DEL = 0"),
                                      fb::Params::positional({queryNum}))
                            .toString();
    return tr.queryRows(sql, fb::Params{{QStringLiteral("OBJ_ID"), fb::Value(qlonglong(kClass5A))},
                                        {QStringLiteral("DATE_FROM"), date},
                                        {QStringLiteral("SEX"), sex}});
}

// The list's pupils of 5А as "name since" (the day's cell as the list
// shows it), in the list's order.
QStringList ClassList(const fb::Value& date, const fb::Value& sex)
{
    QStringList pupils;
    for (const fb::Row& cell : ClassListQuery(3, date, sex)) {
        if (cell[0].toInt() == 2)
            pupils << cell[1].toString();
        else if (cell[0].toInt() == 3 && !pupils.isEmpty())
            pupils.last() += u' ' + cell[1].toString();
    }
    return pupils;
}

// The count of the count query's single row.
int Count(const QList<fb::Row>& rows)
{
    return rows.size() == 1 ? rows[0][0].toInt() : -1;
}

QStringList Column(const QList<fb::Row>& rows)
{
    QStringList texts;
    for (const fb::Row& row : rows)
        texts << row[0].toString();
    return texts;
}

} // namespace

// The date asked: the pupils who stood in the class that day, each since the
// day he came into it (with its year), and the pupils who had left it by
// then. The pupils of 5А came the year before the demo's; "Голубев" came
// with them and left for 7А on the demo's first day.
TEST(DemoClassList, ListsThePupilsOfTheClassOnTheDateAsked)
{
    const QDate first = hosttest::DemoSchoolYear();
    const QString since = QLocale(QLocale::Russian).toString(first.addYears(-1), QStringLiteral("d MMMM yyyy"));
    EXPECT_EQ(since, QStringLiteral("1 сентября ") + QString::number(first.year() - 1));
    const QStringList now = ClassList(fb::Value(first.addDays(30)), fb::Value());
    EXPECT_GE(now.size(), 3);
    EXPECT_FALSE(now.join(u',').contains(QStringLiteral("Голубев")));
    for (const QString& pupil : now)
        EXPECT_TRUE(pupil.endsWith(since)) << pupil.toStdString();
    EXPECT_EQ(ClassList(fb::Value(), fb::Value()), now) << "no date: today's";
    EXPECT_EQ(Count(ClassListQuery(4, fb::Value(), fb::Value())), now.size());
    EXPECT_EQ(Column(ClassListQuery(5, fb::Value(), fb::Value())), QStringList{QStringLiteral("Голубев Марк")});

    const fb::Value dayBefore(first.addDays(-1));
    const QStringList before = ClassList(dayBefore, fb::Value());
    EXPECT_EQ(before.size(), now.size() + 1);
    EXPECT_TRUE(before.contains(QStringLiteral("Голубев Марк ") + since)) << before.join(u',').toStdString();
    EXPECT_EQ(Count(ClassListQuery(4, dayBefore, fb::Value())), now.size() + 1);
    EXPECT_TRUE(ClassListQuery(5, dayBefore, fb::Value()).isEmpty());
    // Before anyone came the class is empty.
    EXPECT_TRUE(ClassList(fb::Value(first.addYears(-2)), fb::Value()).isEmpty());
}

// The sex asked ("Пол", the value's text as the list sends it): only pupils
// of that sex; none asked: both.
TEST(DemoClassList, ListsOnlyThePupilsOfTheSexAsked)
{
    const QStringList both = ClassList(fb::Value(), fb::Value());
    const QStringList boys = ClassList(fb::Value(), fb::Value(QStringLiteral("Мужской")));
    const QStringList girls = ClassList(fb::Value(), fb::Value(QStringLiteral("Женский")));
    EXPECT_FALSE(boys.isEmpty());
    EXPECT_FALSE(girls.isEmpty());
    EXPECT_EQ(boys.size() + girls.size(), both.size());
    EXPECT_TRUE(girls.join(u',').contains(QStringLiteral("Соколова Анна"))) << girls.join(u',').toStdString();
    EXPECT_FALSE(boys.join(u',').contains(QStringLiteral("Соколова"))) << boys.join(u',').toStdString();
    for (const QString& boy : boys)
        EXPECT_FALSE(girls.contains(boy)) << boy.toStdString();
    EXPECT_EQ(Count(ClassListQuery(4, fb::Value(), fb::Value(QStringLiteral("Женский")))),
              girls.size());
    // The one who left is a boy: the girls' list of those who left is empty.
    EXPECT_TRUE(ClassListQuery(5, fb::Value(), fb::Value(QStringLiteral("Женский"))).isEmpty());
}
