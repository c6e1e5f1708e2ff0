/*
 * Runs the modal window in which a user composes, saves and starts a search over a chain of object
 * types. All its state sits in m_def, and the two grids, the combo boxes and the buttons only show
 * it: a click or a delegate hook calls m_def, then the widgets are filled or redrawn from it.
 * Steps that add or remove rows reset the grid models and expand them anew, while steps that
 * change values only refresh them. Calls that may raise during a user's step run inside
 * RunShowingFailure. Closing depends on the close permission in m_def, which a failed search
 * withdraws and the cancel path restores.
 */
#include "SearchFieldsFormUnit.h"

#include "halvex/browser/valueediting/KeysToEditor.h"

#include "SearchGridDelegate.h"
#include "SearchGridModel.h"
#include "SearchParamPopupFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/valueediting/KeysToEditor.h"
#include "halvex/lists/MainWindowPlace.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/lists/filters/SavedChoiceRow.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Application.h"
#include "platform/os/FirstField.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velmor {

namespace {

constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// A missing key and a null value both come back as an empty string, so callers can pass the result
// straight to a combo box or a text lookup.
QString textOf(const TAssociativeArray& row, const QString& key)
{
    const QVariant v = row.HasKey(key) ? row.GetValue(key) : QVariant();
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

// The grids' captions name the object's column and the parameter's under it
// ("Объект поиска / Параметр"): each on two lines, broken after its " / ",
// so that the columns stand side by side in a narrow window. The grid is
// never narrower than its captions need side by side.
class TwoLineCaptions : public QHeaderView
{
public:
    explicit TwoLineCaptions(QTreeView& view) : QHeaderView(Qt::Horizontal, &view), m_view(view)
    {
        // A header made by hand starts with fixed sections, unlike the one QTreeView makes for
        // itself.
        setSectionsMovable(true);
        // TextWordWrap is a text flag, not an alignment flag, hence the conversion; without it the
        // caption would be painted on one line and the second line's height would stay empty.
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::Alignment(Qt::TextWordWrap));
    }

    // The grid's least width: its shown columns at their captions' widths,
    // its frame and a vertical scroll bar.
    void FitViewMinimum()
    {
        int wide = 0;
        for (int c = 0; c < count(); ++c)
            if (!isSectionHidden(c))
                wide += sectionSizeHint(c);
        // The scroll bar is counted even while none is shown, so the captions still fit once the
        // rows overflow. Columns of 120, 90 and 80 with a frame of 1 and a bar of 16 give 290 + 2
        // + 16 = 308.
        wide += 2 * m_view.frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_view);
        m_view.setMinimumWidth(wide);
    }

protected:
    // Takes the size for the one-line caption, swaps the caption's full width for that of its
    // longer half and adds one line of height. With a base of 216 x 24, a caption 200 wide, halves
    // of 110 and 84 and a line spacing of 16, the section becomes 127 x 40.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const QSize line = QHeaderView::sectionSizeFromContents(logicalIndex);
        // The header is installed before the model in makeGrid, so it can be asked for a size
        // while there is no caption to split.
        if (!model())
            return line;
        const QString caption = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const qsizetype split = caption.indexOf(QStringLiteral(" / "));
        if (split < 0)
            return line;
        const QFontMetrics fm(font());
        // The slash stays on the first line and the blank after it belongs to neither. In "Объект
        // поиска / Параметр" the split is 13, so left(15) ends with the slash and mid(16) starts
        // at "Параметр".
        const int longest = std::max(fm.horizontalAdvance(caption.left(split + 2)),
                                     fm.horizontalAdvance(caption.mid(split + 3)));
        // Each of the two lines within the section, with a pixel to spare
        // for rounding in the wrap.
        return {line.width() - fm.horizontalAdvance(caption) + longest + 1, line.height() + fm.lineSpacing()};
    }

    // The minimum is a sum of caption widths, frame and scroll bar, all of which follow the font
    // or the style, so it is computed again when either changes.
    void changeEvent(QEvent* event) override
    {
        QHeaderView::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            FitViewMinimum();
    }

private:
    QTreeView& m_view;
};

