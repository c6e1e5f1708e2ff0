/*
 * Turns report rows into menu items, and one chosen row into a running report thread.
 * ReportSelectorValues yields the two values that FilterReports takes, and the items it returns
 * point into the row list, so that list must outlive them. BuildReport works in a fixed order: it
 * copies the row into a parameter record, reads the parameter definitions, asks the user, inserts
 * the progress panel and starts the thread. The button panel functions at the end compute from
 * their arguments alone and share no state with the rest.
 */
#include "ReportBuilding.h"

#include <QFontMetrics>

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/RecordRows.h"

#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

const QString kReportId = QStringLiteral("REPORT_ID");
const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kRParam = QStringLiteral("RPARAM");

// An absent key reads as Null (GetValue gives the empty text).
QVariant valueOrNull(const TAssociativeArray& r, const QString& key)
{
    return r.HasKey(key) ? r.GetValue(key) : VarNull();
}

// Compares by number, so the text "58" matches 58. Null, empty and non-numeric values match
// nothing, which makes a missing selector fail every rule that asks for one.
bool isOneOf(const QVariant& v, std::initializer_list<int> values)
{
    if (VarIsNullOrEmpty(v))
        return false;
    bool ok = false;
    const qint64 value = v.toLongLong(&ok);
    return ok && std::find(values.begin(), values.end(), value) != values.end();
}

bool selectorsRead(const QString& tag)
{
    return tag == QStringLiteral("BUILD_AUCTION") || tag == QStringLiteral("BUILD_LOT")
        || tag == QStringLiteral("BUILD_PRETENDER");
}

// The rule of the criteria reports; ids outside it always pass.
bool passesSelectors(const QVariant& reportId, const QVariant& value6, const QVariant& value89)
{
    // The first matching id group decides, and each group looks at only one of the two values.
    // With value6 = 8, report 19 passes while 18 and 20 do not; a Null report id is in no group
    // and passes.
    if (isOneOf(reportId, {4, 5, 6, 8, 10, 17}))
        return isOneOf(value89, {58});
    if (isOneOf(reportId, {9}))
        return isOneOf(value89, {59});
    if (isOneOf(reportId, {18, 20}))
        return isOneOf(value6, {7, 9});
    if (isOneOf(reportId, {19}))
        return isOneOf(value6, {8, 10});
    return true;
}

} // namespace

int ReportImageIndex(const QVariant& templExt)
{
    if (VarIsNullOrEmpty(templExt))
        return -1;
    // Case is ignored but the match is exact: "XLS" gives 21, "xlsx" gives -1. FilterReports still
    // offers a row with such an extension, only without an image.
    const QString ext = templExt.toString().toLower();
    if (ext == QStringLiteral("xlt") || ext == QStringLiteral("xls"))
        return 21;
    if (ext == QStringLiteral("dot") || ext == QStringLiteral("doc"))
        return 16;
    return -1;
}

QList<TReportMenuItem> FilterReports(const QString& tag, const QVariant& value6, const QVariant& value89,
                                     const TAssociativeArrayList& reports)
{
    // For a tag that doesn't read the selectors both values become Null here, so whatever the
    // caller passed cannot narrow the list.
    const QVariant v6 = selectorsRead(tag) ? value6 : VarNull();
    const QVariant v89 = selectorsRead(tag) ? value89 : VarNull();
    // One value present is enough to apply the rules to both. With v6 = 7 and v89 Null, report 18
    // stays but report 4 is dropped, because its rule needs v89 = 58. With both Null no rule is
    // applied at all.
    const bool narrowed = !VarIsNullOrEmpty(v6) || !VarIsNullOrEmpty(v89);
    QList<TReportMenuItem> items;
    bool groupPending = false;
    for (int i = 0; i < reports.GetCount(); ++i) {
        const TAssociativeArray& row = *reports.GetItem(i);
        const QVariant rowTag = valueOrNull(row, QStringLiteral("TAG"));
        if (!VarIsNullOrEmpty(rowTag) && rowTag.toString() == QStringLiteral("SEPARATOR")) {
            // The separator is only remembered, not added. Several in a row count as one, and one
            // with no offered row after it leaves no trace.
            groupPending = true;
            continue;
        }
        // Skipped rows leave groupPending set, so a separator followed by a hidden report still
        // marks the next report that is offered.
        if (narrowed && !passesSelectors(valueOrNull(row, kReportId), v6, v89))
            continue;
        const QVariant ext = valueOrNull(row, QStringLiteral("TEMPL_EXT"));
        if (VarIsNullOrEmpty(ext))
            continue;
        items.append({&row, row.GetValue(QStringLiteral("REPORT_CAPTION")).toString(), groupPending,
                      ReportImageIndex(ext)});
        groupPending = false;
    }
    return items;
}

