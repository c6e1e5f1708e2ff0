#include "BaseList.h"

#include "common/mDialogs.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString CoursesSql = QStringLiteral("SELECT BID, BName FROM BaseDict WHERE BID < 0 ORDER BY BName");
const QString DeleteSql = QStringLiteral("DELETE FROM BASEDICT WHERE BID = ?BID");
} // namespace

TBaseListForm::TBaseListForm(QWidget* parent)
    : QDialog(parent)
    , gBase(new QTableWidget(this))
    , bClose(new QPushButton(QStringLiteral("Закрыть"), this))
    , bDelete(new QPushButton(QStringLiteral("Удалить"), this))
{
    setWindowTitle(QStringLiteral("Учебные курсы"));
    resize(493, 381);
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    gBase->setColumnCount(1);
    gBase->setHorizontalHeaderLabels({QStringLiteral("Название")});
    gBase->horizontalHeader()->setStretchLastSection(true);
    gBase->verticalHeader()->hide();
    gBase->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gBase->setSelectionBehavior(QAbstractItemView::SelectRows);
    gBase->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bClose);
    buttons->addWidget(bDelete);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(gBase, 1);
    layout->addLayout(buttons);

    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bDelete, &QPushButton::clicked, this, &TBaseListForm::aDelExecute);
    reload();
}

TBaseListForm::~TBaseListForm()
{
    try {
        CommitIfActive(dmStat->tDefault);
    } catch (const std::exception&) {
    }
}

void TBaseListForm::reload()
{
    fb::Transaction& tr = dmStat->tDefault;
    tr.start();
    const QList<fb::Row> rows = tr.queryRows(CoursesSql);
    const int current = qMax(0, gBase->currentRow());
    m_ids.clear();
    gBase->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_ids << rows[i][0].toInt();
        gBase->setItem(i, 0, new QTableWidgetItem(rows[i][1].toString()));
    }
    if (!rows.isEmpty())
        gBase->setCurrentCell(qMin(current, int(rows.size()) - 1), 0);
    updateActions();
}

void TBaseListForm::updateActions()
{
    bDelete->setEnabled(!m_ids.isEmpty());
}

void TBaseListForm::aDelExecute()
{
    const int row = gBase->currentRow();
    if (row < 0 || row >= m_ids.size() || !Sure(false))
        return;
    try {
        TdmStat::BeginWaitCursor();
        fb::Transaction& tr = dmStat->tDefault;
        tr.start();
        try {
            dmStat->ExecWorkSQL(DeleteSql, tr, false, {{QStringLiteral("BID"), m_ids[row]}});
        } catch (...) {
            tr.rollbackRetaining();
            throw;
        }
        tr.commitRetaining();
        TdmStat::EndWaitCursor();
    } catch (const os::EAbort&) {
        TdmStat::EndWaitCursor();
    } catch (const std::exception& e) {
        TdmStat::EndWaitCursor();
        // The list stays open with the course still in it.
        Err(os::exceptionMessage(e));
    }
    reload();
}
