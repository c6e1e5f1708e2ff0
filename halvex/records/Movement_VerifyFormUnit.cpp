/*
 * Runs the movement checks for one object in the database and lists the findings in a grid. The
 * switches in m_checks become the flags of the query, the rows land in m_results, and the model
 * shows that list, so it has to be reset whenever the list is replaced. From a row the user can go
 * to the object it concerns, and the visible columns can be exported. The object must be set
 * before a refresh, as it starts as Null. Closing goes through done, which refuses while the
 * window is disabled.
 */
#include "Movement_VerifyFormUnit.h"

#include "Application.h"
#include "BrowserCalls.h"
#include "ChildDMUnit.h"
#include "HostServices.h"
#include "Query.h"
#include "QuickExport.h"
#include "RecordListModel.h"
#include "RecordRows.h"
#include "Setting_VerifyFormUnit.h"
#include "Transaction.h"
#include "UserSettingsFormUnit.h"
#include "VelmorDMConnectorUnit.h"
#include "VelmorSysUtils.h"
#include "VelmorVariants.h"
#include "WindowGeometryStore.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kErrId = QStringLiteral("Err_ID");
// Serves both as the record key of a switch and as the stem of the query's parameter names: for
// check 3 the parameter is FLGERR3.
const QString kFlgErr = QStringLiteral("FLGERR");
const QString kErrName = QStringLiteral("Err_Name");
const QString kSchoolarId = QStringLiteral("SCHOOLAR_ID");

// Positions in the column list given to the model in the constructor; the two orders must agree,
// or the wrong columns are hidden and centred.
enum : int
{
    kColLocation,
    kColPupil,
    kColError,
    kColSchoolarId,
    kColLinkId
};

// A text stands at its Err_ID minus 1. The same number picks the FLGERR parameter, so moving a
// text would put it beside another check's switch.
const char* const kCheckNames[TMovement_VerifyForm::kCheckCount] = {
    "Пустое поле «Принят(а) из»",
    "Пустое поле «Выбыл(а) в»",
    "Не заполнено поле «Тип движения»",
    "Не заполнено поле «Дата приёма, перевода, выбытия»",
    "Не заполнено поле «Принят на этап обучения»",
    "Не заполнено поле «Принят в учебный коллектив следующего типа»",
    "Не заполнено поле «Наименование учебного коллектива на момент выполнения движения»",
    "Нет записи о прибытии",
    "Запись о прибытии не первая по дате",
    "Нет записи о выбытии",
    "Запись о выбытии не последняя по дате",
    "Две записи движения оформлены одним числом",
    "Учебный коллектив не соответствует текущему",
    "Соответствие типа движения «Окончил(а)» и «Выбыл(а)» для папок \"Выпуск\" и \"Выбывшие\"",
    "Неправильный этап или класс",
    "Тип движения должен быть «Окончил(а)», а не «Выбыл(а)»",
    "Тип движения должен быть «Принят(а) для начала обучения», а не «Принят(а) для продолжения обучения»",
};

// The place of a finding is centred.
class TMovementVerifyModel : public TRecordListModel
{
public:
    using TRecordListModel::TRecordListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole && index.column() == kColLocation)
            return int(Qt::AlignCenter);
        return TRecordListModel::data(index, role);
    }
};

TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    return keys;
}

} // namespace

QString TMovement_VerifyForm::GeometrySection()
{
    return QStringLiteral("Movement_VerifyForm");
}

// Err_ID counts from 1: 1 gives the first text, 17 the last, and 0 or 18 an empty string instead
// of a read outside the table.
QString TMovement_VerifyForm::CheckName(int errId)
{
    return errId >= 1 && errId <= kCheckCount ? QString::fromUtf8(kCheckNames[errId - 1]) : QString();
}

