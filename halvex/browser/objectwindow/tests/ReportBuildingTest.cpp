/*
 * Exercises three things: which reports are offered for a tag, how the button panel measures
 * itself, and the run of one report from the click to the start of its thread. The filter tests
 * feed hand-made records to FilterReports and read back ids, group starts and image indexes. The
 * fixture tests open a TChildDM on the school fixture, call BuildReport and then read what the
 * recording dialogs logged. Each failing or cancelled run must also leave the status bar with as
 * many panels as before and the parameter window destroyed.
 */
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ReportBuilding.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Builds one record as FilterReports reads it. An empty tag is stored as Null, not as an empty
// string, and the caption is made from the id, so report 1 is expected back as "Отчет 1".
void addReport(TAssociativeArrayList& list, int id, const QVariant& ext, const QString& tag = {})
{
    TAssociativeArray* r = list.Add();
    r->SetValue(QStringLiteral("REPORT_ID"), id);
    r->SetValue(QStringLiteral("REPORT_CAPTION"), QStringLiteral("Отчет %1").arg(id));
    r->SetValue(QStringLiteral("TAG"), tag.isEmpty() ? VarNull() : QVariant(tag));
    r->SetValue(QStringLiteral("TEMPL_EXT"), ext);
}

// Keeps the order of the items, so comparing the result with a list checks the order of the menu
// as well as its contents.
QList<int> offeredIds(const QList<TReportMenuItem>& items)
{
    QList<int> ids;
    for (const TReportMenuItem& item : items)
        ids.append(item.Report->GetValue(QStringLiteral("REPORT_ID")).toInt());
    return ids;
}

// All the records have the template "xls" and no tag of their own, so only the id and the two
// selector values can decide what is offered. Value 59 leaves 7 and 9 while 58 drops 9, 18, 19 and
// 20; with 10 and 58 together, 19 comes back beside the ids of 58. Report 7 is offered in every
// row.
TEST(ReportFilter, SelectorValuesNarrowTheCriteriaReports)
{
    TAssociativeArrayList reports;
    for (int id : {4, 5, 6, 7, 8, 9, 10, 17, 18, 19, 20})
        addReport(reports, id, QStringLiteral("xls"));
    const QVariant null = VarNull();
    struct Case
    {
        const char* tag;
        QVariant value6, value89;
        QList<int> offered;
    };
    const QList<Case> cases = {
        {"BUILD_AUCTION", null, 59, {7, 9}},
        {"BUILD_AUCTION", null, 58, {4, 5, 6, 7, 8, 10, 17}},
        {"BUILD_LOT", 8, null, {7, 19}},
        {"BUILD_PRETENDER", 9, null, {7, 18, 20}},
        {"BUILD_LOT", 10, 58, {4, 5, 6, 7, 8, 10, 17, 19}},
        // Nothing known: every report with a template.
        {"BUILD_LOT", null, null, {4, 5, 6, 7, 8, 9, 10, 17, 18, 19, 20}},
        // Other tags do not read the values.
        {"PUPIL", 8, 59, {4, 5, 6, 7, 8, 9, 10, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        // Every row shares one expectation, so the trace tells which tag and values failed.
        SCOPED_TRACE(std::string(c.tag) + " " + c.value6.toString().toStdString() + " "
                     + c.value89.toString().toStdString());
        EXPECT_EQ(offeredIds(FilterReports(QString::fromLatin1(c.tag), c.value6, c.value89, reports)), c.offered);
    }
}

// Two separators in a row make a single group start, and one at the end makes none. Traced: 2 and
// 3 ask for a group, 11 is skipped without using it up, 12 takes it; 14 then gives one to 15.
// Report 16 is dropped like 11, although its key is missing instead of Null.
TEST(ReportFilter, SeparatorsTemplatesAndImages)
{
    TAssociativeArrayList reports;
    addReport(reports, 1, QStringLiteral("XLT"));
    addReport(reports, 2, VarNull(), QStringLiteral("SEPARATOR"));
    addReport(reports, 3, VarNull(), QStringLiteral("SEPARATOR"));
    addReport(reports, 11, VarNull()); // no template: the group start waits for the next item
    addReport(reports, 12, QStringLiteral("doc"));
    addReport(reports, 13, QStringLiteral("dot"));
    addReport(reports, 14, VarNull(), QStringLiteral("SEPARATOR"));
    addReport(reports, 15, QStringLiteral("pdf"));
    reports.Add()->SetValue(QStringLiteral("REPORT_ID"), 16); // no TEMPL_EXT key at all
    addReport(reports, 17, VarNull(), QStringLiteral("SEPARATOR")); // trailing

    const QList<TReportMenuItem> items = FilterReports(QString(), VarNull(), VarNull(), reports);
    // A fatal check, because items[0] below needs a list that is not empty.
    ASSERT_EQ(offeredIds(items), (QList<int>{1, 12, 13, 15}));
    EXPECT_EQ(items[0].Caption, QStringLiteral("Отчет 1"));
    QList<bool> groups;
    QList<int> images;
    for (const TReportMenuItem& item : items) {
        groups.append(item.BeginsGroup);
        images.append(item.ImageIndex);
    }
    EXPECT_EQ(groups, (QList<bool>{false, true, false, true}));
    // The upper-case XLT gets image 21 and both Word extensions get 16. A pdf has no image, which
    // is -1, yet stays in the menu.
    EXPECT_EQ(images, (QList<int>{21, 16, 16, -1}));
    EXPECT_EQ(ReportImageIndex(QStringLiteral("Xls")), 21);
}

// Buttons go two to a row of 40, and an empty panel still keeps one row: 0 to 2 buttons give 40, 3
// give 80, 5 give 120.
TEST(ButtonPanel, HeightGrowsByARowWhenFull)
{
    const QList<std::pair<int, int>> heights = {{0, 40}, {1, 40}, {2, 40}, {3, 80}, {4, 80}, {5, 120}};
    for (const auto& [buttons, height] : heights)
        EXPECT_EQ(buttonpanel::HeightFor(buttons), height) << buttons;
    // An odd width is rounded up: half of 301 is 150.5 and the button gets 151.
    EXPECT_EQ(buttonpanel::ButtonWidth(301), 151);
    // The limit counts as enough room: 120 against 120 shows the caption, 119 does not.
    EXPECT_TRUE(buttonpanel::ShowsCaption(120, 120));
    EXPECT_FALSE(buttonpanel::ShowsCaption(119, 120));
}

// Members are destroyed in reverse order, so dm goes before task and f, whose addresses it was
// built with. Keep dm declared after them.
struct ReportBuildingTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    browsertest::RecordingDialogs dialogs;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    QWidget window;

    ReportBuildingTest() { dialogs.Window = &window; }
    // Call it first in a test: dm is null until then, and report() reads it. The level is put into
    // the task before the module is built on it. A second call replaces the module, and references
    // taken from the old one die with it.
    void open(int level, qint64 root)
    {
        task.SetValue(QStringLiteral("LEVEL_ID"), level);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(root));
    }
    // ASSERT macros need a void function, so a missing id is reported with EXPECT_GE and named in
    // the message.
    const TAssociativeArray& report(int id) const
    {
        const int i = dm->Reports.IndexOfValue(QStringLiteral("REPORT_ID"), id);
        EXPECT_GE(i, 0) << id;
        return *dm->Reports.GetItem(i);
    }
    // Tests take this count before the run and compare it afterwards, so they don't depend on how
    // many panels the main window starts with.
    int panels() const { return MainMDIForm->StatusBar()->PanelCount(); }
};

