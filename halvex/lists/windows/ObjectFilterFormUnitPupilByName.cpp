/*
 * Looks people up by name on the server, lists them in a fixed grid, and from there opens one in
 * the object browser or exports the list. Search() picks one of two server procedures by the
 * stored kind, reads the answer into m_rows, sorts it in place and only then resets m_model with
 * it. The button handlers pass their work through RunShowingFailure, while Search() lets an error
 * out to its caller. The open button follows the grid's current index, which changes both by
 * moving in the grid and by a model reset.
 */
#include "ObjectFilterFormUnitPupilByName.h"

#include "FixedList.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The order must match the kCol numbers of the header, because columns are hidden and focused by
// them: the entry at 3 reads "F", and kColSurname is 3. The entries without a caption are the ones
// the constructor hides.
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

} // namespace

QString TObjectFilterFormPupilByName::GeometrySection()
{
    return QStringLiteral("ObjectFilterFormPupilByName");
}

// The kind starts as Null, so a search made before SetSearchKind looks for pupils.
TObjectFilterFormPupilByName::TObjectFilterFormPupilByName(QWidget* owner, TChildDM* dm)
    : TListWindow(owner, GeometrySection(), FixedListGeometryKeys()), m_dm(dm), m_rootId(VarNull()),
      m_kind(VarNull())
{
    setObjectName(QStringLiteral("ObjectFilterFormPupilByName"));
    setWindowTitle(QStringLiteral("Поиск ученика по фамилии"));
    resize(760, 480);
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    eSearch = new QLineEdit(this);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    btnSearch = new QPushButton(QStringLiteral("Искать"), this);
    btnSearch->setDefault(true);
    top->addWidget(eSearch, 1);
    top->addWidget(btnSearch);
    main->addLayout(top);

    const QList<TFixedColumn> listed = columns();
    m_model = new TFixedListModel(listed, this);
    grFilteredObjectsList = MakeFixedListView(this, m_model, listed, QStringLiteral("grFilteredObjectsList"));
    // The ids need no visible cells: opening a person reads SCHOLAR_ID and LINK_ID from the record
    // itself.
    for (const int hidden : {int(kColScholarId), int(kColClassId), int(kColLinkId), int(kColClassTypeId)})
        grFilteredObjectsList->setColumnHidden(hidden, true);
    grFilteredObjectsList->horizontalHeader()->setStretchLastSection(true);
    m_model->Reset(&m_rows);
    main->addWidget(grFilteredObjectsList, 1);

    main->addLayout(makeBottomRow(btnGoToFocused, btnExport, btnClose));

    // Enter on the found list opens the pupil it stands on, as a double
    // click does; in the search field it searches.
    grFilteredObjectsList->installEventFilter(this);
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnGoToFocused, &QPushButton::clicked, this, [this] { btnGoToFocusedClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(grFilteredObjectsList, &QAbstractItemView::doubleClicked, this, [this] { btnGoToFocusedClick(); });
    // Setting another model on the view would give it a new selection model and leave this
    // connection on the old one, so the view must have its final model by now.
    connect(grFilteredObjectsList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { focusedRecordChanged(); });
    // A reset drops the current index without emitting currentChanged, so the open button has to
    // be refreshed from here too.
    connect(grFilteredObjectsList->model(), &QAbstractItemModel::modelReset, this,
            [this] { focusedRecordChanged(); });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        UserSettingsForm->RegisterControl(grFilteredObjectsList);
    }
    restoreSavedGeometry();
}

// The grid is a child widget and is deleted by the base destructor after this body, so the pointer
// is still valid here.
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