TMovement_VerifyForm::TMovement_VerifyForm(QWidget* owner, TChildDM& dm)
    : QDialog(owner), m_dm(dm), m_browser(CreateBrowserCalls(dm)), m_objId(VarNull())
{
    setObjectName(QStringLiteral("Movement_VerifyForm"));
    setWindowTitle(QStringLiteral("Движение обучающихся"));
    resize(760, 480);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setDefault(true);
    btnSettings = new QPushButton(QStringLiteral("Настройка"), this);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    top->addWidget(btnRefresh);
    top->addWidget(btnSettings);
    top->addStretch(1);
    main->addLayout(top);

    m_model = new TMovementVerifyModel({{QStringLiteral("Находится в"), QStringLiteral("LOCATION")},
                                        {QStringLiteral("Фамилия Имя"), QStringLiteral("PUPIL")},
                                        {QStringLiteral("Ошибка"), QStringLiteral("ERROR")},
                                        {kSchoolarId, kSchoolarId},
                                        {QStringLiteral("LINK_ID"), QStringLiteral("LINK_ID")}},
                                       this);
    grVerify = new QTableView(this);
    grVerify->setObjectName(QStringLiteral("grVerify"));
    grVerify->setModel(m_model);
    // The two ids serve the way to the object. Being hidden also keeps them out of the export,
    // which takes the visible columns.
    grVerify->setColumnHidden(kColSchoolarId, true);
    grVerify->setColumnHidden(kColLinkId, true);
    grVerify->verticalHeader()->hide();
    grVerify->horizontalHeader()->setStretchLastSection(true);
    grVerify->horizontalHeader()->setSectionsMovable(false);
    // Rows keep the order of the query, and a row number of the grid can be used directly as a
    // record number.
    grVerify->setSortingEnabled(false);
    grVerify->setSelectionBehavior(QAbstractItemView::SelectRows);
    grVerify->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grVerify->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grVerify->setWordWrap(false);
    ShowNoDataText(*grVerify, QStringLiteral("Нет данных"));
    main->addWidget(grVerify, 1);
    connect(grVerify, &QAbstractItemView::doubleClicked, this, [this] { btnGoToClick(); });
    // btnGoTo is created further down. The lambda reads the member when the signal comes, not now,
    // so the order works as long as no row becomes current before that.
    connect(grVerify->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { btnGoTo->setEnabled(current.isValid()); });

    auto* bottom = new QHBoxLayout;
    btnGoTo = new QPushButton(QStringLiteral("Перейти к объекту"), this);
    btnGoTo->setObjectName(QStringLiteral("btnGoTo"));
    btnGoTo->setEnabled(false);
    btnExport = new QPushButton(QStringLiteral("Экспорт"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    btnClose = new QPushButton(QStringLiteral("Скрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnGoTo);
    bottom->addWidget(btnExport);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    main->addLayout(bottom);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { btnSettingsClick(); });
    connect(btnGoTo, &QPushButton::clicked, this, [this] { btnGoToClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });

    if (UserSettingsForm) {
        UserSettingsForm->RegisterControl(grVerify);
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    RestoreWindowGeometry(*this, GeometrySection(), geometryKeys());
    // The switches are filled once for the life of the window, all on, and every later run reads
    // them from this list.
    for (int id = 1; id <= kCheckCount; ++id) {
        TAssociativeArray* check = m_checks.Add();
        check->SetValue(kErrId, id);
        check->SetValue(kFlgErr, 1);
        check->SetValue(kErrName, CheckName(id));
    }
    // No query runs here: the list of results is still empty, and this gives the grid its empty
    // state with btnGoTo disabled.
    showRows();
}

TMovement_VerifyForm::~TMovement_VerifyForm()
{
    // The grid dies with this window, so its registration must not outlive it. UserSettingsForm
    // can be null, hence the test here as in the constructor.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grVerify);
}

std::unique_ptr<TMovement_VerifyForm> TMovement_VerifyForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TMovement_VerifyForm>(owner, dm);
}

void TMovement_VerifyForm::SetBrowserCalls(std::unique_ptr<IBrowserCalls> calls)
{
    m_browser = std::move(calls);
}

int TMovement_VerifyForm::ShowModal()
{
    // Clears the result of the previous showing. Whatever then ends the modal loop with something
    // other than mrOk is reported as mrCancel.
    setResult(0);
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TMovement_VerifyForm::showRows()
{
    m_model->Reset(&m_results);
    // Qt drops the current index on a model reset without emitting currentRowChanged, so the
    // button has to be set by hand; otherwise it could stay enabled with no row behind it.
    btnGoTo->setEnabled(grVerify->currentIndex().isValid());
}

void TMovement_VerifyForm::RunVerifier()
{
    // The text grows to VERIFY_MOVEMENT(:OBJ_ID, :FLGERR1, and so on to :FLGERR17), so the flags
    // reach the procedure by position in Err_ID order. ORDER BY 3, 4 sorts by the third and fourth
    // columns of the result.
    QString sql = QStringLiteral("select * from VERIFY_MOVEMENT(:OBJ_ID");
    for (int id = 1; id <= kCheckCount; ++id)
        sql += QStringLiteral(", :FLGERR") + QString::number(id);
    sql += QStringLiteral(") ORDER BY 3, 4");

    // The rows are read into a local list, and m_results is replaced only after the commit. An
    // exception before that leaves both the list and the grid untouched.
    TAssociativeArrayList rows;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor at the end of the block on an exception too, so that an error box
        // shown by the caller does not come up under the wait cursor.
        const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        fb::Transaction& tr = m_dm.Connector().trBase;
        // trBase belongs to the connector and may still be active from other work. It is rolled
        // back before the guard takes it, so anything uncommitted in it is dropped.
        if (tr.isActive())
            tr.rollback();
        fb::TransactionGuard guard(tr);
        std::unique_ptr<fb::Query> q = m_dm.NewQuery(tr, sql);
        q->setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(m_objId));
        for (int i = 0; i < m_checks.GetCount(); ++i) {
            const TAssociativeArray& check = *m_checks.GetItem(i);
            // The switch is reduced to 1 or 0: a stored 1 goes as 1, while 0, Null or 2 go as 0.
            q->setParam(kFlgErr + QString::number(check.GetValue(kErrId).toLongLong()),
                        fb::Value(qint64(check.GetValue(kFlgErr).toInt() == 1 ? 1 : 0)));
        }
        q->execute();
        RowsToRecords(*q, rows);
        q->close();
        guard.commit();
    }
    m_results.Assign(&rows);
    showRows();
}

void TMovement_VerifyForm::btnRefreshClick()
{
    // After a failed run the error has already been shown, and the browser is left alone.
    if (!runStep([this] { RunVerifier(); }))
        return;
    // Fixes made meanwhile show in the object window too.
    m_browser->UpdateFocusedSummary();
    m_browser->RefreshCurrentTab();
}

void TMovement_VerifyForm::btnSettingsClick()
{
    std::unique_ptr<TSetting_VerifyForm> settings = TSetting_VerifyForm::CreateForChecks(nullptr, m_checks, &m_dm);
    if (settings->ShowModal() == TSetting_VerifyForm::mrOk) {
        // The settings window is destroyed before the query starts, so it is gone by the time the
        // refresh runs or reports an error. Any other result keeps the present findings.
        settings.reset();
        btnRefreshClick();
    }
}

void TMovement_VerifyForm::btnGoToClick()
{
    const QModelIndex current = grVerify->currentIndex();
    const TAssociativeArray* row = current.isValid() ? m_model->Record(current.row()) : nullptr;
    if (!row)
        return;
    // The ids are copied out of the record first, so what follows the closing no longer depends on
    // the row.
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), row->GetValue(kSchoolarId));
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    done(mrOk);
    // The window has closed by now in either case; a row whose PARENT_ID comes out as 0 simply
    // leads nowhere.
    if (VarToInt64Def(target.GetValue(QStringLiteral("PARENT_ID"))) != 0)
        m_browser->GoToObject(target);
}