void ReportSelectorValues(TChildDM& dm, const QString& tag, const QVariant& objId, QVariant& value6,
                          QVariant& value89)
{
    // Cleared first, so that a tag handled by neither branch returns Null instead of what the
    // caller's variables held before.
    value6 = VarNull();
    value89 = VarNull();
    if (tag == QStringLiteral("BUILD_AUCTION")) {
        value6 = dm.GetIntParamValue(objId, 6);
        value89 = dm.GetIntParamValue(objId, 89);
    } else if (tag == QStringLiteral("BUILD_LOT") || tag == QStringLiteral("BUILD_PRETENDER")) {
        QString text;
        // The call also fills a text, which is not used here; only the value goes back to the
        // caller.
        dm.GetReportParentValue(objId, 6, 6, text, value6);
        dm.GetReportParentValue(objId, 6, 89, text, value89);
    }
}

QString ReportCancelledText()
{
    return QStringLiteral("Генерация отчета отменена пользователем");
}

EReportCancelled::EReportCancelled()
    : EAbort(ReportCancelledText())
{
}

// The caller passes the moment in, so date, time and year all come from one reading of the clock
// and agree even around midnight.
std::unique_ptr<TAssociativeArray> ReportParams(TChildDM& dm, const TAssociativeArray& report, const QDateTime& now)
{
    const TVelmorDMConnector& c = dm.Connector();
    auto params = std::make_unique<TAssociativeArray>();
    // The row is copied before the keys below are set, so a report column with one of those names
    // is replaced by the current value. Copying afterwards would let the row win.
    params->Assign(&report);
    const QString date = c.DateToText(now.date());
    const QString time = c.TimeToText(now.time());
    params->SetValue(QStringLiteral("CURRENT_OBJECT_CAPTION"), dm.FocusedCaption);
    params->SetValue(QStringLiteral("CURRENT_DATE"), date);
    params->SetValue(QStringLiteral("CURRENT_DATETIME"), date + QStringLiteral(" ") + time);
    params->SetValue(QStringLiteral("CURRENT_TIME"), time);
    params->SetValue(QStringLiteral("CURRENT_USERNAME"), dm.UserFIO);
    params->SetValue(QStringLiteral("CURRENT_YEAR"), now.date().year());
    params->SetValue(QStringLiteral("OBJ_ID"), dm.FocusedObjID);
    params->SetValue(QStringLiteral("TYPE_ID"), dm.CurrentTypeID);
    params->SetValue(QStringLiteral("LEVEL_ID"), dm.LevelID);
    params->SetValue(QStringLiteral("USER_ID"), dm.UserID);
    return params;
}