TEST_F(ReportBuildingTest, AuctionAndLotSelectorsComeFromTheDatabase)
{
    open(kCriteriaLevel, kAuction);
    // Stored as text; the selector must still read as the number 59 below.
    f.school.setValue(kAuction, 89, QStringLiteral("59"));
    QVariant v6, v89;
    ReportSelectorValues(*dm, QStringLiteral("BUILD_AUCTION"), qlonglong(kAuction), v6, v89);
    EXPECT_EQ(v89.toInt(), 59);
    // Fills TypeReports, which both the auction and the lot filter below read.
    dm->LoadTypeReports(6);
    const QList<int> auction = offeredIds(FilterReports(QStringLiteral("BUILD_AUCTION"), v6, v89, dm->TypeReports));
    for (int id : {4, 5, 6, 8, 10, 17})
        EXPECT_FALSE(auction.contains(id)) << id;
    EXPECT_TRUE(auction.contains(9));
    EXPECT_TRUE(auction.contains(7));

    // Parameter 6 is the auction's integer: the value has the I column.
    f.school.setValue(kAuction, 6, QStringLiteral("8"));
    ReportSelectorValues(*dm, QStringLiteral("BUILD_LOT"), qlonglong(kLot), v6, v89);
    EXPECT_EQ(v6.toInt(), 8);
    const QList<int> lot = offeredIds(FilterReports(QStringLiteral("BUILD_LOT"), v6, v89, dm->TypeReports));
    EXPECT_TRUE(lot.contains(19));
    EXPECT_FALSE(lot.contains(18));
    EXPECT_FALSE(lot.contains(20));
    // The auction's selectors were read first, yet the first recorded call already carries the
    // lot's id. So only the lot goes through this procedure, starting from itself and asking for
    // the parent of type 6.
    const auto calls = f.school.calls(QStringLiteral("BUILD_REP_PARENT_VAL"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arg("TYPE_ID").toInt64(), 6);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kLot);
}

