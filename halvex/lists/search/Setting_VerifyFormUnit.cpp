/*
 * Lets the user tick which checks of a verifier are reported. The constructor copies the caller's
 * check rows into a table, one grid row per check in the same order, and ticks change only the
 * table. btnRefreshClick writes the ticks back into the caller's list before it closes with mrOk;
 * every other way out leaves the list alone. All closing runs through done, which refuses while
 * the dialog is disabled and saves the geometry while it is still visible.
 */
#include "Setting_VerifyFormUnit.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Application.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The hidden first column carries Err_ID as text, from which btnRefreshClick reads it back.
enum : int
{
    kColErrId = 0,
    kColTick = 1,
    kColName = 2
};

TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    return keys;
}

} // namespace

QString TSetting_VerifyForm::GeometrySection()
{
    return QStringLiteral("Setting_VerifyForm");
}

// Keeps a reference to the checks, not a copy, so the list must outlive the dialog and must not be
// reordered while it is open.
TSetting_VerifyForm::TSetting_VerifyForm(QWidget* owner, TAssociativeArrayList& checks, TChildDM*)
    : QDialog(owner), m_checks(checks)
{
    setObjectName(QStringLiteral("Setting_VerifyForm"));
    setWindowTitle(QStringLiteral("Настройка"));
    resize(420, 420);
    auto* main = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Перечень отображаемых ошибок"), this);
    auto* groupLayout = new QVBoxLayout(group);
    grColumns = new QTableWidget(0, 3, group);
    grColumns->setObjectName(QStringLiteral("grColumns"));
    grColumns->setHorizontalHeaderLabels(
        {QStringLiteral("Err_ID"), QString(), QStringLiteral("Название колонки")});
    grColumns->setColumnHidden(kColErrId, true);
    grColumns->verticalHeader()->hide();
    grColumns->horizontalHeader()->setStretchLastSection(true);
    grColumns->setSelectionBehavior(QAbstractItemView::SelectRows);
    grColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShowNoDataText(*grColumns);
    groupLayout->addWidget(grColumns);
    main->addWidget(group, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(grColumns);

    RestoreWindowGeometry(*this, GeometrySection(), geometryKeys());
    grColumns->setUpdatesEnabled(false);
    grColumns->setRowCount(m_checks.GetCount());
    for (int i = 0; i < m_checks.GetCount(); ++i) {
        const TAssociativeArray& check = *m_checks.GetItem(i);
        auto* id = new QTableWidgetItem(check.GetValue(QStringLiteral("Err_ID")).toString());
        grColumns->setItem(i, kColErrId, id);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Only the number 1 is shown ticked; 0, Null or a 2 comes up unticked, and would be
        // written back as 0 on "Обновить".
        tick->setCheckState(check.GetValue(QStringLiteral("FLGERR")).toInt() == 1 ? Qt::Checked
                                                                                  : Qt::Unchecked);
        grColumns->setItem(i, kColTick, tick);
        auto* name = new QTableWidgetItem(check.GetValue(QStringLiteral("Err_Name")).toString());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grColumns->setItem(i, kColName, name);
    }
    grColumns->resizeColumnToContents(kColTick);
    grColumns->setUpdatesEnabled(true);
    // A check's description is read whole, wrapped where the screen is narrow.
    WidenWindowForRows(*grColumns);
}

TSetting_VerifyForm::~TSetting_VerifyForm()
{
    // Pairs with RegisterControl in the constructor; grColumns still exists here, as child widgets
    // are deleted only by the base destructor.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grColumns);
}

std::unique_ptr<TSetting_VerifyForm>
TSetting_VerifyForm::CreateForChecks(QWidget* owner, TAssociativeArrayList& checks, TChildDM* dm)
{
    return std::make_unique<TSetting_VerifyForm>(owner, checks, dm);
}

int TSetting_VerifyForm::ShowModal()
{
    // Clears the code left by an earlier showing, so that the dialog can be shown again.
    setResult(0);
    // Esc and the title bar end with QDialog's Rejected, which is 0; mapping everything but mrOk
    // to mrCancel gives the caller just two outcomes.
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TSetting_VerifyForm::SetTicked(int row, bool ticked)
{
    if (QTableWidgetItem* tick = grColumns->item(row, kColTick))
        tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool TSetting_VerifyForm::IsTicked(int row) const
{
    // A row outside the grid has no item: IsTicked then answers false, and SetTicked does nothing.
    const QTableWidgetItem* tick = grColumns->item(row, kColTick);
    return tick && tick->checkState() == Qt::Checked;
}

void TSetting_VerifyForm::btnRefreshClick()
{
    // Row i of the grid is check row i.
    for (int i = 0; i < grColumns->rowCount() && i < m_checks.GetCount(); ++i) {
        TAssociativeArray& check = *m_checks.GetItem(i);
        bool ok = false;
        // The text "7" goes back as the number 7. An empty or non-numeric text makes ok false and
        // the Err_ID becomes Null, not 0, which would be a valid id.
        const qlonglong id = grColumns->item(i, kColErrId)->text().toLongLong(&ok);
        check.SetValue(QStringLiteral("Err_ID"), ok ? QVariant(id) : VarNull());
        check.SetValue(QStringLiteral("FLGERR"), IsTicked(i) ? 1 : 0);
    }
    done(mrOk);
}

void TSetting_VerifyForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open while it is disabled; otherwise the base handler
    // goes on to reject() and so to done.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSetting_VerifyForm::done(int result)
{
    if (!isEnabled())
        return;
    // Must come before QDialog::done, which hides the window. A dialog that was never shown has no
    // geometry of the user's to keep, so nothing is saved for it.
    if (isVisible())
        SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(result);
}

} // namespace velmor