// How a grid's columns share its width: the conditions' grid scrolls
// sideways to a field's whole name; the fields' grid keeps its tick column
// in sight at the right edge and its names take what is left, a longer one
// on more lines.
enum class GridFit { ScrollToNames, TicksInSight };

QTreeView* makeGrid(QWidget* parent, const QString& name, TSearchGridModel* model, TSearchGridDelegate* delegate,
                    GridFit fit)
{
    auto* grid = new QTreeView(parent);
    grid->setObjectName(name);
    auto* captions = new TwoLineCaptions(*grid);
    grid->setHeader(captions);
    grid->setModel(model);
    // Has to follow setModel: without a model the header has no sections, and the minimum would
    // cover just the frame and the scroll bar.
    captions->FitViewMinimum();
    // The view does not take ownership of a delegate; the caller gives it a parent that keeps it
    // alive.
    grid->setItemDelegate(delegate);
    // Typing is not among the triggers. In the conditions' grid the form's eventFilter catches
    // typed characters on a value cell and opens the value's own editor.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                          | QAbstractItemView::EditKeyPressed);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setAllColumnsShowFocus(true);
    ShowNoDataText(*grid);
    if (fit == GridFit::TicksInSight) {
        // Left on, the last section would stretch too and take width from the names, which are
        // meant to have all that remains.
        grid->header()->setStretchLastSection(false);
        grid->header()->setSectionResizeMode(TSearchGridModel::ColCaption, QHeaderView::Stretch);
        grid->setWordWrap(true);
        // With uniform heights the view would use one row's height for all rows and cut off names
        // that wrap to more lines.
        grid->setUniformRowHeights(false);
        // The rows take their heights anew at the names' new width.
        QObject::connect(grid->header(), &QHeaderView::sectionResized, grid, [grid] { grid->doItemsLayout(); });
        return grid;
    }
    grid->header()->setStretchLastSection(true);
    KeepLastColumnWhole(*grid);
    return grid;
}

// The conditions or fields read again, all open and their columns as wide as
// their texts.
void expandSearchGrid(QTreeView& grid, GridFit fit)
{
    // A model reset forgets which rows were open, so this function follows each Reset of a grid.
    grid.expandAll();
    WidenColumnsToTexts(grid);
    // A stretched name column gets its width from the view, so the widening below applies to the
    // conditions' grid alone.
    if (fit == GridFit::TicksInSight)
        return;
    // A field's name whole however long its path: the grid scrolls sideways
    // where the window cannot widen for it (below).
    QAbstractItemView& view = grid;
    // Asked through the base class because QTreeView declares sizeHintForColumn protected. The
    // column is only ever widened here: a hint of 300 against a width of 220 sets 300, a hint of
    // 150 leaves 220.
    if (const int names = view.sizeHintForColumn(0); names > grid.columnWidth(0))
        grid.setColumnWidth(0, names);
    KeepLastColumnWhole(grid);
    // The window as wide as a longer name needs beside the other columns'
    // captions, as far as the screen allows.
    if (grid.isVisible())
        WidenWindowForColumns(grid);
}

} // namespace

// Restoring, the check for a complete stored place and the saving in done all use this one name;
// they have to agree or the window would not find its own geometry.
QString TSearchFieldsForm::GeometrySection()
{
    return QStringLiteral("SearchFieldsForm");
}

// The models come first because buildControls hands them to the grids, and the controls come
// before the stored geometry so that it overrides the default size set there.
TSearchFieldsForm::TSearchFieldsForm(QWidget* owner, TChildDM* dm) : QDialog(owner), m_def(dm), m_rootObjId(VarNull())
{
    m_conditions = new TSearchGridModel(m_def, TSearchGridModel::Kind::Conditions, this);
    m_fields = new TSearchGridModel(m_def, TSearchGridModel::Kind::Fields, this);
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        // The destructor unregisters the same four controls; a control added to one list belongs
        // in the other as well.
        for (QWidget* control : {static_cast<QWidget*>(grSearchParams), static_cast<QWidget*>(grSearchFields),
                                 static_cast<QWidget*>(cbSearchObjectType), static_cast<QWidget*>(cbSearchList)})
            UserSettingsForm->RegisterControl(control);
    }
    // Placed by the stored geometry only when all of it is there.
    RestoreWindowGeometry(*this, GeometrySection(), TGeometryKeys{});
    m_centreOnShow = !WholePlaceStored(GeometrySection());
    m_def.SetClosePermission(true);
    refreshAll();
}

