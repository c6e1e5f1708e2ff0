#include "VerifyFormUnit.h"

#include "Application.h"
#include "ChildDMUnit.h"
#include "ChildMDIUnit.h"
#include "HostServices.h"
#include "ObjectWindow.h"
#include "QuickExport.h"
#include "RecordListModel.h"
#include "RecordRows.h"
#include "Setting_VerifyFormUnit.h"
#include "Transaction.h"
#include "UserSettingsFormUnit.h"
#include "VelmorDMConnectorUnit.h"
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

const QString kSqlText = QStringLiteral("SQLTXT");
const QString kListErr = QStringLiteral("ListErr");
const QString kCountErr = QStringLiteral("CountErr");
const QString kErrId = QStringLiteral("Err_ID");
const QString kFlgErr = QStringLiteral("FLGERR");
const QString kErrName = QStringLiteral("Err_Name");

enum : int
{
    kColTask = 0,
    kColParam = 1,
    kColError = 2,
    kColObjectId = 3,
    kColLinkId = 4
};

TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    return keys;
}

bool blank(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

QString TVerifyForm::GeometrySection()
{
    return QStringLiteral("VerifyForm");
}

TVerifyForm::TVerifyForm(QWidget* owner, const TAssociativeArray& verifier, TChildDM* dm)
    : QDialog(owner), m_dm(dm), m_objId(VarNull())
{
    setObjectName(QStringLiteral("VerifyForm"));
    setWindowTitle(QStringLiteral("Верификатор"));
    resize(760, 480);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setDefault(true);
    btnSettings = new QPushButton(QStringLiteral("Настройка"), this);
    top->addWidget(btnRefresh);
    top->addWidget(btnSettings);
    top->addStretch(1);
    main->addLayout(top);

    m_model =
        new TRecordListModel({{QStringLiteral("Название приложения"), QStringLiteral("NAME_TASK")},
                              {QStringLiteral("Параметр"), QStringLiteral("PARAMS_NAME")},
                              {QStringLiteral("Ошибка"), QStringLiteral("ERROR")},
                              {QStringLiteral("OBJECT_ID"), QStringLiteral("OBJECT_ID")},
                              {QStringLiteral("LINK_ID"), QStringLiteral("LINK_ID")}},
                             this);
    grVerify = new QTableView(this);
    grVerify->setObjectName(QStringLiteral("grVerify"));
    grVerify->setModel(m_model);
    grVerify->setColumnHidden(kColObjectId, true);
    grVerify->setColumnHidden(kColLinkId, true);
    grVerify->verticalHeader()->hide();
    grVerify->horizontalHeader()->setStretchLastSection(true);
    grVerify->horizontalHeader()->setSectionsMovable(false);
    grVerify->setSelectionBehavior(QAbstractItemView::SelectRows);
    grVerify->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grVerify->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grVerify->setWordWrap(false);
    ShowNoDataText(*grVerify, QStringLiteral("Нет данных"));
    main->addWidget(grVerify, 1);
    connect(grVerify, &QAbstractItemView::doubleClicked, this, [this] { btnGoToClick(); });
    connect(grVerify->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { btnGoTo->setEnabled(current.isValid()); });

    auto* bottom = new QHBoxLayout;
    btnGoTo = new QPushButton(QStringLiteral("Перейти к объекту"), this);
    btnGoTo->setEnabled(false);
    btnExport = new QPushButton(QStringLiteral("Экспорт"), this);
    btnExport->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    btnClose = new QPushButton(QStringLiteral("Скрыть"), this);
    bottom->addWidget(btnGoTo);
    bottom->addWidget(btnExport);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    main->addLayout(bottom);

    connect(btnRefresh, &QPushButton::clicked, this,
            [this] { runStep([this] { btnRefreshClick(); }); });
    connect(btnSettings, &QPushButton::clicked, this,
            [this] { runStep([this] { btnSettingsClick(); }); });
    connect(btnGoTo, &QPushButton::clicked, this, [this] { btnGoToClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });

    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(grVerify);
    m_verifier.SetValue(kSqlText, verifier.GetValue(kSqlText).toString());
    m_verifier.SetValue(kListErr, verifier.GetValue(kListErr).toString());
    m_verifier.SetValue(kCountErr, verifier.GetValue(kCountErr).toInt());
    RestoreWindowGeometry(*this, GeometrySection(), geometryKeys());
    makeChecks();
    showRows();
}

TVerifyForm::~TVerifyForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grVerify);
}

std::unique_ptr<TVerifyForm>
TVerifyForm::CreateForVerifier(QWidget* owner, const TAssociativeArray& verifier, TChildDM* dm)
{
    return std::make_unique<TVerifyForm>(owner, verifier, dm);
}

