/*
 * Builds the common window of the verifiers: a read-only grid over a record model, with buttons
 * for refresh, settings, going to the object, export and closing. A derived class fills m_results
 * in its RunVerifier and then calls showRows, which gives the list to the model and sets the state
 * of btnGoTo. Grid row, model row and index in m_results are the same number, since the grid never
 * sorts; focusedRow and the export rely on this.
 */
#include "VerifierWindow.h"

#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/lists/windows/QuickExport.h"
#include "halvex/base/VelmorVariants.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    return keys;
}

} // namespace

// The model must come from new and have no other owner: the window becomes its QObject parent and
// deletes it. Its last two columns have to be the object id and the link id.
TVerifierWindow::TVerifierWindow(QWidget* owner, const QString& geometrySection, TRecordListModel* model)
    : TListWindow(owner, geometrySection, geometryKeys()), m_objId(VarNull()), m_model(model)
{
    m_model->setParent(this);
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

    const int columns = m_model->columnCount();
    grVerify = new QTableView(this);
    grVerify->setObjectName(QStringLiteral("grVerify"));
    grVerify->setModel(m_model);
    // Counted from the end, so each verifier may have its own number of visible columns: with five
    // columns, 3 and 4 are hidden.
    grVerify->setColumnHidden(columns - 2, true);
    grVerify->setColumnHidden(columns - 1, true);
    grVerify->verticalHeader()->hide();
    grVerify->horizontalHeader()->setStretchLastSection(true);
    grVerify->horizontalHeader()->setSectionsMovable(false);
    grVerify->setSortingEnabled(false);
    grVerify->setSelectionBehavior(QAbstractItemView::SelectRows);
    grVerify->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grVerify->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grVerify->setWordWrap(false);
    ShowNoDataText(*grVerify);
    main->addWidget(grVerify, 1);
    connect(grVerify, &QAbstractItemView::doubleClicked, this, [this] { btnGoToClick(); });
    // Connected after setModel, since that call gives the view a new selection model. The lambda
    // reads btnGoTo only when it runs, so the button may be made further down.
    connect(grVerify->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { btnGoTo->setEnabled(current.isValid()); });

    main->addLayout(makeBottomRow(btnGoTo, btnExport, btnClose));
    btnGoTo->setObjectName(QStringLiteral("btnGoTo"));
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnClose->setObjectName(QStringLiteral("btnClose"));

    // A handler that fails shows its error itself or here.
    connect(btnRefresh, &QPushButton::clicked, this, [this] { RunShowingFailure([this] { btnRefreshClick(); }); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { RunShowingFailure([this] { btnSettingsClick(); }); });
    connect(btnGoTo, &QPushButton::clicked, this, [this] { btnGoToClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });

    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(grVerify);
}

TVerifierWindow::~TVerifierWindow()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grVerify);
}

void TVerifierWindow::showRows()
{
    // The model is given the address of m_results, so after a change to that list showRows has to
    // be called again before the grid is used.
    m_model->Reset(&m_results);
    WidenColumnsToTexts(*grVerify);
    // Set by hand because a selection model that is reset emits no currentRowChanged, and the
    // button would keep the state of the former rows.
    btnGoTo->setEnabled(grVerify->currentIndex().isValid());
}

const TAssociativeArray* TVerifierWindow::focusedRow() const
{
    // The pointer is into the current records; it should not be kept across a new run.
    const QModelIndex current = grVerify->currentIndex();
    return current.isValid() ? m_model->Record(current.row()) : nullptr;
}

void TVerifierWindow::btnExportClick()
{
    RunShowingFailure([this] {
        QStringList header;
        QList<int> shownColumns;
        // One list of visible columns serves both the header and the values, so the two stay
        // aligned. Of five columns with the last two hidden, it holds 0, 1 and 2.
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!grVerify->isColumnHidden(c)) {
                shownColumns.append(c);
                header.append(m_model->headerData(c, Qt::Horizontal).toString());
            }
        // In the order of the records.
        QuickExport(*this, windowTitle(), header, m_results.GetCount(), [&](int r) {
            // The values are taken from the records by column key, so they keep their types
            // instead of being the grid's texts.
            QVariantList values;
            const TAssociativeArray& row = *m_results.GetItem(r);
            for (const int c : shownColumns)
                values.append(row.GetValue(m_model->Columns()[c].Key));
            return values;
        });
    });
}

} // namespace velmor