// The child controls are still alive in this body, since QWidget's destructor deletes them
// afterwards, so they can be unregistered here before their pointers go stale.
TSearchFieldsForm::~TSearchFieldsForm()
{
    if (UserSettingsForm)
        for (QWidget* control : {static_cast<QWidget*>(grSearchParams), static_cast<QWidget*>(grSearchFields),
                                 static_cast<QWidget*>(cbSearchObjectType), static_cast<QWidget*>(cbSearchList)})
            UserSettingsForm->UnregisterControl(control);
}

void TSearchFieldsForm::buildControls()
{
    setObjectName(QStringLiteral("SearchFieldsForm"));
    setWindowTitle(QStringLiteral("Настройка списка"));
    resize(640, 560);
    auto* main = new QVBoxLayout(this);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    main->addWidget(Pages, 1);

    // Conditions.
    auto* criteria = new QWidget(Pages);
    auto* criteriaLayout = new QVBoxLayout(criteria);
    criteriaLayout->addWidget(new QLabel(QStringLiteral("Выберите объект для поиска:"), criteria));
    auto* typeRow = new QHBoxLayout;
    cbSearchObjectType = new QComboBox(criteria);
    cbSearchObjectType->setObjectName(QStringLiteral("cbSearchObjectType"));
    // The kind's name whole: the list takes the row's width, never less than
    // its longest name, and its buttons go on the row below.
    cbSearchObjectType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbSearchObjectType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnSearchObjectAdd = new QPushButton(QStringLiteral("Добавить объект в поиск"), criteria);
    btnSearchObjectAdd->setObjectName(QStringLiteral("btnSearchObjectAdd"));
    btnSearchObjectDel = new QPushButton(QStringLiteral("Удалить объект из поиска"), criteria);
    btnSearchObjectDel->setObjectName(QStringLiteral("btnSearchObjectDel"));
    criteriaLayout->addWidget(cbSearchObjectType);
    typeRow->addWidget(btnSearchObjectAdd);
    typeRow->addWidget(btnSearchObjectDel);
    typeRow->addStretch(1);
    criteriaLayout->addLayout(typeRow);

    // Both grids' delegates get the same hooks, so each hook has to find out from the index which
    // grid and which kind of row it is asked about.
    TSearchGridDelegate::Hooks hooks;
    hooks.isEllipsis = [this](const QModelIndex& index) { return isValueCell(index); };
    hooks.ellipsis = [this](const QModelIndex& index) { CellEllipsis(index); };
    hooks.choices = [this](const QModelIndex& index, int& current) { return CellChoices(index, current); };
    hooks.chosen = [this](const QModelIndex& index, int item, const QString& text) { CellChosen(index, item, text); };
    // One delegate per grid: each closes only its own view's editors.
    grSearchParams = makeGrid(criteria, QStringLiteral("grSearchParams"), m_conditions,
                              new TSearchGridDelegate(hooks, this), GridFit::ScrollToNames);
    grSearchParams->installEventFilter(this);
    m_typedKeys = new TKeysToEditor(grSearchParams);
    criteriaLayout->addWidget(grSearchParams, 1);
    auto* paramRow = new QHBoxLayout;
    btnSearchParamAdd = new QToolButton(criteria);
    btnSearchParamAdd->setObjectName(QStringLiteral("btnSearchParamAdd"));
    btnSearchParamAdd->setText(QStringLiteral("+"));
    btnSearchParamAdd->setToolTip(QStringLiteral("Добавить критерий поиска"));
    btnSearchParamDel = new QToolButton(criteria);
    btnSearchParamDel->setObjectName(QStringLiteral("btnSearchParamDel"));
    btnSearchParamDel->setText(QStringLiteral("-"));
    btnSearchParamDel->setToolTip(QStringLiteral("Удалить критерий поиска"));
    paramRow->addWidget(btnSearchParamAdd);
    paramRow->addWidget(btnSearchParamDel);
    paramRow->addStretch(1);
    criteriaLayout->addLayout(paramRow);
    Pages->addTab(criteria, QStringLiteral("Критерии поиска"));

    // Fields.
    auto* display = new QWidget(Pages);
    auto* displayLayout = new QVBoxLayout(display);
    grSearchFields = makeGrid(display, QStringLiteral("grSearchFields"), m_fields, new TSearchGridDelegate(hooks, this),
                              GridFit::TicksInSight);
    displayLayout->addWidget(grSearchFields, 1);
    btnSelection = new QToolButton(display);
    btnSelection->setObjectName(QStringLiteral("btnSelection"));
    btnSelection->setText(QStringLiteral("Выделение"));
    btnSelection->setPopupMode(QToolButton::InstantPopup);
    actSelectAll = new QAction(QStringLiteral("Выделить всё"), this);
    actClearSelection = new QAction(QStringLiteral("Снять выделение"), this);
    auto* menu = new QMenu(btnSelection);
    menu->addAction(actSelectAll);
    menu->addAction(actClearSelection);
    btnSelection->setMenu(menu);
    auto* selectionRow = new QHBoxLayout;
    selectionRow->addWidget(btnSelection);
    selectionRow->addStretch(1);
    displayLayout->addLayout(selectionRow);
    Pages->addTab(display, QStringLiteral("Отображение полей в списке"));

    // Saved searches and the buttons.
    main->addWidget(new QLabel(QStringLiteral("Сохраненные варианты поиска:"), this));
    const TSavedChoiceRow saved = MakeSavedChoiceRow(this, QStringLiteral("cbSearchList"),
                                                     QStringLiteral("btnSearchSave"), QStringLiteral("btnSearchDel"));
    cbSearchList = saved.names;
    btnSearchSave = saved.save;
    btnSearchDel = saved.remove;
    main->addLayout(saved.layout);
    auto* buttons = new QHBoxLayout;
    btnSearchStart = new QPushButton(QStringLiteral("ПОИСК"), this);
    btnSearchStart->setObjectName(QStringLiteral("btnSearchStart"));
    btnSearchStart->setDefault(true);
    btnSearchCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnSearchCancel->setObjectName(QStringLiteral("btnSearchCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnSearchStart);
    buttons->addWidget(btnSearchCancel);
    main->addLayout(buttons);

    connect(btnSearchObjectAdd, &QPushButton::clicked, this, [this] { btnSearchObjectAddClick(); });
    connect(btnSearchObjectDel, &QPushButton::clicked, this, [this] { btnSearchObjectDelClick(); });
    connect(btnSearchParamAdd, &QToolButton::clicked, this, [this] { btnSearchParamAddClick(); });
    connect(btnSearchParamDel, &QToolButton::clicked, this, [this] { btnSearchParamDelClick(); });
    connect(btnSearchStart, &QPushButton::clicked, this, [this] { btnSearchStartClick(); });
    connect(btnSearchCancel, &QPushButton::clicked, this, [this] { btnSearchCancelClick(); });
    connect(btnSearchSave, &QToolButton::clicked, this, [this] { btnSearchSaveClick(); });
    connect(btnSearchDel, &QToolButton::clicked, this, [this] { btnSearchDelClick(); });
    // The activated signal comes only from the user's own choice. A signal for every index change
    // would also fire while refreshSavedSearches refills the box and would load a search again.
    connect(cbSearchList, &QComboBox::activated, this, [this](int index) { cbSearchListChosen(index); });
    // Ticks change but no row comes or goes, so a refresh is enough and the grid keeps its open
    // rows and current cell.
    connect(actSelectAll, &QAction::triggered, this, [this] {
        m_def.SelectAll();
        m_fields->Refresh();
    });
    connect(actClearSelection, &QAction::triggered, this, [this] {
        m_def.ClearSelection();
        m_fields->Refresh();
    });
    // Connected after makeGrid has set the model, because setModel gives the view a new selection
    // model and a connection to the former one would be lost.
    connect(grSearchParams->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateButtons(); });
}

// Any result other than mrOk is reported as mrCancel, so the caller has two outcomes to handle.
int TSearchFieldsForm::ShowModal()
{
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TSearchFieldsForm::SetRootObject(const QVariant& objId)
{
    m_rootObjId = objId;
}

void TSearchFieldsForm::SetTypeID(const QVariant& typeId)
{
    // The same type again changes nothing, so the user's unsaved conditions, the current cell and
    // the open tab all stay.
    if (!m_def.SetTypeID(typeId))
        return;
    refreshAll();
    Pages->setCurrentIndex(0);
}

void TSearchFieldsForm::LoadSearch(const QVariant& searchId)
{
    // Not wrapped in RunShowingFailure, as in SetTypeID: an error goes to the caller and the
    // widgets are not refilled.
    m_def.LoadSearch(searchId);
    refreshAll();
    Pages->setCurrentIndex(0);
}

// Both models are reset before the grids are expanded, because the column widths are measured on
// the new rows. The buttons come last since the reset has dropped the current cell they depend on;
// a caller that then sets a current cell updates them again through currentChanged.
void TSearchFieldsForm::refreshAll()
{
    cbSearchObjectType->clear();
    const TAssociativeArrayList& offered = m_def.OfferedTypes();
    for (int i = 0; i < offered.GetCount(); ++i)
        cbSearchObjectType->addItem(textOf(*offered.GetItem(i), QStringLiteral("TYPE_CAPTION")));
    if (offered.GetCount() > 0)
        cbSearchObjectType->setCurrentIndex(0);
    m_conditions->Reset();
    m_fields->Reset();
    expandSearchGrid(*grSearchParams, GridFit::ScrollToNames);
    expandSearchGrid(*grSearchFields, GridFit::TicksInSight);
    refreshSavedSearches();
    updateButtons();
}

void TSearchFieldsForm::refreshSavedSearches()
{
    cbSearchList->clear();
    const TAssociativeArrayList& saved = m_def.SavedSearches();
    int shown = -1;
    for (int i = 0; i < saved.GetCount(); ++i) {
        const TAssociativeArray& row = *saved.GetItem(i);
        cbSearchList->addItem(textOf(row, QStringLiteral("SEARCH_NAME")));
        // Matched by SEARCH_ID and not by text, so equal names cannot select the wrong row. With
        // no shown name nothing is selected, even if there is an id.
        if (!m_def.ShownName().isEmpty() && !VarIsNullOrEmpty(m_def.SearchID())
            && KeyEquals(row, QStringLiteral("SEARCH_ID"), m_def.SearchID()))
            shown = i;
    }
    cbSearchList->setCurrentIndex(shown);
    // The name matches no saved row and is shown as free text. This has to follow setCurrentIndex,
    // as index -1 empties an editable box.
    if (shown < 0)
        cbSearchList->setEditText(m_def.ShownName());
    btnSearchDel->setEnabled(m_def.DeleteEnabled());
}

void TSearchFieldsForm::updateButtons()
{
    const QModelIndex focused = grSearchParams->currentIndex();
    const bool master = m_conditions->IsMaster(focused);
    btnSearchObjectAdd->setEnabled(m_def.OfferedTypes().GetCount() > 0);
    // Only the end of the chain can go, since each later type was offered as one that may stand
    // under the type before it.
    btnSearchObjectDel->setEnabled(master && m_def.IsLastType(m_conditions->TypePos(focused)));
    btnSearchParamAdd->setEnabled(master);
    // Not being on a type row is not enough: with no current cell there is no condition to delete.
    btnSearchParamDel->setEnabled(focused.isValid() && !master);
    btnSearchStart->setEnabled(m_def.SearchEnabled());
    btnSearchDel->setEnabled(m_def.DeleteEnabled());
}

void TSearchFieldsForm::btnSearchObjectAddClick()
{
    bool added = false;
    // Two ways to stop: a server error, already shown, or no offered type at the chosen index. The
    // definition is unchanged in both, so there is nothing to refill.
    if (!RunShowingFailure([&] { added = m_def.AddObject(cbSearchObjectType->currentIndex()); }) || !added)
        return;
    refreshAll();
    // The new type is last in the chain, so with three types the focus goes to position 2, ready
    // for adding a condition to it.
    grSearchParams->setCurrentIndex(m_conditions->MasterIndex(m_def.TypeRows().GetCount() - 1));
}

void TSearchFieldsForm::btnSearchObjectDelClick()
{
    // RemoveLastObject takes no position, so this makes sure that the focused row is the one that
    // will go.
    if (!m_def.IsLastType(m_conditions->TypePos(grSearchParams->currentIndex())))
        return;
    if (!RunShowingFailure([&] { m_def.RemoveLastObject(); }))
        return;
    refreshAll();
    grSearchParams->setCurrentIndex(m_conditions->MasterIndex(m_def.TypeRows().GetCount() - 1));
}

void TSearchFieldsForm::btnSearchParamAddClick()
{
    const QModelIndex focused = grSearchParams->currentIndex();
    if (!m_conditions->IsMaster(focused))
        return;
    const int typePos = m_conditions->TypePos(focused);
    const TAssociativeArray& type = *m_def.TypeRows().GetItem(typePos);
    // Stays null when the picker is cancelled, which the check below treats as nothing to add.
    QVariant chosen;
    {
        // The picker gets the whole field list and the type's id, and its result is an index into
        // that same list, as AddCondition expects.
        TSearchParamPopupForm picker(this, m_def.FieldRows(), type.GetValue(QStringLiteral("TYPE_ID")),
                                     textOf(type, QStringLiteral("TYPE_CAPTION")));
        if (!RunShowingFailure([&] {
                if (os::execModal(picker) == QDialog::Accepted)
                    chosen = picker.Result();
            }))
            return;
    }
    if (VarIsNullOrEmpty(chosen))
        return;
    m_def.AddCondition(typePos, chosen.toInt());
    // Conditions are appended whatever type they belong to, so the new one is last in the list:
    // after four others it has index 4, even if it is the first under its type.
    const int added = m_def.ConditionRows().GetCount() - 1;
    m_conditions->Reset();
    expandSearchGrid(*grSearchParams, GridFit::ScrollToNames);
    grSearchParams->setCurrentIndex(m_conditions->DetailIndex(added));
    updateButtons();
}

void TSearchFieldsForm::btnSearchParamDelClick()
{
    const int row = m_conditions->RowOf(grSearchParams->currentIndex());
    if (row < 0)
        return;
    // Read before the reset, after which the current index no longer points to a row.
    const int typePos = m_conditions->TypePos(grSearchParams->currentIndex());
    m_def.RemoveCondition(row);
    m_conditions->Reset();
    expandSearchGrid(*grSearchParams, GridFit::ScrollToNames);
    grSearchParams->setCurrentIndex(m_conditions->MasterIndex(typePos));
    btnSearchParamDel->setEnabled(false);
}

void TSearchFieldsForm::showSaveFailure(TSearchSaveResult result)
{
    if (result == TSearchSaveResult::Saved)
        return;
    ShowMessageBox(this, SearchSaveMessage(result), SearchSaveCaption(), kErrorIcon, kOkButton);
    // Tab 1 is the fields' tab, added second in buildControls; the missing tick has to be set
    // there.
    if (result == TSearchSaveResult::NoTickedField)
        Pages->setCurrentIndex(1);
}

void TSearchFieldsForm::btnSearchStartClick()
{
    TSearchSaveResult result = TSearchSaveResult::NotStored;
    const bool ran = RunShowingFailure([&] { result = m_def.StartSearch(); });
    // Redrawn on every outcome, a raised error included, before the early return.
    m_fields->Refresh();
    if (!ran)
        return;
    refreshSavedSearches();
    if (result != TSearchSaveResult::Saved) {
        showSaveFailure(result);
        return;
    }
    // StartSearch has set the close permission along with its Saved result, so done lets the
    // window close. After any other result the window stays open with the message shown.
    done(mrOk);
}

void TSearchFieldsForm::btnSearchSaveClick()
{
    // An empty box is filled before the name is read, so the user sees the name the search is
    // stored under. Unlike starting a search, saving leaves the window open.
    if (cbSearchList->currentText().isEmpty())
        cbSearchList->setEditText(CurrentSearchName());
    TSearchSaveResult result = TSearchSaveResult::NotStored;
    const QString name = cbSearchList->currentText();
    const bool ran = RunShowingFailure([&] { result = m_def.Save(name); });
    m_fields->Refresh();
    if (!ran)
        return;
    if (result == TSearchSaveResult::Saved)
        refreshSavedSearches();
    else
        showSaveFailure(result);
}

void TSearchFieldsForm::btnSearchDelClick()
{
    bool deleted = false;
    // The grids are refilled only if no error was raised and the server did delete the search;
    // otherwise the definition on screen still holds.
    if (RunShowingFailure([&] { deleted = m_def.DeleteCurrent(); }) && deleted)
        refreshAll();
}

void TSearchFieldsForm::btnSearchCancelClick()
{
    // Must come before done, which returns at once without the permission; this is the way out
    // after a failed search.
    m_def.SetClosePermission(true);
    done(mrCancel);
}

void TSearchFieldsForm::cbSearchListChosen(int index)
{
    bool reloaded = false;
    // Choosing the search that is already current reports false, and the user's unsaved changes
    // stay.
    if (RunShowingFailure([&] { reloaded = m_def.ChooseSavedSearch(index); }) && reloaded)
        refreshAll();
}

QStringList TSearchFieldsForm::CellChoices(const QModelIndex& index, int& current)
{
    // An empty list with current at -1 means that the cell offers no choice.
    current = -1;
    if (!index.isValid() || (index.column() != TSearchGridModel::ColChoice && index.column() != TSearchGridModel::ColValue))
        return {};
    // Only the two search grids carry these hooks and both use this model class, so the cast
    // holds.
    const auto* model = static_cast<const TSearchGridModel*>(index.model());
    const int typePos = model->TypePos(index);
    if (model->IsMaster(index)) {
        const TAssociativeArray& type = *m_def.TypeRows().GetItem(typePos);
        if (model->GridKind() == TSearchGridModel::Kind::Fields) {
            if (index.column() != TSearchGridModel::ColChoice)
                return {};
            // The stored value is turned into its shown text and looked up among the items:
            // "count" is item 1, and a text that is not among them gives -1.
            current = int(SearchViewTexts().indexOf(SearchViewText(textOf(type, QStringLiteral("SEARCH_VIEW")))));
            return SearchViewTexts();
        }
        if (index.column() == TSearchGridModel::ColChoice) {
            current = int(SearchTermTexts().indexOf(SearchTermText(textOf(type, QStringLiteral("SEARCH_TERM")))));
            return SearchTermTexts();
        }
        QStringList owners;
        // The owners are read afresh each time and current is set by the call. If the read fails
        // the error is shown and the list stays empty.
        RunShowingFailure([&] { owners = m_def.OwnerChoices(typePos, current); });
        return owners;
    }
    // What remains are the rows under a type. Of these only a condition's operator is picked from
    // a list; its value opens an editor through the ellipsis instead.
    if (model->GridKind() != TSearchGridModel::Kind::Conditions || index.column() != TSearchGridModel::ColChoice)
        return {};
    const int row = model->RowOf(index);
    const QStringList operators = m_def.OperatorChoices(row);
    current = int(operators.indexOf(index.data().toString()));
    return operators;
}

void TSearchFieldsForm::CellChosen(const QModelIndex& index, int item, const QString& text)
{
    if (!index.isValid())
        return;
    const auto* model = static_cast<const TSearchGridModel*>(index.model());
    const int typePos = model->TypePos(index);
    if (model->IsMaster(index)) {
        // No column check is needed for the fields' grid, where CellChoices offers a list on a
        // type row in one column only.
        if (model->GridKind() == TSearchGridModel::Kind::Fields)
            m_def.SetView(typePos, item);
        else if (index.column() == TSearchGridModel::ColChoice)
            m_def.SetTerm(typePos, item);
        else
            m_def.ChooseOwner(typePos, item);
    } else if (model->GridKind() == TSearchGridModel::Kind::Conditions) {
        // Goes by text and not by item number, because the list of operators differs with the
        // parameter, so the same number may mean another operator.
        m_def.ChooseOperator(model->RowOf(index), text);
    }
    // Both grids are built over the same definition, so a choice made in one is redrawn in the
    // other too.
    m_conditions->Refresh();
    m_fields->Refresh();
}

void TSearchFieldsForm::CellEllipsis(const QModelIndex& index)
{
    const int row = m_conditions->RowOf(index);
    if (row < 0)
        return;
    // A value that does not convert raises and leaves the condition as it was, so the refresh
    // below shows the right value after success, cancel or error.
    RunShowingFailure([&] { m_def.EditConditionValue(row); });
    m_conditions->Refresh();
}

bool TSearchFieldsForm::isValueCell(const QModelIndex& index) const
{
    // Comparing the model keeps out the fields' grid, whose delegate shares this hook.
    return index.isValid() && index.model() == m_conditions && !m_conditions->IsMaster(index)
           && index.column() == TSearchGridModel::ColValue;
}

bool TSearchFieldsForm::eventFilter(QObject* watched, QEvent* event)
{
    // An open cell editor has the keys itself: the grid sees only those
    // typed on a cell.
    if (watched == grSearchParams && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Shift is allowed, so capitals count as typing. Ctrl+C, Enter and the arrow keys do not
        // pass and keep their usual effect in the grid.
        const bool printable = !text.isEmpty() && text.at(0).isPrint()
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable && isValueCell(grSearchParams->currentIndex())) {
            CellTyped(grSearchParams->currentIndex(), *key);
            // Consumed here, or the view would also use the character for its own search by typed
            // text and move the current cell.
            return true;
        }
    }
    // Text an input method commits is typed as well.
    if (watched == grSearchParams && event->type() == QEvent::InputMethod) {
        // Empty while the input method is still composing; such events go on to the grid.
        const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
        if (!text.isEmpty() && isValueCell(grSearchParams->currentIndex())) {
            // Wrapped as a key press with text but no key code, so committed text takes the same
            // path as a typed character.
            CellTyped(grSearchParams->currentIndex(), QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, text));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSearchFieldsForm::CellTyped(const QModelIndex& index, const QKeyEvent& key)
{
    // The key and those typed after it reach the value's editor in order.
    m_typedKeys->Start(key, [this, cell = QPersistentModelIndex(index)] {
        // The persistent index follows its cell when rows move and turns invalid when the cell is
        // gone, in which case no editor is opened.
        if (cell.isValid())
            CellEllipsis(cell);
    });
}

void TSearchFieldsForm::done(int result)
{
    // After a failed "ПОИСК" only "Отмена" gives the permission back.
    if (!m_def.ClosePermission())
        return;
    // Saved on OK and on cancel alike, while the window is still shown at its place.
    SaveWindowGeometry(*this, GeometrySection(), TGeometryKeys{});
    QDialog::done(result);
}

// QDialog calls this for Esc and from its own closeEvent, so both end as a cancel and store the
// geometry.
void TSearchFieldsForm::reject()
{
    btnSearchCancelClick();
}

void TSearchFieldsForm::closeEvent(QCloseEvent* event)
{
    // Checked before the base class, which would call reject and so give the permission back; the
    // title bar's close button therefore has no effect after a failed search.
    if (!m_def.ClosePermission()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSearchFieldsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done once, at the first show and with no complete place stored; shown again, the window
    // stays where the user moved it.
    if (m_centreOnShow) {
        m_centreOnShow = false;
        CentreOverMainWindow(*this);
    }    // The kind of object first, not the tabs under it.
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // focus then stays in the field the user was in.
    if (!event->spontaneous())
        os::focusFirstField(*this);
}

std::unique_ptr<QObject> CreateSearchFieldsWindow(TChildDM& dm)
{
    // The window has no owner widget, so the returned pointer alone owns it. The definition keeps
    // the address of dm, which must outlive the window.
    return std::make_unique<TSearchFieldsForm>(nullptr, &dm);
}

} // namespace velmor
