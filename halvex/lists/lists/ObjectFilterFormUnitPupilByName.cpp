/*
 * A dialog that looks people up by name in the database and opens the chosen one in the owner's
 * window. Search runs one of two stored procedures, collects the result in m_rows and resets the
 * model over it; the current row then decides whether the jump is possible. The buttons' search,
 * export and navigation steps run through shown, which turns exceptions into a message. Closing by
 * button, Esc, title bar or jump ends in done, which stores the window's geometry.
 */
#include "ObjectFilterFormUnitPupilByName.h"

#include "Application.h"
#include "ChildDMUnit.h"
#include "ChildMDIUnit.h"
#include "FixedList.h"
#include "HostServices.h"
#include "ObjectWindow.h"
#include "Query.h"
#include "RecordRows.h"
#include "Transaction.h"
#include "UserSettingsFormUnit.h"
#include "VelmorDMConnectorUnit.h"
#include "VelmorVariants.h"
#include "WindowGeometryStore.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The kCol indexes used to hide columns count positions in this list, so the order here and those
// indexes must change together. The entries without a caption are the four identifiers the
// constructor hides; their values stay in the records for the jump.
QList<TFixedColumn> columns()
{
    return {{QString(), QStringLiteral("SCHOLAR_ID")},
            {QStringLiteral("ОУ"), QStringLiteral("OU_CAPTION"), false, 120},
            {QStringLiteral("Класс"), QStringLiteral("CLASS_CAPTION")},
            {QStringLiteral("Фамилия"), QStringLiteral("F"), false, 100},
            {QStringLiteral("Имя"), QStringLiteral("I"), false, 100},
            {QStringLiteral("Отчество"), QStringLiteral("O"), false, 100},
            {QString(), QStringLiteral("CLASS_ID")},
            {QString(), QStringLiteral("LINK_ID")},
            {QString(), QStringLiteral("CLASS_TYPE_ID")},
            {QStringLiteral("Дата рождения"), QStringLiteral("D"), true}};
}

TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    keys.editorMode = true; // written, never read
    return keys;
}

// Used by the constructor to restore, while done saves with the full set from geometryKeys.
TGeometryKeys restoredKeys()
{
    TGeometryKeys keys = geometryKeys();
    keys.editorMode = false;
    return keys;
}

} // namespace

// Saving and restoring both take the section name from here; with two different names a stored
// position would never come back.
QString TObjectFilterFormPupilByName::GeometrySection()
{
    return QStringLiteral("ObjectFilterFormPupilByName");
}

// The kind starts as Null, which makes Search look for pupils. The data module is kept as a plain
// pointer and is not owned, so it has to outlive the dialog.
TObjectFilterFormPupilByName::TObjectFilterFormPupilByName(QWidget* owner, TChildDM* dm)
    : QDialog(owner), m_dm(dm), m_rootId(VarNull()), m_kind(VarNull())
{
    setObjectName(QStringLiteral("ObjectFilterFormPupilByName"));
    setWindowTitle(QStringLiteral("Поиск ученика по фамилии"));
    resize(760, 480);
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    eSearch = new QLineEdit(this);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    btnSearch = new QPushButton(QStringLiteral("Искать"), this);
    // As the default button it also answers Enter in the search field.
    btnSearch->setDefault(true);
    top->addWidget(eSearch, 1);
    top->addWidget(btnSearch);
    main->addLayout(top);

    const QList<TFixedColumn> shown = columns();
    m_model = new TFixedListModel(shown, this);
    grFilteredObjectsList = MakeFixedListView(this, m_model, shown, QStringLiteral("grFilteredObjectsList"));
    for (const int hidden : {int(kColScholarId), int(kColClassId), int(kColLinkId), int(kColClassTypeId)})
        grFilteredObjectsList->setColumnHidden(hidden, true);
    grFilteredObjectsList->horizontalHeader()->setStretchLastSection(true);
    // The model is given the address of m_rows, and Search later refills that same list rather
    // than replacing it.
    m_model->Reset(&m_rows);
    main->addWidget(grFilteredObjectsList, 1);

    auto* bottom = new QHBoxLayout;
    btnGoToFocused = new QPushButton(QStringLiteral("Перейти к объекту"), this);
    btnGoToFocused->setEnabled(false);
    btnExport = new QPushButton(QStringLiteral("Экспорт"), this);
    btnExport->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    btnClose = new QPushButton(QStringLiteral("Скрыть"), this);
    bottom->addWidget(btnGoToFocused);
    bottom->addWidget(btnExport);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    main->addLayout(bottom);

    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnGoToFocused, &QPushButton::clicked, this, [this] { btnGoToFocusedClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(grFilteredObjectsList, &QAbstractItemView::doubleClicked, this, [this] { btnGoToFocusedClick(); });
    // This selection model belongs to the model the view has now; a later setModel would bring a
    // new one, and this connection would no longer fire.
    connect(grFilteredObjectsList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { focusedRecordChanged(); });
    // A model reset clears the current index without a currentChanged signal, so without this
    // connection the jump button could stay enabled after a new search.
    connect(grFilteredObjectsList->model(), &QAbstractItemModel::modelReset, this,
            [this] { focusedRecordChanged(); });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        UserSettingsForm->RegisterControl(grFilteredObjectsList);
    }
    // Comes after the default size above, so that a stored geometry takes precedence over 760 by
    // 480.
    RestoreWindowGeometry(*this, GeometrySection(), restoredKeys());
}