void TObjectFilterFormPupilByName::Search()
{
    if (!m_dm)
        return;
    const bool workers = !VarIsNullOrEmpty(m_kind) && m_kind.toInt() == 2;
    // Set on each search, so the class column comes back when the kind changes from employees to
    // pupils.
    grFilteredObjectsList->setColumnHidden(kColClass, workers);
    const QString name = eSearch->text();
    // The name is bound as a parameter and not pasted into the SQL, so a quote in it needs no
    // escaping. If the query throws, the sort and the model reset below are skipped.
    ReadRecords(*this, *m_dm,
                workers ? QStringLiteral("select * from R_WORKER_BY_NAME_GET(:NAME)")
                        : QStringLiteral("select * from R_SCHOLAR_BY_NAME_GET(:NAME)"),
                [&name](fb::Query& q) {
                    // Exactly as typed: no trimming, no wildcards.
                    q.setParam(QStringLiteral("NAME"), fb::Value(name));
                },
                m_rows);
    // In Russian alphabetical order by surname, name and patronymic ("Ё"
    // with "Е"), on the screen and in the export alike: the server's order
    // puts "Ё" before "А". Equal names keep the server's order.
    const QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    // The first key that differs decides: two records with the surname "Иванов" compare as 0 on F
    // and are ordered by I, then by O.
    const auto before = [&](const TAssociativeArray& a, const TAssociativeArray& b) {
        for (const char* key : {"F", "I", "O"}) {
            const int c = collator.compare(a.GetValue(QString::fromLatin1(key)).toString(),
                                           b.GetValue(QString::fromLatin1(key)).toString());
            if (c != 0)
                return c < 0;
        }
        return false;
    };
    // An insertion sort that moves a record up by swapping neighbours. Б, В, А becomes Б, А, В and
    // then А, Б, В. A swap needs a strictly smaller record, which is what leaves equal names in
    // their order.
    for (int i = 1; i < m_rows.GetCount(); ++i)
        for (int j = i; j > 0 && before(*m_rows.GetItem(j), *m_rows.GetItem(j - 1)); --j)
            m_rows.Exchange(j, j - 1);
    m_model->Reset(&m_rows);
    // The first one found stands selected in the list, which takes the keys:
    // Enter then opens that pupil.
    if (m_model->rowCount() > 0) {
        // The surname column is used because column 0 is hidden.
        grFilteredObjectsList->setCurrentIndex(grFilteredObjectsList->model()->index(0, kColSurname));
        grFilteredObjectsList->setFocus();
    }
}

// Enter on the numeric keypad carries KeypadModifier, so that one is let through while Ctrl, Shift
// or Alt leave the key to the base class. Returning true stops the key here, before it can reach
// the dialog and press its default button, the search.
bool TObjectFilterFormPupilByName::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grFilteredObjectsList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier) && grFilteredObjectsList->currentIndex().isValid()) {
            btnGoToFocusedClick();
            return true;
        }
    }
    return TListWindow::eventFilter(watched, event);
}

void TObjectFilterFormPupilByName::focusedRecordChanged()
{
    btnGoToFocused->setEnabled(grFilteredObjectsList->currentIndex().isValid());
}

void TObjectFilterFormPupilByName::btnSearchClick()
{
    RunShowingFailure([this] { Search(); });
}

void TObjectFilterFormPupilByName::btnGoToFocusedClick()
{
    // The focused record is looked up before the window closes but read afterwards, so closing
    // must not delete the window or clear its rows. The window closes even when no record is
    // focused.
    const TAssociativeArray* row = m_model->Record(FocusedModelRow(*grFilteredObjectsList));
    done(mrOk);
    if (!row || !m_dm)
        return;
    const QVariant scholarId = row->GetValue(QStringLiteral("SCHOLAR_ID"));
    if (VarIsNullOrEmpty(scholarId) || scholarId.toLongLong() == 0)
        return;
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), scholarId);
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    // The cast gives null when the module's owner is absent or another kind of form, and then
    // nothing is opened.
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        RunShowingFailure([&] { window->GoToObject(target); });
}

void TObjectFilterFormPupilByName::btnExportClick()
{
    RunShowingFailure([this] { QuickExportInRecordOrder(*this, *grFilteredObjectsList, *m_model); });
}

// With no parent widget, the returned pointer is the sole owner of the window.
std::unique_ptr<QObject> CreateByNameSearchWindow(TChildDM& dm)
{
    return std::make_unique<TObjectFilterFormPupilByName>(nullptr, &dm);
}

} // namespace velmor