void TVerifyForm::makeChecks()
{
    m_checks.Clear();
    const int count = m_verifier.GetValue(kCountErr).toInt();
    for (int i = 0; i < count; ++i) {
        TAssociativeArray* check = m_checks.Add();
        check->SetValue(kErrId, i);
        check->SetValue(kFlgErr, 1);
        check->SetValue(kErrName, QString());
    }
    btnSettings->setVisible(m_checks.GetCount() > 0);
}

void TVerifyForm::SetVerifier(const TAssociativeArray& verifier)
{
    const QString sql = verifier.GetValue(kSqlText).toString();
    const bool another = sql != m_verifier.GetValue(kSqlText).toString();
    m_verifier.SetValue(kSqlText, sql);
    m_verifier.SetValue(kListErr, verifier.GetValue(kListErr).toString());
    m_verifier.SetValue(kCountErr, verifier.GetValue(kCountErr).toInt());
    if (!another)
        return;
    makeChecks();
    m_results.Clear();
    showRows();
}

void TVerifyForm::SetObjectID(const QVariant& objId)
{
    m_objId = objId;
}

int TVerifyForm::ShowModal()
{
    setResult(0);
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TVerifyForm::showRows()
{
    m_model->Reset(&m_results);
    btnGoTo->setEnabled(grVerify->currentIndex().isValid());
}

void TVerifyForm::RunVerifier()
{
    if (!m_dm)
        return;
    TAssociativeArrayList rows;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        fb::Transaction& tr = m_dm->Connector().trBase;
        if (tr.isActive())
            tr.rollback();
        fb::TransactionGuard guard(tr);
        std::unique_ptr<fb::Query> q = m_dm->NewQuery(tr, m_verifier.GetValue(kSqlText).toString());
        const QStringList names = q->paramNames();
        if (names.contains(QStringLiteral("OBJ_ID")))
            q->setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(m_objId));
        // A check binds only where the statement has its parameter.
        for (int i = 0; i < m_checks.GetCount(); ++i) {
            const TAssociativeArray& check = *m_checks.GetItem(i);
            const QString name = kFlgErr + QString::number(check.GetValue(kErrId).toLongLong());
            if (names.contains(name))
                q->setParam(name, fb::Value::fromVariant(check.GetValue(kFlgErr)));
        }
        q->execute();
        RowsToRecords(*q, rows);
        q->close();
        guard.commit();
    }
    m_results.Assign(&rows);
    showRows();
}

void TVerifyForm::btnRefreshClick()
{
    RunVerifier();
    // Fixes made meanwhile show in the object window too.
    if (m_dm && m_dm->OwnerForm) {
        m_dm->OwnerForm->UpdateFocusedSummary();
        m_dm->OwnerForm->RefreshCurrentTab();
    }
}

void TVerifyForm::btnSettingsClick()
{
    std::unique_ptr<TSetting_VerifyForm> settings =
        TSetting_VerifyForm::CreateForChecks(nullptr, m_checks, m_dm);
    if (settings->ShowModal() == TSetting_VerifyForm::mrOk)
        RunVerifier();
}

void TVerifyForm::btnGoToClick()
{
    const QModelIndex current = grVerify->currentIndex();
    const TAssociativeArray* row = current.isValid() ? m_model->Record(current.row()) : nullptr;
    if (!row)
        return;
    const QVariant objectId = row->GetValue(QStringLiteral("OBJECT_ID"));
    if (blank(objectId) || objectId.toLongLong() == 0)
        return;
    done(mrOk);
    if (!m_dm)
        return;
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), objectId);
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        window->GoToObject(target);
}

void TVerifyForm::btnExportClick()
{
    runStep([this] {
        QStringList header;
        QList<int> shown;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!grVerify->isColumnHidden(c)) {
                shown.append(c);
                header.append(m_model->headerData(c, Qt::Horizontal).toString());
            }
        // In the order of the records.
        QuickExport(*this, header, m_results.GetCount(), [&](int r) {
            QVariantList values;
            const TAssociativeArray& row = *m_results.GetItem(r);
            for (const int c : shown)
                values.append(row.GetValue(m_model->Columns()[c].Key));
            return values;
        });
    });
}

bool TVerifyForm::runStep(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        os::showException(std::current_exception());
        return false;
    }
}

void TVerifyForm::closeEvent(QCloseEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TVerifyForm::reject()
{
    done(mrCancel);
}

void TVerifyForm::done(int result)
{
    // Closing is refused while an export runs.
    if (!isEnabled())
        return;
    if (isVisible())
        SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(result);
}

std::unique_ptr<QObject> CreateVerifyWindow(TChildDM& dm)
{
    return std::make_unique<TVerifyForm>(nullptr, TAssociativeArray(), &dm);
}

void SetVerifyWindowVerifier(QObject& window, const TAssociativeArray& verifier)
{
    if (auto* form = dynamic_cast<TVerifyForm*>(&window))
        form->SetVerifier(verifier);
}

} // namespace velmor
