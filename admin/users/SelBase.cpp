/*
 * Lets the user pick one record of a dataset in a modal grid. The form works on the caller's
 * dataset and not on a copy: each change of the grid's row moves the dataset through choose, so
 * after accepting, the caller reads the choice from the current record. SelectBase wraps building,
 * running and closing the form.
 */
#include "SelBase.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/DataSetModel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One runner is shared by all forms. It starts out empty, which runModal takes as a call for
// exec().
TSelBaseForm::ModalRunner& modalRunner()
{
    static TSelBaseForm::ModalRunner runner;
    return runner;
}

} // namespace

TSelBaseForm::TSelBaseForm(fb::DataSet& dataSet, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet)
{
    setObjectName(QStringLiteral("SelBaseForm"));
    setWindowTitle(QStringLiteral("Выбор базы"));
    dsBases = new fb::DataSetModel(&dataSet, this);
    dsBases->setReadOnly(true);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(dsBases);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A list of rows: Tab goes on to the next part of the window.
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    const int shown = dsBases->columnOfField(QStringLiteral("BNAME"));
    for (int c = 0; c < dsBases->columnCount(); ++c)
        DBGrid1->setColumnHidden(c, c != shown);
    // The grid starts on the dataset's own record. The connection to choose is made further down,
    // so this selection does not move the dataset.
    if (dataSet.recNo() >= 0)
        DBGrid1->selectRow(dataSet.recNo());

    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    const bool rows = !dataSet.isEmpty();
    bOk->setEnabled(rows);
    bOk->setDefault(rows);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);

    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TSelBaseForm::DBGrid1DblClick);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { choose(current.row()); });
}

TSelBaseForm::~TSelBaseForm() = default;

// Rows outside the dataset are ignored, such as the -1 of an invalid index when the grid has no
// current row. The move happens at once, so the dataset stays on the last row visited even after a
// cancel.
void TSelBaseForm::choose(int row)
{
    if (row >= 0 && row < m_dataSet.recordCount())
        m_dataSet.moveTo(row);
}

void TSelBaseForm::DBGrid1DblClick()
{
    // A double click follows the same rule as OK, so an empty list cannot be accepted.
    if (bOk->isEnabled())
        accept();
}

void TSelBaseForm::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}

int TSelBaseForm::runModal()
{
    if (modalRunner())
        return modalRunner()(*this);
    return exec();
}

bool SelectBase(fb::DataSet& dataSet)
{
    // The inner block destroys the form before the pending events are handled, so the dialog is
    // gone when the caller goes on.
    int result = QDialog::Rejected;
    {
        TSelBaseForm form(dataSet);
        result = form.runModal();
    }
    QCoreApplication::processEvents();
    return result == QDialog::Accepted;
}