// A report without parameters starts the thread at once with the click's
// record and a progress bar in a new panel at index 1.
TEST_F(ReportBuildingTest, ReportWithoutParametersStartsAtOnce)
{
    open(kBrowserLevel, kSchool);
    // The focus, the type and the user's name must be set before BuildReport, since the thread's
    // record is checked against them.
    dm->FocusedObjID = qlonglong(kClass5A);
    dm->FocusedCaption = QStringLiteral("5А");
    dm->CurrentTypeID = 8;
    dm->UserFIO = QStringLiteral("Администратор");
    const int before = panels();
    std::unique_ptr<QObject> form =
        BuildReport(*dm, &window, report(11), QStringLiteral("Ведомость успеваемости"), QStringLiteral("Школа > 5А"));
    ASSERT_NE(form, nullptr);
    // Comparing the whole log also proves that the window was created and captioned but never
    // shown.
    EXPECT_EQ(dialogs.Log,
              (QStringList{"TReportParamsForm owner=window",
                           "caption TReportParamsForm Построить отчет: Ведомость успеваемости", "StartReportThread"}));
    EXPECT_EQ(static_cast<browsertest::RecordedWindow&>(*form).Path, QStringLiteral("Школа > 5А"));
    ASSERT_EQ(dialogs.ThreadParams.size(), 1u);
    const TAssociativeArray& p = *dialogs.ThreadParams[0];
    EXPECT_EQ(p.GetValue(QStringLiteral("REPORT_ID")).toInt(), 11);
    EXPECT_EQ(p.GetValue(QStringLiteral("CURRENT_OBJECT_CAPTION")).toString(), QStringLiteral("5А"));
    EXPECT_EQ(p.GetValue(QStringLiteral("CURRENT_USERNAME")).toString(), QStringLiteral("Администратор"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(p.GetValue(QStringLiteral("CURRENT_DATE")).toString(), today.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(p.GetValue(QStringLiteral("CURRENT_DATETIME")).toString().startsWith(
        today.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" ")));
    // The clock moves on between the run and the check, so only the length is compared.
    EXPECT_EQ(p.GetValue(QStringLiteral("CURRENT_TIME")).toString().size(), 8);
    EXPECT_EQ(p.GetValue(QStringLiteral("CURRENT_YEAR")).toInt(), today.year());
    EXPECT_EQ(p.GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kClass5A);
    EXPECT_EQ(p.GetValue(QStringLiteral("TYPE_ID")).toInt(), 8);
    EXPECT_EQ(p.GetValue(QStringLiteral("LEVEL_ID")).toInt(), kBrowserLevel);
    EXPECT_EQ(dialogs.ThreadValues[0]->Count(), 0);
    // The progress panel.
    EXPECT_EQ(panels(), before + 1);
    TStatusPanel* panel = MainMDIForm->StatusBar()->Panel(1);
    EXPECT_EQ(panel->PanelStyle(), TStatusPanel::Style::Container);
    ASSERT_NE(dialogs.ThreadProgressBar, nullptr);
    // Asks for an ancestor and not the direct parent, so the bar may sit deeper inside the panel's
    // container.
    EXPECT_TRUE(panel->Container()->isAncestorOf(dialogs.ThreadProgressBar));
    EXPECT_EQ(dialogs.ThreadProgressBar->maximum(), 100);
    EXPECT_EQ(dialogs.ThreadProgressBar->value(), 0);
    // The parameters were read in a transaction of their own, and finished.
    const auto calls = f.school.calls(QStringLiteral("RPARAMS_LIST"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("REPORT_ID").toInt64(), 11);
    EXPECT_EQ(calls[0].arg("LANG_CODE").toString(), QStringLiteral("ru"));
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}

TEST_F(ReportBuildingTest, ParametersAreAskedAndCollected)
{
    open(kBrowserLevel, kSchool);
    dm->FocusedObjID = qlonglong(kClass5A);
    // Result 1 lets the run go on to the thread; the cancelling test below scripts 2.
    dialogs.ScriptResult(QStringLiteral("TReportParamsForm"), 1);
    // Plays the user's input: the date put into the window's values must come out in the thread's
    // values at the end. Set it before BuildReport, which creates the window.
    dialogs.OnCreated = [](browsertest::RecordedWindow& w) {
        w.Values.SetValue(QStringLiteral("DATE_FROM"), QDate(2026, 9, 1));
    };
    std::unique_ptr<QObject> form = BuildReport(*dm, &window, report(1), QStringLiteral("Список класса"), {});
    const auto& w = static_cast<browsertest::RecordedWindow&>(*form);
    ASSERT_EQ(w.Params.GetCount(), 2); // the deleted parameter is not read
    const TAssociativeArray& date = *w.Params.GetItem(0);
    EXPECT_EQ(date.GetValue(QStringLiteral("PARAM_ID")).toInt(), 913);
    EXPECT_EQ(date.GetValue(QStringLiteral("PARAM_NAME")).toString(), QStringLiteral("DATE_FROM"));
    EXPECT_EQ(date.GetValue(QStringLiteral("PARAM_CAPTION")).toString(), QStringLiteral("Дата начала"));
    EXPECT_EQ(date.GetValue(QStringLiteral("PARAM_TYPE")).toInt(), 4);
    EXPECT_EQ(date.GetValue(QStringLiteral("EDIT_TYPE")).toInt(), 1);
    // An unset value arrives as empty text, while an unset list value stays Null.
    EXPECT_EQ(date.GetValue(QStringLiteral("VAL")).toString(), QString());
    EXPECT_TRUE(VarIsNull(date.GetValue(QStringLiteral("LISTVAL_ID"))));
    EXPECT_EQ(date.GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kClass5A);
    EXPECT_EQ(w.Params.GetItem(1)->GetValue(QStringLiteral("LIST_ID")).toInt(), 30);
    EXPECT_TRUE(dialogs.Log.contains(QStringLiteral("show TReportParamsForm")));
    ASSERT_EQ(dialogs.ThreadValues.size(), 1u);
    EXPECT_EQ(dialogs.ThreadValues[0]->GetValue(QStringLiteral("DATE_FROM")).toDate(), QDate(2026, 9, 1));
}

// A cancelled parameter window: one box, a silent abort, nothing started,
// no panel left; the window is freed.
TEST_F(ReportBuildingTest, CancelledParametersShowOneBoxAndStartNothing)
{
    open(kBrowserLevel, kSchool);
    testsupport::ScriptedPrompts prompts;
    // The answer is queued before the run, because the box appears inside BuildReport.
    prompts.answerMessage(os::ModalResult::OK, ReportCancelledText());
    dialogs.ScriptResult(QStringLiteral("TReportParamsForm"), 2);
    const int before = panels();
    // Caught by hand instead of with EXPECT_THROW, since both the message and the derived type
    // EReportCancelled are checked.
    try {
        BuildReport(*dm, &window, report(1), QStringLiteral("Список класса"), {});
        ADD_FAILURE() << "no exception";
    } catch (const os::EAbort& e) {
        EXPECT_EQ(e.message(), ReportCancelledText());
        EXPECT_NE(dynamic_cast<const EReportCancelled*>(&e), nullptr);
    }
    ASSERT_EQ(prompts.shown().size(), 1);
    // Told as information under the report's name, not as an error.
    EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Построить отчет: Список класса"));
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Information);
    EXPECT_FALSE(dialogs.Log.contains(QStringLiteral("StartReportThread")));
    EXPECT_EQ(dialogs.Destroyed(), QStringList{QStringLiteral("TReportParamsForm")});
    EXPECT_EQ(panels(), before);
}

// A thread that fails to start leaves both records here: they are freed
// once (the sanitizer build sees a second free), with the window and the
// progress panel.
TEST_F(ReportBuildingTest, ThreadThatFailsToStartFreesEverythingOnce)
{
    open(kBrowserLevel, kSchool);
    dialogs.ReportThreadFails = true;
    const int before = panels();
    EXPECT_THROW(BuildReport(*dm, &window, report(11), QStringLiteral("Ведомость"), {}), os::Exception);
    EXPECT_TRUE(dialogs.ThreadParams.empty());
    EXPECT_EQ(dialogs.Destroyed(), QStringList{QStringLiteral("TReportParamsForm")});
    EXPECT_EQ(panels(), before);

    // Reading the parameters fails: the same.
    dialogs.ReportThreadFails = false;
    // The thread failure is switched off first, so that only the parameter read can raise here.
    f.school.setBehaviour(QStringLiteral("RPARAMS_LIST"), QStringLiteral("raise"), QStringLiteral("Нет параметров"));
    EXPECT_THROW(BuildReport(*dm, &window, report(11), QStringLiteral("Ведомость"), {}), std::exception);
    EXPECT_TRUE(dialogs.ThreadParams.empty());
    // The log of destroyed windows adds up over both runs: one from each. The window therefore
    // exists before the parameters are read, and a failed read has to free it too.
    EXPECT_EQ(dialogs.Destroyed().size(), 2);
    EXPECT_EQ(panels(), before);
}

} // namespace