// Undoes the constructor's registration while the grid still exists: the child widgets are deleted
// later, by the base class destructor.
TObjectFilterFormPupilByName::~TObjectFilterFormPupilByName()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grFilteredObjectsList);
}

std::unique_ptr<TObjectFilterFormPupilByName> TObjectFilterFormPupilByName::CreateWithDM(QWidget* owner,
                                                                                       TChildDM* dm)
{
    return std::make_unique<TObjectFilterFormPupilByName>(owner, dm);
}

// The result is cleared first so that one left from an earlier showing cannot count, and whatever
// is not mrOk is reported as mrCancel.
int TObjectFilterFormPupilByName::ShowModal()
{
    setResult(0);
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TObjectFilterFormPupilByName::Search()
{
    if (!m_dm)
        return;
    // Kind 2 searches workers, for whom the class column is hidden; Null, empty or another kind
    // searches pupils and shows it again.
    const bool workers = !VarIsNullOrEmpty(m_kind) && m_kind.toInt() == 2;
    grFilteredObjectsList->setColumnHidden(kColClass, workers);
    // The result is gathered in a local list, so when the query throws, the records found earlier
    // stay in place.
    TAssociativeArrayList rows;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor on an exception too; otherwise the wait cursor would remain over the
        // error message.
        const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        fb::Transaction& tr = m_dm->Connector().trBase;
        // The transaction belongs to the connector, not to this search. One still active is rolled
        // back first, so uncommitted work on it is lost.
        if (tr.isActive())
            tr.rollback();
        fb::TransactionGuard guard(tr);
        std::unique_ptr<fb::Query> q =
            m_dm->NewQuery(tr, workers ? QStringLiteral("select * from R_WORKER_BY_NAME_GET(:NAME)")
                                       : QStringLiteral("select * from R_SCHOLAR_BY_NAME_GET(:NAME)"));
        // Exactly as typed: no trimming, no wildcards.
        q->setParam(QStringLiteral("NAME"), fb::Value(eSearch->text()));
        q->execute();
        RowsToRecords(*q, rows);
        q->close();
        guard.commit();
    }
    // Refilling the list does not notify the views; the Reset that follows does, and through
    // modelReset it also updates the jump button.
    m_rows.Assign(&rows);
    m_model->Reset(&m_rows);
}

void TObjectFilterFormPupilByName::focusedRecordChanged()
{
    btnGoToFocused->setEnabled(grFilteredObjectsList->currentIndex().isValid());
}

void TObjectFilterFormPupilByName::btnSearchClick()
{
    shown([this] { Search(); });
}

// Serves both the button and a double click. The record is looked up before the dialog closes and
// remains readable afterwards, because closing only hides the form and leaves m_rows alone.
void TObjectFilterFormPupilByName::btnGoToFocusedClick()
{
    const TAssociativeArray* row = m_model->Record(FocusedModelRow(*grFilteredObjectsList));
    done(mrOk);
    if (!row || !m_dm)
        return;
    const QVariant scholarId = row->GetValue(QStringLiteral("SCHOLAR_ID"));
    // A missing or zero identifier ends here with the dialog already closed and no jump made.
    if (VarIsNullOrEmpty(scholarId) || scholarId.toLongLong() == 0)
        return;
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), scholarId);
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    // When the data module's owner is not a TMDIChildForm, nothing is opened. An error during the
    // jump is still shown, although the dialog has gone.
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        shown([&] { window->GoToObject(target); });
}

void TObjectFilterFormPupilByName::btnExportClick()
{
    shown([this] { QuickExportInRecordOrder(*this, *grFilteredObjectsList, *m_model); });
}

// Runs the step at once, before returning, so callers may capture locals by reference. Catching
// everything here keeps exceptions from escaping a slot into Qt's event loop.
void TObjectFilterFormPupilByName::shown(const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
        os::showException(std::current_exception());
    }
}

void TObjectFilterFormPupilByName::closeEvent(QCloseEvent* event)
{
    // Makes the same check as done, but the event has to be ignored as well so that the window
    // stays open. Otherwise QDialog's handler calls reject, which leads to done with mrCancel.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TObjectFilterFormPupilByName::reject()
{
    done(mrCancel);
}

void TObjectFilterFormPupilByName::done(int result)
{
    // Closing is refused while an export runs.
    if (!isEnabled())
        return;
    // Has to come before QDialog::done, which hides the window; a repeated call on a hidden dialog
    // then leaves the stored geometry untouched.
    if (isVisible())
        SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(result);
}

// Creates the dialog without an owner widget, so the returned pointer alone controls its lifetime.
std::unique_ptr<QObject> CreateByNameSearchWindow(TChildDM& dm)
{
    return std::make_unique<TObjectFilterFormPupilByName>(nullptr, &dm);
}

} // namespace velmor