void TMovement_VerifyForm::btnExportClick()
{
    runStep([this] {
        // Headers and values both follow the list of visible columns, so they stay aligned. With
        // the two id columns hidden it holds 0, 1 and 2.
        QStringList header;
        QList<int> shown;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!grVerify->isColumnHidden(c)) {
                shown.append(c);
                header.append(m_model->headerData(c, Qt::Horizontal).toString());
            }
        // The callback is asked for one row at a time and reads the records by column key, not the
        // text the grid displays.
        QuickExport(*this, header, m_results.GetCount(), [&](int r) {
            QVariantList values;
            const TAssociativeArray& row = *m_results.GetItem(r);
            for (const int c : shown)
                values.append(row.GetValue(m_model->Columns()[c].Key));
            return values;
        });
    });
}

// Turns an exception into a message and a false result, so that none leaves the handler and the
// caller can skip what depends on the step.
bool TMovement_VerifyForm::runStep(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        os::showException(std::current_exception());
        return false;
    }
}

void TMovement_VerifyForm::closeEvent(QCloseEvent* event)
{
    // Ignored here because done would refuse anyway; the close request must not be accepted for a
    // window that stays open.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TMovement_VerifyForm::reject()
{
    // QDialog would end with its own code 0 here; this keeps to the window's own result values.
    done(mrCancel);
}

void TMovement_VerifyForm::done(int result)
{
    // Closing is refused while an export runs.
    if (!isEnabled())
        return;
    // Saved before the base call, which hides the window; a call on a hidden window does not store
    // the geometry again.
    if (isVisible())
        SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(result);
}

} // namespace velmor