std::unique_ptr<QObject> BuildReport(TChildDM& dm, QWidget* window, const TAssociativeArray& report,
                                     const QString& itemCaption, const QString& nodePath)
{
    FrameworkDialogs& dialogs = GetFrameworkDialogs();
    TVelmorDMConnector& c = dm.Connector();
    // Both records stay here until the thread has taken them.
    std::unique_ptr<TAssociativeArray> params = ReportParams(dm, report, QDateTime::currentDateTime());
    auto values = std::make_unique<TAssociativeArray>();
    std::unique_ptr<QObject> form = dialogs.CreateReportParamsForm(window, dm);
    // Both references are views of the one object that form owns, so they are valid only while
    // form is alive.
    IReportParamsWindow& paramsWindow = WindowAs<IReportParamsWindow>(form.get());
    IModalWindow& modal = WindowAs<IModalWindow>(form.get());
    paramsWindow.SetHintText(nodePath);
    modal.SetCaption(QStringLiteral("Построить отчет: ") + itemCaption);

    TAssociativeArrayList rows;
    {
        // The definitions are read into rows in a transaction of their own, which ends before the
        // window opens, so none of it is held while the user fills in values. The inner block
        // destroys the query before the commit.
        fb::Transaction tr(c.dbBase, c.trBase.options());
        fb::TransactionGuard guard(tr);
        {
            auto q = dm.NewQuery(tr, QStringLiteral("SELECT * FROM RPARAMS_LIST(:REPORT_ID,:LANG_CODE) WHERE IS_DEL=0"));
            q->setParam(kReportId, fb::Value::fromVariant(valueOrNull(report, kReportId)));
            q->execute();
            RowsToRecords(*q, rows);
        }
        guard.commit();
    }
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        // A definition without a name or a type gets no editor.
        if (VarIsNullOrEmpty(valueOrNull(row, kRParam)) || VarIsNullOrEmpty(valueOrNull(row, kParamType)))
            continue;
        TAssociativeArray param;
        param.SetValue(QStringLiteral("VAL"), QString());
        param.SetValue(QStringLiteral("LISTVAL_ID"), VarNull());
        // PARAM_ID and EDIT_TYPE are the same for each record; what differs comes from the row,
        // with RPARAM becoming PARAM_NAME.
        param.SetValue(QStringLiteral("PARAM_ID"), 913);
        param.SetValue(kParamType, row.GetValue(kParamType));
        param.SetValue(QStringLiteral("RUN_SQL"), valueOrNull(row, QStringLiteral("SQL_TEXT")));
        param.SetValue(QStringLiteral("OBJ_ID"), dm.FocusedObjID);
        param.SetValue(QStringLiteral("EDIT_TYPE"), 1);
        param.SetValue(QStringLiteral("LIST_ID"), valueOrNull(row, QStringLiteral("LIST_ID")));
        param.SetValue(QStringLiteral("PARAM_CAPTION"), valueOrNull(row, QStringLiteral("RPARAM_CAPTION")));
        param.SetValue(QStringLiteral("PARAM_NAME"), row.GetValue(kRParam));
        paramsWindow.AddParamEditor(param);
    }

    // Without editors the window is never shown and values stays empty, yet the form is still
    // returned to the caller.
    if (paramsWindow.HasParams()) {
        if (modal.ShowModal() != mrOk) {
            // The user's own choice, no error: told under the report's name.
            ShowMessageBox(window, ReportCancelledText(), QStringLiteral("Построить отчет: ") + itemCaption, 3, 0);
            throw EReportCancelled();
        }
        paramsWindow.CollectValues(*values);
    }

    // Inserted only after the window was accepted, so cancelling has no panel to remove. Without a
    // main form the panel struct stays at its defaults.
    const TProgressPanel progress = MainMDIForm ? MainMDIForm->InsertProgressPanel() : TProgressPanel();
    // A thread that never started leaves no empty panel behind.
    auto dropPanel = qScopeGuard([&] {
        // A params that is still set means the thread has not taken the record, so the panel has
        // no user and is removed. This runs when StartReportThread throws; after a normal return
        // the guard is dismissed and the panel stays.
        if (params && progress.Panel && MainMDIForm) {
            MainMDIForm->StatusBar()->RemovePanel(progress.Panel);
            MainMDIForm->AdjustStatusBar();
        }
    });
    // The callback may run after the main form is gone. The QPointer then reads as null and the
    // call is skipped, where a plain pointer would dangle.
    QPointer<TMainMDIForm> main = MainMDIForm;
    dialogs.StartReportThread(c.dbBase, c.dbBin, params, values, progress.Panel, progress.Bar, [main] {
        if (main)
            main->ProgressPanelDone(nullptr);
    });
    dropPanel.dismiss();
    return form;
}

namespace buttonpanel {

int HeightFor(int buttonCount)
{
    int rows = 1;
    int height = kRowHeight;
    for (int controls = 0; controls < buttonCount; ++controls) {
        // A row is added only when the next button finds the present rows full. Two buttons give
        // 40; the third meets 1 * 2 == 2 and gives 80; the fifth gives 120. No buttons still give
        // 40.
        if (rows * kColumns == controls) {
            height = rows * kRowHeight + kRowHeight;
            ++rows;
        }
    }
    return height;
}

int ButtonWidth(int panelWidth)
{
    // Dividing by 2.0 keeps the half for lround, which rounds it away from zero: a panel of 101
    // gives 51, where integer division would give 50.
    return static_cast<int>(std::lround(panelWidth / 2.0));
}

bool ShowsCaption(int buttonWidth, int naturalWidth)
{
    return buttonWidth >= naturalWidth;
}

QString WrapCaption(const QString& caption, const QFontMetrics& metrics)
{
    QString best = caption;
    int bestWidth = metrics.horizontalAdvance(caption);
    // Tries each blank in turn; the blank itself is replaced by the line break. A split is as wide
    // as its wider half.
    for (qsizetype i = caption.indexOf(u' '); i >= 0; i = caption.indexOf(u' ', i + 1)) {
        const QString first = caption.left(i);
        const QString second = caption.mid(i + 1);
        const int width = qMax(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // Strictly less, so of two equally narrow splits the earlier one is kept, and a split that
        // gains nothing over the single line is not used.
        if (width < bestWidth) {
            bestWidth = width;
            best = first + u'\n' + second;
        }
    }
    return best;
}

} // namespace buttonpanel

} // namespace velmor
