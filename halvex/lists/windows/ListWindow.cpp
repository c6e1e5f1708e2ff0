#include "ListWindow.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QCloseEvent>
#include <QTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

namespace velmor {

TListWindow::TListWindow(QWidget* owner, const QString& geometrySection, const TGeometryKeys& savedKeys)
    : QDialog(owner), m_geometrySection(geometrySection), m_savedKeys(savedKeys)
{
}

TListWindow::~TListWindow() = default;

int TListWindow::ShowModal()
{
    setResult(0);
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TListWindow::restoreSavedGeometry()
{
    TGeometryKeys keys = m_savedKeys;
    keys.editorMode = false;
    RestoreWindowGeometry(*this, m_geometrySection, keys);
}

QHBoxLayout* TListWindow::makeBottomRow(QPushButton*& goTo, QPushButton*& exportButton, QPushButton*& close)
{
    auto* bottom = new QHBoxLayout;
    goTo = new QPushButton(QStringLiteral("Перейти к объекту"), this);
    goTo->setEnabled(false);
    exportButton = new QPushButton(QStringLiteral("Экспорт"), this);
    exportButton->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    close = new QPushButton(QStringLiteral("Скрыть"), this);
    bottom->addWidget(goTo);
    bottom->addWidget(exportButton);
    bottom->addStretch(1);
    bottom->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { done(mrCancel); });
    return bottom;
}

void TListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FitWindowToContent(*this);
}

void TListWindow::closeEvent(QCloseEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TListWindow::reject()
{
    done(mrCancel);
}

void TListWindow::done(int result)
{
    // Closing is refused while an export runs.
    if (!isEnabled())
        return;
    if (isVisible())
        SaveWindowGeometry(*this, m_geometrySection, m_savedKeys);
    QDialog::done(result);
}

void ReadRecords(QWidget& window, TChildDM& dm, const QString& sql, const std::function<void(fb::Query&)>& bind,
                 TAssociativeArrayList& rows)
{
    // The read runs on the window's own transaction: the school's
    // procedures behind these lists write their trace rows, and a read on
    // an attachment of its own would wait for what this program itself
    // holds uncommitted.
    Q_UNUSED(window);
    TAssociativeArrayList read;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        fb::Transaction& tr = dm.Connector().trBase;
        RunInDiscipline(tr, TDiscipline::WriteAfterRollback, [&] {
            std::unique_ptr<fb::Query> q = dm.NewQuery(tr, sql);
            bind(*q);
            q->execute();
            RowsToRecords(*q, read);
            q->close();
        });
    }
    rows.Assign(&read);
}

} // namespace velmor
