/*
 * Runs the dialog that edits a list filter: object type, parent type, condition rows, AND/OR and
 * an optional date. Box choices and rows mirror a header record, m_header, and LoadFilter fills
 * both from the data module while SaveConditions collects them and hands them back. Each row holds
 * two records: Condition has the value as shown, Param the value as edited and stored. The boxes
 * find their records by position, so a box and its list are refilled together. Types must be
 * filled before a filter is loaded, since loading selects its type and adds rows only for a type
 * in the box. OK stores the result as the unnamed current filter, while "save as" stores it under
 * a name.
 */
#include "FilterFormUnit.h"

#include "halvex/base/TypedDate.h"

#include "FilterRecord.h"
#include "SavedChoiceRow.h"
#include "SelectParamPopupFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/lists/MainWindowPlace.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/TypedDate.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"
#include "platform/os/FirstField.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

const QString kFilterId = QStringLiteral("FILTER_ID");
const QString kFilterName = QStringLiteral("FILTER_NAME");
const QString kTypeId = QStringLiteral("TYPE_ID");
const QString kParentTypeId = QStringLiteral("PARENT_TYPE_ID");
// 1 marks the unnamed current filter, 0 a named saved one. The filter box leaves out records with
// 1, and deletion needs 0.
const QString kIsLast = QStringLiteral("IS_LAST");
const QString kIsActive = QStringLiteral("IS_ACTIVE");
const QString kParamId = QStringLiteral("PARAM_ID");
const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kListId = QStringLiteral("LIST_ID");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kVal = QStringLiteral("VAL");
const QString kOperator = QStringLiteral("OPERATOR");
const QString kTypeCaption = QStringLiteral("TYPE_CAPTION");
const QString kParamCaption = QStringLiteral("PARAM_CAPTION");
// Keys copied beside VAL for a condition of the address kind: from Condition to Param before
// editing, back after an accepted edit, and into the saved record. A part missing from this list
// would be lost at each of those steps.
const QStringList kAddressParts = {"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET",
                                   "HOUSE",  "LITER",    "CORP", "FLAT",       "POST_INDEX"};
constexpr int kAddressKind = 18;
// The one TYPE_ID that Reinitialize keeps in the object box when the simplified interface is on.
constexpr int kSimplifiedType = 124;
// The date mask's edit mask: open positions come back as blanks.
const QString kDateMask = QStringLiteral("!99.99.9999;1;?");
const QString kActualDateCaption = QStringLiteral("Дата на которую объекты были актуальными");
// The boxes' and row controls' background.
const QColor kBoxColour(0xFF, 0xFF, 0xF0);
// Widths of the header's four sections: delete button, parameter, operation, value. The first and
// third also fix the widths of the row's controls; the second and fourth are the least widths that
// stored columns are restored to.
const QList<int> kSectionWidths = {50, 230, 90, 179};
constexpr int kLeastWidth = 612;

// Reads a key without requiring it to be there: a missing key gives Null, which callers treat like
// a stored Null.
QVariant keyOrNull(const TAssociativeArray& r, const QString& key)
{
    return r.HasKey(key) ? r.GetValue(key) : VarNull();
}

// Gives the fallback for Null, empty and non-numeric values alike. For an empty value toInt is not
// called, so ok stays false and the last line returns the fallback too.
int intOf(const QVariant& v, int otherwise = 0)
{
    bool ok = false;
    const int n = VarIsNullOrEmpty(v) ? otherwise : v.toInt(&ok);
    return ok ? n : otherwise;
}

// Two empty values are equal and an empty one never equals a filled one. Filled values are
// compared by their key text, not as QVariants, so the result does not hang on the type each side
// was stored with.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (VarIsNullOrEmpty(a) || VarIsNullOrEmpty(b))
        return VarIsNullOrEmpty(a) && VarIsNullOrEmpty(b);
    return VarKeyText(a) == VarKeyText(b);
}

void colour(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, kBoxColour);
    w->setPalette(p);
}

// The records sorted by their TYPE_CAPTION.
QList<const TAssociativeArray*> byCaption(const TAssociativeArrayList& list)
{
    QList<const TAssociativeArray*> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.append(list.GetItem(i));
    // The stable sort leaves types with equal captions in the order the list gave them.
    std::stable_sort(
        out.begin(), out.end(), [](const TAssociativeArray* a, const TAssociativeArray* b) {
            return QString::localeAwareCompare(a->GetValue(kTypeCaption).toString(),
                                               b->GetValue(kTypeCaption).toString()) < 0;
        });
    return out;
}

// The parameter box's text for a stored condition whose parameter the
// type's tree no longer holds.
QString UnavailableParamText(const TAssociativeArray& param)
{
    const QVariant caption = keyOrNull(param, QStringLiteral("CAPTION"));
    const QString name = VarIsNullOrEmpty(caption)
                             ? QStringLiteral("Параметр %1").arg(VarKeyText(keyOrNull(param, kParamId)))
                             : caption.toString();
    return QStringLiteral("%1 (параметр больше не доступен)").arg(name);
}

} // namespace

// ---- a condition row ----

TFilterConditionRow::TFilterConditionRow(TFilterForm& form, QWidget* parent)
    : QWidget(parent), m_form(form)
{
    setFixedHeight(TFilterForm::kRowHeight);
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lines->addLayout(layout);
    m_line = layout;
    // The second line of a row whose parameter takes the first.
    m_below = new QWidget(this);
    auto* below = new QHBoxLayout(m_below);
    below->setContentsMargins(0, 0, 0, 0);
    below->setSpacing(0);
    m_indent = new QWidget(m_below);
    below->addWidget(m_indent);
    below->addStretch(1);
    m_below->setFixedHeight(TFilterForm::kRowHeight);
    m_below->hide();
    lines->addWidget(m_below);

    auto* deleteSlot = new QWidget(this);
    deleteSlot->setFixedWidth(kSectionWidths[0]);
    btnDelete = new QToolButton(deleteSlot);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setAutoRaise(true);
    btnDelete->setFixedSize(26, 26);
    btnDelete->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnDelete->setToolTip(GetResourceText(QStringLiteral("RES#FILTR_DEL_BTN_HINT")));
    layout->addWidget(deleteSlot);

    edParam = new PopupEdit(this);
    edParam->setObjectName(QStringLiteral("edParam"));
    edParam->setReadOnly(true);
    colour(edParam);
    layout->addWidget(edParam);
    layout->addSpacing(10);

    cbOperator = new QComboBox(this);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    cbOperator->setFixedWidth(kSectionWidths[2]);
    colour(cbOperator);
    // The box is narrow: its list as wide as the operators need.
    connect(cbOperator->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        // Runs on each insertion into the operator box, so the list follows the current
        // parameter's operators. The scroll bar's width is added only when there are more entries
        // than the list shows at once.
        QAbstractItemView* list = cbOperator->view();
        int wide = list->sizeHintForColumn(0) + 2 * list->frameWidth();
        if (cbOperator->count() > cbOperator->maxVisibleItems())
            wide += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        list->setMinimumWidth(wide);
    });
    layout->addWidget(cbOperator);

    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    // The value is never typed here: it is set by the form after EditConditionValue, which keeps
    // the shown text in step with Param and Condition.
    edValue->setReadOnly(true);
    colour(edValue);
    actEditValue = edValue->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                      QLineEdit::TrailingPosition);
    // The filter gives the read-only box its keyboard way into the value editor, Alt+Down, handled
    // in eventFilter.
    edValue->installEventFilter(this);
    layout->addWidget(edValue);
    layout->addStretch(1);

    connect(btnDelete, &QToolButton::clicked, this, [this] { m_form.DeleteConditionRow(this); });
    connect(actEditValue, &QAction::triggered, this, [this] { m_form.EditConditionValue(this); });
    if (UserSettingsForm)
        UserSettingsForm->ApplySkin(this);
}

TFilterConditionRow::~TFilterConditionRow() = default;

// Read from Param, so it follows the picker at once. EditConditionValue changes PARAM_TYPE for the
// time of the edit and therefore takes the kind beforehand. A missing or unreadable type gives 0.
int TFilterConditionRow::Kind() const
{
    return intOf(Param.GetValue(kParamType));
}

// Operators are numbered from 1 in the records and from 0 in the box, hence the minus one. The
// kind is asked first, because for a kind without a mask the same position means another
// operation.
bool TFilterConditionRow::MaskSelected() const
{
    return FilterKindHasMask(Kind()) && cbOperator->currentIndex() == kMaskOperator - 1;
}

// Aligns the row with the header. The box is 10 narrower than its column to leave room for the gap
// after it: with a column of 230 it is 220 wide, and 50 + 220 + 10 puts the operation at 280. The
// indent of the second line is 50 + 230, the same 280, so a wrapped row keeps the operation under
// its heading.
void TFilterConditionRow::SetColumnWidths(int param, int value)
{
    m_paramWidth = param;
    m_valueWidth = value;
    if (m_wrapped) {
        // A wrapped box may grow with the line but not shrink below its text's width. Lifting the
        // maximum is needed because an earlier setFixedWidth has limited it; unwrapping sets both
        // limits again.
        edParam->setMinimumWidth(std::max({0, param - 10, m_wrappedBoxWidth}));
        edParam->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        edParam->setFixedWidth(std::max(0, param - 10));
    }
    m_indent->setFixedWidth(kSectionWidths[0] + param);
    edValue->setFixedWidth(std::max(0, value - 10));
}

// Switches the row between one and two lines. The widths are remembered in SetColumnWidths, so
// they can be applied again here without asking the header.
void TFilterConditionRow::SetWrapped(bool wrapped, int boxWidth)
{
    m_wrappedBoxWidth = wrapped ? boxWidth : 0;
    // An unchanged state must not move the widgets again, but the box width may still differ, so
    // the widths are applied anyway.
    if (wrapped == m_wrapped) {
        SetColumnWidths(m_paramWidth, m_valueWidth);
        return;
    }
    m_wrapped = wrapped;
    auto* below = static_cast<QHBoxLayout*>(m_below->layout());
    // The first line: the delete button, the box, a gap, then the operation,
    // the value and the stretch (or the stretch alone).
    if (wrapped) {
        m_line->removeWidget(cbOperator);
        m_line->removeWidget(edValue);
        // Positions 1 and 2 lie between the indent and the stretch of the second line.
        below->insertWidget(1, cbOperator);
        below->insertWidget(2, edValue);
    } else {
        below->removeWidget(cbOperator);
        below->removeWidget(edValue);
        // Positions 3 and 4 restore the order the constructor made: delete slot 0, box 1, gap 2,
        // operation 3, value 4, stretch last. These numbers must change with any item added to the
        // first line.
        m_line->insertWidget(3, cbOperator);
        m_line->insertWidget(4, edValue);
    }
    // The box takes what the first line has beside the delete button.
    m_line->setStretch(1, wrapped ? 1 : 0);
    // The stretch is addressed as the last item because its position differs: 3 when wrapped, 5
    // when not.
    m_line->setStretch(m_line->count() - 1, wrapped ? 0 : 1);
    m_below->setVisible(wrapped);
    setFixedHeight(TFilterForm::kRowHeight * (wrapped ? 2 : 1));
    SetColumnWidths(m_paramWidth, m_valueWidth);
}

bool TFilterConditionRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edValue && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the line edit, so it is not handled twice. Other keys
        // go on to the base class.
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            m_form.EditConditionValue(this);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the editor ----

QString TFilterForm::GeometrySection()
{
    return QStringLiteral("FilterForm");
}

TFilterForm::TFilterForm(QWidget* owner, const QVariant& filterId, TChildDM* dm,
                         const QString& startText)
    : QDialog(owner), m_dm(dm)
{
    // The controls come first because everything below reads or writes them. The picker must exist
    // before Reinitialize, which adds the rows of the loaded filter and takes their parameter
    // paths from it.
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    if (m_dm)
        m_picker = new TSelectParamPopupForm(this, *m_dm, m_dm->LevelID);

    TGeometryKeys keys;
    keys.columns = {1, 3};
    const TWindowExtras extras =
        RestoreWindowGeometry(*this, GeometrySection(), keys,
                              TWindowExtras{false, {}, {kSectionWidths[1], kSectionWidths[3]}});
    // Stored widths only widen the columns: a stored 180 comes back as 230, a stored 300 stays. A
    // missing entry reads as 0 and so gives the default.
    FilterHeader->resizeSection(1, std::max(extras.columnWidths.value(0), kSectionWidths[1]));
    FilterHeader->resizeSection(3, std::max(extras.columnWidths.value(1), kSectionWidths[3]));
    // With no complete stored place the window is centred, but only in showEvent, when it is about
    // to appear.
    m_centreOnShow = !WholePlaceStored(GeometrySection());

    grpTypes->setVisible(!simplified());
    grpOptions->setVisible(!simplified());
    // Reinitialize takes the filter to load from the header, so the id must be there before the
    // call.
    m_header.SetValue(kFilterId, filterId);
    FilterFromMemo->setPlainText(startText);
    Reinitialize();
}

TFilterForm::~TFilterForm() = default;

// False as long as there is no settings form, so the full interface is the default.
bool TFilterForm::simplified() const
{
    return UserSettingsForm && UserSettingsForm->SimplifiedInterface();
}

void TFilterForm::buildControls()
{
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Настройка списка"));
    auto* main = new QVBoxLayout(this);

    FilterFromMemo = new QPlainTextEdit(this);
    FilterFromMemo->setObjectName(QStringLiteral("FilterFromMemo"));
    FilterFromMemo->setReadOnly(true);
    FilterFromMemo->setMaximumHeight(3 * fontMetrics().lineSpacing() + 12);
    main->addWidget(FilterFromMemo);

    grpTypes = new QWidget(this);
    auto* types = new QGridLayout(grpTypes);
    types->setContentsMargins(0, 0, 0, 0);
    cbFilterObject = new QComboBox(grpTypes);
    cbFilterObject->setObjectName(QStringLiteral("cbFilterObject"));
    cbParentTypes = new QComboBox(grpTypes);
    cbParentTypes->setObjectName(QStringLiteral("cbParentTypes"));
    types->addWidget(new QLabel(QStringLiteral("Выберите объект для поиска:"), grpTypes), 0, 0);
    types->addWidget(cbFilterObject, 1, 0);
    types->addWidget(new QLabel(QStringLiteral("Выбирать относящиеся к:"), grpTypes), 0, 1);
    types->addWidget(cbParentTypes, 1, 1);
    main->addWidget(grpTypes);

    main->addWidget(new QLabel(QStringLiteral("Сохраненные экранные списки:"), this));
    const TSavedChoiceRow saved = MakeSavedChoiceRow(this, QStringLiteral("cbFilters"),
                                                     QStringLiteral("btnFilterSaveAs"),
                                                     QStringLiteral("btnFilterDelete"));
    cbFilters = saved.names;
    btnFilterSaveAs = saved.save;
    btnFilterDelete = saved.remove;
    main->addLayout(saved.layout);
    for (QWidget* w : {static_cast<QWidget*>(cbFilterObject), static_cast<QWidget*>(cbParentTypes),
                       static_cast<QWidget*>(cbFilters)})
        colour(w);

    main->addWidget(new QLabel(QStringLiteral("Укажите критерии поиска:"), this));
    auto* headerModel = new QStandardItemModel(0, 4, this);
    headerModel->setHorizontalHeaderLabels({QString(), QStringLiteral("Параметр"),
                                            QStringLiteral("Операция"),
                                            QStringLiteral("Значение")});
    FilterHeader = new QHeaderView(Qt::Horizontal, this);
    FilterHeader->setObjectName(QStringLiteral("FilterHeader"));
    FilterHeader->setModel(headerModel);
    FilterHeader->setSectionResizeMode(QHeaderView::Interactive);
    FilterHeader->setStretchLastSection(false);
    // No column can be dragged narrower than the delete column's 50.
    FilterHeader->setMinimumSectionSize(kSectionWidths[0]);
    // The window's least width follows its layout, the labels and lists over
    // the criteria and the criteria's rows, and is never below this.
    const QMargins around = main->contentsMargins();
    FilterHeader->setMinimumWidth(kLeastWidth - around.left() - around.right());
    // Sized before sectionResized is connected below; there are no rows to follow it yet.
    for (int i = 0; i < kSectionWidths.size(); ++i)
        FilterHeader->resizeSection(i, kSectionWidths[i]);
    main->addWidget(FilterHeader);

    FilterGridPanel = new QWidget(this);
    FilterGridPanel->setObjectName(QStringLiteral("FilterGridPanel"));
    // The layout starts with the condition rows in the order of m_rows, then the "+" line, then a
    // spacer one row high. AddConditionRow relies on this when it uses the row count as the insert
    // position.
    m_rowsLayout = new QVBoxLayout(FilterGridPanel);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    auto* addRow = new QWidget(FilterGridPanel);
    addRow->setFixedHeight(kRowHeight);
    btnAdd = new QToolButton(addRow);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setText(QStringLiteral("+"));
    btnAdd->setToolTip(QStringLiteral("Добавить условие"));
    btnAdd->setFixedSize(26, 26);
    m_rowsLayout->addWidget(addRow);
    m_rowsLayout->addSpacing(kRowHeight);
    main->addWidget(FilterGridPanel);

    grpOptions = new QWidget(this);
    auto* options = new QHBoxLayout(grpOptions);
    options->setContentsMargins(0, 0, 0, 0);
    grpTermType = new QGroupBox(QStringLiteral("Тип условий"), grpOptions);
    auto* terms = new QHBoxLayout(grpTermType);
    rbAnd = new QRadioButton(QStringLiteral("И"), grpTermType);
    rbOr = new QRadioButton(QStringLiteral("ИЛИ"), grpTermType);
    rbAnd->setChecked(true);
    terms->addWidget(rbAnd);
    terms->addWidget(rbOr);
    options->addWidget(grpTermType);
    auto* date = new QVBoxLayout;
    chbUseDate = new QCheckBox(QStringLiteral("Использовать дату для поиска"), grpOptions);
    chbUseDate->setObjectName(QStringLiteral("chbUseDate"));
    deDate = new NullableDateEdit(grpOptions);
    deDate->setObjectName(QStringLiteral("deDate"));
    deDate->setEnabled(false);
    date->addWidget(chbUseDate);
    date->addWidget(
        new QLabel(kActualDateCaption + u':', grpOptions));
    date->addWidget(deDate);
    options->addLayout(date);
    main->addWidget(grpOptions);

    auto* buttons = new QHBoxLayout;
    btnClear = new QPushButton(QStringLiteral("Сбросить"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnFilterFieldsSetup = new QPushButton(QStringLiteral("Настройка полей"), this);
    btnFilterFieldsSetup->setObjectName(QStringLiteral("btnFilterFieldsSetup"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnClear);
    buttons->addWidget(btnFilterFieldsSetup);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    connect(FilterHeader, &QHeaderView::sectionResized, this, [this] { applyColumnWidths(); });
    connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnFilterFieldsSetup, &QPushButton::clicked, this,
            [this] { btnFilterFieldsSetupClick(); });
    connect(btnFilterSaveAs, &QToolButton::clicked, this, [this] { btnFilterSaveAsClick(); });
    connect(btnFilterDelete, &QToolButton::clicked, this, [this] { btnFilterDeleteClick(); });
    // Activated is sent for a choice by the user, not for setCurrentIndex. The code that refills
    // the boxes can therefore select entries without loading a filter again or clearing the rows
    // it has just added.
    connect(cbFilters, &QComboBox::activated, this, [this](int index) { cbFiltersChosen(index); });
    connect(cbFilterObject, &QComboBox::activated, this,
            [this](int index) { cbFilterObjectChanged(index); });
    connect(chbUseDate, &QCheckBox::toggled, deDate, &QWidget::setEnabled);
}

// Repeats the modal run until it ends for a reason other than the field-set window. Any result but
// mrOk counts as mrCancel, so callers see just these two.
int TFilterForm::ShowModal()
{
    for (;;) {
        setResult(0);
        // While this is set, the "Настройка полей" click only leaves a request and hides the
        // editor. Otherwise it would open the second window inside this run.
        m_inModal = true;
        const int result = os::execModal(*this);
        m_inModal = false;
        if (!m_fieldsSetupPending)
            return result == mrOk ? mrOk : mrCancel;
        // "Настройка полей" hid the editor, which ends its modal run: the
        // field-set window runs now and the editor is shown again after it.
        m_fieldsSetupPending = false;
        runFieldsSetup();
    }
}

// The same text changes nothing and keeps edits in progress. A different text reloads types and
// filter through Reinitialize, so unsaved rows are dropped.
void TFilterForm::SetFilterFromText(const QString& text)
{
    if (text == FilterFromMemo->toPlainText())
        return;
    FilterFromMemo->setPlainText(text);
    Reinitialize();
}

// Takes the type from the box once and keeps it in the header; later calls return the header's
// value. Whoever changes the type must write TYPE_ID, as cbFilterObjectChanged does, or new rows
// would offer the former type's parameters.
QVariant TFilterForm::GetTypeID()
{
    if (!m_header.HasKey(kTypeId))
        m_header.SetValue(kTypeId, chosenTypeID());
    return m_header.GetValue(kTypeId);
}

QString TFilterForm::GetTypeCaption() const
{
    return m_dm ? m_dm->GetTypeCaption(chosenTypeID()) : QString();
}

QVariant TFilterForm::GetParentTypeID()
{
    if (!m_header.HasKey(kParentTypeId))
        m_header.SetValue(kParentTypeId, VarNull());
    return m_header.GetValue(kParentTypeId);
}

QVariant TFilterForm::GetFilterID() const
{
    return keyOrNull(m_header, kFilterId);
}

QVariant TFilterForm::chosenTypeID() const
{
    const int i = cbFilterObject->currentIndex();
    return i >= 0 && i < m_types.GetCount() ? m_types.GetItem(i)->GetValue(kTypeId) : VarNull();
}

// Entry 0 of the box means "any parent" and has no record, so entry i belongs to record i - 1.
// Entry 0 and no selection both give Null.
QVariant TFilterForm::chosenParentTypeID() const
{
    const int i = cbParentTypes->currentIndex();
    return i >= 1 && i <= m_parentTypes.GetCount() ? m_parentTypes.GetItem(i - 1)->GetValue(kTypeId)
                                                   : VarNull();
}

// Returns the window to the stored state: refills the object box, then loads the header's filter.
// The order matters, since LoadFilter looks the filter's type up in the list filled here. With no
// types there is nothing to search for and OK is disabled.
void TFilterForm::Reinitialize()
{
    m_types.Clear();
    cbFilterObject->clear();
    if (m_dm) {
        TAssociativeArrayList all;
        m_dm->GetChildTypes(VarNull(), all, true);
        for (const TAssociativeArray* type : byCaption(all)) {
            if (simplified() && intOf(type->GetValue(kTypeId)) != kSimplifiedType)
                continue;
            m_types.Add()->Assign(type);
            cbFilterObject->addItem(type->GetValue(kTypeCaption).toString());
        }
    }
    if (cbFilterObject->count() > 0)
        cbFilterObject->setCurrentIndex(0);
    RefreshFilterList(keyOrNull(m_header, kFilterId), true);
    btnOk->setEnabled(cbFilterObject->count() > 0);
}

// Refills the filter box and picks the entry to show. With an id it is the first filter having
// that id; with Null it is the last one marked active. When none fits, the header's own filter is
// the one to load. Pass load as false to keep the rows as they are, for example right after they
// were saved.
void TFilterForm::RefreshFilterList(const QVariant& filterId, bool load)
{
    if (!m_dm)
        return;
    // Read before clear(), which resets the index.
    const int remembered = cbFilters->currentIndex();
    TAssociativeArrayList all;
    m_dm->GetFilters(all);
    // The box lists the saved filters; the current one has no name.
    m_filters.Clear();
    for (int i = 0; i < all.GetCount(); ++i)
        if (intOf(all.GetItem(i)->GetValue(kIsLast)) != 1)
            m_filters.Add()->Assign(all.GetItem(i));
    cbFilters->clear();
    for (int i = 0; i < m_filters.GetCount(); ++i)
        cbFilters->addItem(m_filters.GetItem(i)->GetValue(kFilterName).toString());

    int chosen = -1;
    for (int i = 0; i < m_filters.GetCount(); ++i) {
        const TAssociativeArray& f = *m_filters.GetItem(i);
        if (!VarIsNull(filterId)) {
            if (sameValue(f.GetValue(kFilterId), filterId)) {
                chosen = i;
                break;
            }
        } else if (intOf(f.GetValue(kIsActive)) == 1) {
            chosen = i;
        }
    }
    QVariant toLoad = keyOrNull(m_header, kFilterId);
    if (chosen >= 0) {
        cbFilters->setCurrentIndex(chosen);
        toLoad = m_filters.GetItem(chosen)->GetValue(kFilterId);
    } else {
        // Filling the box may have selected an entry by itself, so the index is always set. With 5
        // filters before and 3 now, a remembered 4 no longer exists and the box goes to no
        // selection; a remembered 1 is kept.
        cbFilters->setCurrentIndex(remembered < m_filters.GetCount() ? remembered : -1);
        if (cbFilters->currentIndex() < 0)
            cbFilters->setEditText(QString());
    }
    if (load)
        LoadFilter(toLoad);
    updateDeleteButton();
}

// Replaces header and rows by those of a stored filter. The header goes in with just FILTER_ID and
// comes back with the fields the data module has filled in. Each later step relies on the one
// before: type, then parent types of that type, then rows whose picker shows that type's tree.
void TFilterForm::LoadFilter(const QVariant& filterId)
{
    ClearConditionRows();
    m_header.Clear();
    m_header.SetValue(kFilterId, filterId);
    TAssociativeArrayList conditions;
    if (m_dm)
        m_dm->GetFilter(m_header, conditions);
    if (!m_header.HasKey(kTypeId))
        m_header.SetValue(kTypeId, VarNull());
    selectObjectType(m_header.GetValue(kTypeId));
    // A filter without a type takes the one selected in the box, so the header and the box agree
    // from here on.
    if (VarIsNull(m_header.GetValue(kTypeId)))
        m_header.SetValue(kTypeId, chosenTypeID());
    if (!m_header.HasKey(kParentTypeId))
        m_header.SetValue(kParentTypeId, VarNull());
    FillParentTypes(m_header.GetValue(kTypeId), m_header.GetValue(kParentTypeId));

    FilterGridPanel->setUpdatesEnabled(false);
    // A type the box does not offer, such as any but the one type of the simplified interface,
    // gets no rows, because its parameters would not belong to the selected object.
    if (m_types.IndexOfValue(kTypeId, m_header.GetValue(kTypeId)) >= 0)
        for (int i = 0; i < conditions.GetCount(); ++i)
            AddConditionRow(conditions.GetItem(i));
    FilterGridPanel->setUpdatesEnabled(true);
    (intOf(keyOrNull(m_header, QStringLiteral("LOGICAL_OPERATOR")), 1) == 2 ? rbOr : rbAnd)
        ->setChecked(true);
    chbUseDate->setChecked(intOf(keyOrNull(m_header, QStringLiteral("IS_ACTUAL_DATE_USED"))) == 1);
    // The stored date, or none: a date typed and refused before «Отмена»
    // is not shown again.
    const QVariant date = keyOrNull(m_header, QStringLiteral("ACTUAL_DATE"));
    deDate->setDate(VarIsNullOrEmpty(date) ? QDate() : date.toDate());
    updateDeleteButton();
}

// A Null or unknown type leaves the selection as it is.
void TFilterForm::selectObjectType(const QVariant& typeId)
{
    if (VarIsNull(typeId))
        return;
    for (int i = 0; i < m_types.GetCount(); ++i)
        if (sameValue(m_types.GetItem(i)->GetValue(kTypeId), typeId)) {
            if (cbFilterObject->currentIndex() != i)
                cbFilterObject->setCurrentIndex(i);
            return;
        }
}

void TFilterForm::FillParentTypes(const QVariant& typeId, const QVariant& parentTypeId)
{
    TAssociativeArrayList all;
    if (m_dm)
        m_dm->GetParentTypes(typeId, &all);
    m_parentTypes.Clear();
    cbParentTypes->clear();
    // This first entry stands for no parent restriction and shifts the others by one against
    // m_parentTypes, which chosenParentTypeID undoes.
    cbParentTypes->addItem(GetResourceText(QStringLiteral("RES#NOT_MATTER")));
    int chosen = 0;
    for (const TAssociativeArray* type : byCaption(all)) {
        m_parentTypes.Add()->Assign(type);
        cbParentTypes->addItem(type->GetValue(kTypeCaption).toString());
        if (!VarIsNull(parentTypeId) && sameValue(type->GetValue(kTypeId), parentTypeId))
            chosen = cbParentTypes->count() - 1;
    }
    cbParentTypes->setCurrentIndex(chosen);
}

// Adds a row for a stored condition, or a new one when condition is null. A new row starts with
// whatever parameter the picker settles on for an empty text and a Null id, with the first
// operator and no value. The caller must have the header's type in place.
TFilterConditionRow* TFilterForm::AddConditionRow(const TAssociativeArray* condition)
{
    auto* row = new TFilterConditionRow(*this, FilterGridPanel);
    // The row count before push_back is the position just after the last row and before the "+"
    // line.
    m_rowsLayout->insertWidget(int(m_rows.size()), row);
    m_rows.push_back(row);
    const QVariant typeId = GetTypeID();

    int op = 1;
    if (condition) {
        row->Condition.Assign(condition);
        // Both records start equal. From here Condition is the shown side and Param the one that
        // the checks and SaveConditions read.
        row->Param.Assign(condition);
        op = intOf(condition->GetValue(kOperator));
    } else if (m_picker) {
        m_picker->InitPopup(QString(), VarNull(), row->edParam, typeId);
        row->Param.SetValue(kParamId, m_picker->GetChosenParamID());
        row->Param.SetValue(QStringLiteral("CAPTION"), m_picker->PathText());
        row->Param.SetValue(kParamType, m_picker->ParamType());
        row->Param.SetValue(kListId, m_picker->ListID());
        row->Param.SetValue(QStringLiteral("RUN_SQL"), m_picker->RunSQL());
        row->Param.SetValue(kVal, QString());
        row->Param.SetValue(kListvalId, VarNull());
    }
    row->Param.SetValue(QStringLiteral("EDIT_TYPE"), 1);
    if (m_picker) {
        m_picker->InitPopup(row->edParam->text(), keyOrNull(row->Param, kParamId), row->edParam,
                            typeId);
        // A stored condition keeps filtering on its own parameter, also one
        // that has left the type's tree: the row shows that parameter.
        if (condition && !m_picker->HasParam(keyOrNull(row->Param, kParamId))) {
            row->edParam->setText(UnavailableParamText(row->Param));
            row->edParam->setToolTip(QStringLiteral(
                "Параметр условия больше не входит в список параметров объекта. "
                "Выберите другой параметр или удалите условие."));
        } else {
            row->edParam->setText(m_picker->PathText());
        }
    }

    // The operators depend on the parameter's kind, so Param must be complete here. MaskSelected
    // below needs the operator chosen first.
    row->cbOperator->addItems(FilterOperators(row->Kind()));
    row->cbOperator->setCurrentIndex(op - 1);
    if (condition && row->MaskSelected())
        row->Condition.SetValue(
            kVal, DecodeFilterValue(row->Kind(), kMaskOperator,
                                    row->Condition.GetValue(QStringLiteral("VAL_TYPE")).toString(),
                                    row->Condition.GetValue(kVal).toString()));
    row->edValue->setText(row->Condition.GetValue(kVal).toString());

    // Connected after the text and operator are set: textChanged runs FillOperators, which would
    // otherwise reset the stored operator and wipe the stored value while the row is being built.
    connect(row->edParam, &PopupEdit::initPopup, row, [this, row] { pickerOpening(row); });
    connect(row->edParam, &PopupEdit::closeUp, row, [this, row] { pickerClosed(row); });
    connect(row->edParam, &QLineEdit::textChanged, row, [this, row] { FillOperators(row); });
    row->SetColumnWidths(FilterHeader->sectionSize(1), FilterHeader->sectionSize(3));
    fitParamColumn(*row);
    return row;
}

// One picker serves all rows, so it is set to this row's parameter each time before it opens;
// otherwise it would still stand on the row used last.
void TFilterForm::pickerOpening(TFilterConditionRow* row)
{
    if (!m_picker)
        return;
    RunShowingFailure([&] {
        m_picker->InitPopup(row->edParam->text(), keyOrNull(row->Param, kParamId), row->edParam,
                            GetTypeID());
    });
}

// Takes over the chosen parameter; closing without a choice leaves the row untouched.
void TFilterForm::pickerClosed(TFilterConditionRow* row)
{
    if (!m_picker || !m_picker->IsChosen())
        return;
    // The hint may be the one about an unavailable parameter, which no longer applies.
    row->edParam->setToolTip(QString());
    row->Param.SetValue(kParamId, m_picker->GetChosenParamID());
    row->Param.SetValue(kParamType, m_picker->ParamType());
    row->Param.SetValue(kListId, m_picker->ListID());
    row->Param.SetValue(QStringLiteral("RUN_SQL"), m_picker->RunSQL());
    row->Param.SetValue(QStringLiteral("CAPTION"), m_picker->PathText());
    // Must come after the Param values: a changed text runs FillOperators, which reads the new
    // kind from them. Choosing the same path again changes no text, so operator and value are
    // kept.
    row->edParam->setText(m_picker->PathText());
    fitParamColumn(*row);
}

// Resets operator and value for a new parameter. Filling the emptied box selects its first
// operator. Both records are cleared, because EditConditionValue would otherwise bring the former
// value back from Condition and SaveConditions would store it from Param.
void TFilterForm::FillOperators(TFilterConditionRow* row)
{
    if (VarIsNullOrEmpty(keyOrNull(row->Param, kParamId)))
        return;
    row->cbOperator->clear();
    row->cbOperator->addItems(FilterOperators(row->Kind()));
    row->edValue->clear();
    // The value of the parameter before goes as a whole, its list value too.
    for (TAssociativeArray* r : {&row->Param, &row->Condition}) {
        r->SetValue(kVal, QString());
        r->SetValue(kListvalId, VarNull());
    }
}

void TFilterForm::DeleteConditionRow(TFilterConditionRow* row)
{
    const auto at = std::find(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end())
        return;
    const size_t index = size_t(at - m_rows.begin());
    m_rows.erase(at);
    row->hide();
    m_rowsLayout->removeWidget(row);
    // The call comes from the row's own delete button, so the row must live until that signal has
    // returned. It is already hidden and out of m_rows, so it is neither seen nor saved in the
    // meantime.
    row->deleteLater();
    // The row that followed has moved to the same index: after deleting row 1 of 0 to 2, the focus
    // goes to the former row 2. After deleting the last one it goes to "+".
    if (index < m_rows.size())
        m_rows[index]->btnDelete->setFocus();
    else
        btnAdd->setFocus();
}

// Deletes at once, unlike DeleteConditionRow, so it must not be reached from a signal of a row or
// its controls. It leaves the header alone.
void TFilterForm::ClearConditionRows()
{
    for (TFilterConditionRow* row : m_rows) {
        row->hide();
        m_rowsLayout->removeWidget(row);
        delete row;
    }
    m_rows.clear();
}

QDate TFilterForm::ActualDate()
{
    // A filter that uses the date needs one; a date it does not use is kept
    // when there is one.
    if (chbUseDate->isChecked())
        return deDate->requireDate(kActualDateCaption);
    return deDate->date();
}

// Stops at the first row whose value cannot be used: focuses its value box and throws, so callers
// need RunShowingFailure or must pass the error on. Rows without a parameter are skipped, as
// SaveConditions skips them, and so are the two operators that take no value.
void TFilterForm::CheckConditionValues()
{
    const QString empty = GetResourceText(QStringLiteral("RES#EMPTY_OPERATOR"));
    const QString notEmpty = GetResourceText(QStringLiteral("RES#NOT_EMPTY_OPERATOR"));
    for (TFilterConditionRow* row : m_rows) {
        if (VarIsNullOrEmpty(keyOrNull(row->Param, kParamId)))
            continue;
        const QString op = row->cbOperator->currentText();
        // Compared by text, so the operator list has to contain exactly these two resource
        // strings.
        if (op == empty || op == notEmpty)
            continue;
        const QVariant caption = keyOrNull(row->Param, kParamCaption);
        const QString field = VarIsNullOrEmpty(caption) ? row->edParam->text() : caption.toString();
        const QVariant val = keyOrNull(row->Param, kVal);
        const QString text = row->edValue->text().trimmed();
        // An empty text compares as one; an empty number, date or time is
        // none the server can read.
        const int kind = row->Kind();
        // An empty value is refused for kinds 1 to 5 and accepted for the others: kind 4 with no
        // text throws, kind 8 passes.
        const bool needsValue = kind >= 1 && kind <= 5;
        QString why;
        if (text.isEmpty() && needsValue)
            why = QStringLiteral("Не указано значение условия по полю \"%1\". Укажите значение или выберите условие "
                                 "«%2» или «%3».")
                      .arg(field, empty, notEmpty);
        else if (!text.isEmpty() && kind == kDateKind && !row->MaskSelected())
            why = DateRefusalText(field, VarIsNullOrEmpty(val) ? text : val.toString());
        if (why.isEmpty())
            continue;
        row->edValue->setFocus();
        throw os::Exception(why);
    }
}

// Collects rows and boxes and stores them. The caller sets FILTER_ID, FILTER_NAME and IS_LAST
// beforehand, because these decide which filter is written. It may throw after part of the header
// has changed, at the date for instance, so a caller that goes on using the header must keep a
// copy.
void TFilterForm::SaveConditions()
{
    CheckConditionValues();
    TAssociativeArrayList conditions;
    for (const TFilterConditionRow* row : m_rows) {
        const QVariant paramId = keyOrNull(row->Param, kParamId);
        if (VarIsNullOrEmpty(paramId))
            continue;
        TAssociativeArray* c = conditions.Add();
        c->SetValue(kParamId, paramId);
        QVariant val = FilterStoredValue(row->Param);
        // A typed mask needs its own stored form; a value chosen from a list is stored as it is,
        // even when the mask operator is selected.
        if (!FilterStoresListValue(row->Param) && row->MaskSelected())
            val = FilterMaskToStored(row->Param.GetValue(kVal).toString());
        c->SetValue(kVal, val);
        // Back to the numbering from 1 that AddConditionRow undoes on loading.
        c->SetValue(kOperator, row->cbOperator->currentIndex() + 1);
        if (row->Kind() == kAddressKind)
            for (const QString& part : kAddressParts)
                c->SetValue(part, keyOrNull(row->Param, part));
    }
    m_header.SetValue(kTypeId, chosenTypeID());
    m_header.SetValue(QStringLiteral("LOGICAL_OPERATOR"), rbOr->isChecked() ? 2 : 1);
    m_header.SetValue(kParentTypeId, chosenParentTypeID());
    m_header.SetValue(QStringLiteral("IS_ACTUAL_DATE_USED"), chbUseDate->isChecked() ? 1 : 0);
    const QDate actual = ActualDate();
    m_header.SetValue(QStringLiteral("ACTUAL_DATE"), actual.isValid() ? QVariant(actual) : VarNull());
    if (m_dm)
        m_dm->SaveFilter(m_header, conditions);
}

// Lends Param to the common parameter editor, with extra keys for the time of the call, and takes
// the result into the row if it was accepted. The temporary keys are removed again whether the
// edit was accepted, cancelled or failed.
void TFilterForm::EditConditionValue(TFilterConditionRow* row)
{
    if (!row || !m_dm)
        return;
    TAssociativeArray& p = row->Param;
    const int kind = row->Kind();
    const bool dateMask = kind == kDateKind && row->MaskSelected();
    p.DeleteKey(QStringLiteral("IS_EXISTS"));
    // The editor starts from the shown value, not from the encoded one Param may hold after an
    // earlier mask edit.
    p.SetValue(kVal, row->Condition.GetValue(kVal));
    // This kind has no editor type of its own here: it is edited as 8 without a list and as 6 with
    // one, and gets its kind back afterwards.
    if (kind == kIntOrTextKind)
        p.SetValue(kParamType, VarIsNullOrEmpty(keyOrNull(p, kListId)) ? 8 : 6);
    if (kind == kAddressKind)
        for (const QString& part : kAddressParts)
            p.SetValue(part, keyOrNull(row->Condition, part));
    if (dateMask) {
        // The masked text editor takes dd.mm.yyyy with blanks for open
        // digits, whatever form the row holds.
        QString shown = p.GetValue(kVal).toString();
        if (shown.size() == 10 && shown[4] == u'-')
            shown = ConvertFilterDate(shown, TFilterDateDirection::ToShown);
        shown.replace(u'_', u' ').replace(u'?', u' ');
        p.SetValue(kVal, shown);
        p.SetValue(kParamType, 8);
        p.SetValue(QStringLiteral("EDIT_MASK"), kDateMask);
        p.SetValue(QStringLiteral("HINT_CAPTION"),
                   GetResourceText(QStringLiteral("RES#FILTERDATELIKEHINT")));
    } else if (row->MaskSelected()) {
        p.SetValue(QStringLiteral("HINT_CAPTION"),
                   GetResourceText(QStringLiteral("RES#FILTERTEXTLIKEHINT")));
    }
    p.SetValue(QStringLiteral("FILTER"), true);
    // The editor's caption line names the parameter: its caption in the
    // picker's tree, else the row's box. It goes with the parameter, which
    // the box may change, so the record keeps none of its own.
    const bool named = !VarIsNullOrEmpty(keyOrNull(p, kParamCaption));
    if (!named) {
        const int at = m_picker ? m_picker->FindRow(VarKeyText(keyOrNull(p, kParamId))) : -1;
        const QVariant caption =
            at >= 0 ? keyOrNull(*m_picker->Rows().GetItem(at), QStringLiteral("CAPTION")) : QVariant();
        p.SetValue(kParamCaption, VarIsNullOrEmpty(caption) ? row->edParam->text() : caption.toString());
    }

    int result = mrCancel;
    // result stays mrCancel when the editor fails, and the failure is shown here, so the cleanup
    // below runs in that case too.
    const bool ran = RunShowingFailure([&] { result = EditObjectParam(m_dm, &p, true); });
    // The row keeps its kind on every path.
    p.SetValue(kParamType, kind);
    p.DeleteKey(QStringLiteral("EDIT_MASK"));
    p.DeleteKey(QStringLiteral("HINT_CAPTION"));
    if (!named)
        p.DeleteKey(kParamCaption);
    if (!ran || result != mrOk) {
        // Param was given the text with blanks for the editor, so it takes the shown text again.
        if (dateMask)
            p.SetValue(kVal, row->Condition.GetValue(kVal));
        return;
    }
    if (dateMask) {
        QString shownDate = p.GetValue(QStringLiteral("REAL_VAL")).toString();
        if (shownDate.isEmpty())
            shownDate = p.GetValue(kVal).toString();
        shownDate.replace(u' ', u'?');
        row->edValue->setText(shownDate);
        p.SetValue(kVal, EncodeFilterValue(kDateKind, kMaskOperator, shownDate));
        row->Condition.SetValue(kVal, shownDate);
        return;
    }
    row->edValue->setText(p.GetValue(kVal).toString());
    // Condition has to follow, since the next edit starts from it.
    row->Condition.SetValue(kVal, p.GetValue(kVal));
    if (kind == kAddressKind)
        for (const QString& part : kAddressParts)
            row->Condition.SetValue(part, keyOrNull(p, part));
}

// Loads a filter and stores it as the current one. Asking for the filter already in the header
// does nothing. Errors are not shown here but go to the caller, unlike in the click handlers.
void TFilterForm::OpenFilter(const QVariant& filterId)
{
    if (sameValue(filterId, keyOrNull(m_header, kFilterId)))
        return;
    LoadFilter(filterId);
    m_header.SetValue(kIsLast, 1);
    SaveConditions();
    RefreshFilterList(keyOrNull(m_header, kFilterId), true);
}

void TFilterForm::btnOkClick()
{
    // A date that cannot be used keeps the window open on its box.
    if (!RunShowingFailure([this] {
            // Both checks run again inside SaveConditions, but by then the window is hidden; here
            // the user can still correct the value.
            ActualDate();
            CheckConditionValues();
        }))
        return;
    hide();
    // Lets the hidden window disappear from the screen before the saving starts.
    QCoreApplication::processEvents();
    const bool saved = RunShowingFailure([this] {
        // No id and no name make this the unnamed current filter, so a saved filter that was
        // loaded and changed is not overwritten by OK.
        m_header.SetValue(kFilterId, VarNull());
        m_header.SetValue(kFilterName, VarNull());
        m_header.SetValue(kIsLast, 1);
        SaveConditions();
    });
    // A filter that was not stored must not be run as if it were.
    if (!saved) {
        done(mrCancel);
        return;
    }
    // The filter is stored by now, so a failed refresh is shown but does not turn the result into
    // a cancel.
    RunShowingFailure([this] { RefreshFilterList(keyOrNull(m_header, kFilterId), true); });
    done(mrOk);
}

// Reloads the stored filter, so that a window shown again does not keep the abandoned edits. It
// closes with mrCancel even if the reload fails.
void TFilterForm::btnCancelClick()
{
    hide();
    QCoreApplication::processEvents();
    RunShowingFailure([this] { Reinitialize(); });
    done(mrCancel);
}

// QDialog comes here for Esc and the title bar's close button, which thereby discard the edits as
// "Отмена" does. There is no recursion, as btnCancelClick ends in done().
void TFilterForm::reject()
{
    btnCancelClick();
}

void TFilterForm::btnFilterSaveAsClick()
{
    TAssociativeArray before;
    // The header is rewritten before saving, so a failed save has to put it back; otherwise it
    // would name a filter that was not stored.
    before.Assign(&m_header);
    const bool saved = RunShowingFailure([this] {
        const int selected = cbFilters->currentIndex();
        const QString text = cbFilters->currentText();
        // With entry "A" selected and "A" in the box, its id is kept and that filter is
        // overwritten. With the text "B" the id becomes Null below and a new filter is stored.
        if (selected >= 0 && selected < m_filters.GetCount())
            m_header.Assign(m_filters.GetItem(selected));
        const QVariant name = keyOrNull(m_header, kFilterName);
        if (VarIsNull(name) || name.toString() != text)
            m_header.SetValue(kFilterId, VarNull());
        m_header.SetValue(kFilterName, text);
        // The header still describes the unnamed current filter. It becomes a named one with a new
        // id, and a text that counts as no name is replaced by a new one made with the existing
        // entries in view.
        if (intOf(m_header.GetValue(kIsLast)) == 1) {
            m_header.SetValue(kIsLast, 0);
            m_header.SetValue(kFilterId, VarNull());
            if (IsUnchosenName(text)) {
                QStringList entries;
                for (int i = 0; i < cbFilters->count(); ++i)
                    entries.append(cbFilters->itemText(i));
                m_header.SetValue(
                    kFilterName,
                    NewSavedRecordName(GetResourceText(QStringLiteral("RES#NEWFILTER")), entries));
            }
        }
        SaveConditions();
    });
    if (!saved) {
        m_header.Assign(&before);
        return;
    }
    // Not loaded again, since the rows already show what was saved.
    RunShowingFailure([this] { RefreshFilterList(keyOrNull(m_header, kFilterId), false); });
}

void TFilterForm::btnFilterDeleteClick()
{
    // Same rule as updateDeleteButton, checked again here because the handler can be called
    // directly. A missing IS_LAST counts as 1, so a filter of unknown state is not deleted.
    if (!m_dm || VarIsNull(keyOrNull(m_header, kFilterId)) ||
        intOf(m_header.GetValue(kIsLast), 1) != 0)
        return;
    RunShowingFailure([this] {
        m_dm->DeleteFilter(m_header);
        RefreshFilterList(VarNull(), true);
    });
}

// Removes the conditions only; type, parent, date and the stored filter stay until OK or a save.
void TFilterForm::btnClearClick()
{
    ClearConditionRows();
}

void TFilterForm::btnAddClick()
{
    RunShowingFailure([this] { AddConditionRow(nullptr); });
    // Keeps the focus on "+", so several conditions can be added in a row, also after a failure.
    btnAdd->setFocus();
}

void TFilterForm::cbFiltersChosen(int index)
{
    if (index < 0 || index >= m_filters.GetCount())
        return;
    RunShowingFailure([this, index] { LoadFilter(keyOrNull(*m_filters.GetItem(index), kFilterId)); });
}

void TFilterForm::cbFilterObjectChanged(int index)
{
    if (index < 0 || index >= m_types.GetCount())
        return;
    // The conditions belong to the former type's parameters and cannot be kept. TYPE_ID must be
    // written here because GetTypeID returns the header's value, and the parent goes back to
    // "any".
    ClearConditionRows();
    m_header.SetValue(kTypeId, m_types.GetItem(index)->GetValue(kTypeId));
    RunShowingFailure([this] { FillParentTypes(m_header.GetValue(kTypeId), VarNull()); });
}

void TFilterForm::btnFilterFieldsSetupClick()
{
    // In a modal run ShowModal picks the request up after the hide. Outside one, the whole
    // sequence runs here.
    if (m_inModal) {
        m_fieldsSetupPending = true;
        hide();
        return;
    }
    hide();
    runFieldsSetup();
    show();
}

void TFilterForm::runFieldsSetup()
{
    RunShowingFailure([this] {
        if (!m_dm)
            return;
        QObject* window = m_dm->GetFilterFieldsForm();
        // The window is kept by the data module and may still show another type, so the type is
        // set before each run.
        WindowAs<IFilterFieldsWindow>(window).SetTypeID(GetTypeID());
        WindowAs<IModalWindow>(window).ShowModal();
    });
}

void TFilterForm::updateDeleteButton()
{
    btnFilterDelete->setEnabled(intOf(keyOrNull(m_header, kIsLast), 1) == 0);
}

// The header's sections are the source of the widths; rows are adjusted to them on each resize and
// when the window is shown.
void TFilterForm::applyColumnWidths()
{
    for (TFilterConditionRow* row : m_rows)
        row->SetColumnWidths(FilterHeader->sectionSize(1), FilterHeader->sectionSize(3));
}

// Makes room for a row's parameter path: widens the column, else gives the path its own line, then
// widens the window. With margins of 18, a 1920 screen leaves 1886, and default columns need 319
// beside the path, so up to 1567 fits. A full width of 400 widens the column to 400 and the window
// to at least 737; 1700 wraps.
void TFilterForm::fitParamColumn(TFilterConditionRow& row)
{
    const PopupEdit& box = *row.edParam;
    const QFontMetrics fm(box.font());
    // What the box takes besides its text (frame, margins, its button), and
    // the gap after it in the row.
    const int chrome = box.sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17 + 4;
    const int full = fm.horizontalAdvance(box.text()) + chrome + 10;
    const QMargins around = layout()->contentsMargins();
    const int margins = around.left() + around.right();
    // The other columns, the window's margins and a frame keep their room.
    const int others = FilterHeader->length() - FilterHeader->sectionSize(1);
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().width() - margins - 16 : QWIDGETSIZE_MAX;
    const int wanted = std::min(full, room - others);
    // A path the column cannot hold beside the others takes the row, whole
    // as far as the screen allows: the window's least width follows it.
    row.SetWrapped(full > wanted, std::min(full, room - kSectionWidths[0]) - 10);
    // The column only grows here. Resizing it also updates the widths of all rows, through
    // sectionResized.
    if (wanted > FilterHeader->sectionSize(1))
        FilterHeader->resizeSection(1, wanted);
    // The window as wide as its columns (or the wrapped path), within the
    // screen.
    int needed = FilterHeader->length() + margins;
    if (row.Wrapped())
        needed = std::max(needed, std::min(kSectionWidths[0] + full, room) + margins);
    if (needed <= width())
        return;
    resize(needed, height());
    if (screen && isVisible()) {
        const QRect free = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // Shifts left by the overhang, but no further than the screen's left edge: an overhang of
        // 81 with the left side at 30 moves the window by 30.
        if (frame.right() > free.right())
            move(pos() - QPoint(std::min(frame.right() - free.right(), frame.left() - free.left()), 0));
    }
}

// OK and cancel both end here, so place and column widths are stored in either case. The column
// numbers must match those the constructor restores.
void TFilterForm::done(int result)
{
    TGeometryKeys keys;
    keys.columns = {1, 3};
    SaveWindowGeometry(
        *this, GeometrySection(), keys,
        TWindowExtras{false, {}, {FilterHeader->sectionSize(1), FilterHeader->sectionSize(3)}});
    QDialog::done(result);
}

void TFilterForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyColumnWidths();
    if (m_centreOnShow) {
        // Cleared so that showing the editor again, after the field-set window for instance,
        // leaves it where the user put it.
        m_centreOnShow = false;
        CentreOverMainWindow(*this);
    }    // The kind of object first, not the description under it.
    // Spontaneous events come from the window system, such as restoring a minimised window; the
    // focus then stays where it was.
    if (!event->spontaneous())
        os::focusFirstField(*this);
}

// The caller owns the window. It keeps a plain pointer to dm, which must therefore outlive it.
std::unique_ptr<QObject> CreateFilterWindow(TChildDM& dm, const QVariant& filterId,
                                            const QString& path)
{
    return std::make_unique<TFilterForm>(nullptr, filterId, &dm, path);
}

} // namespace velmor
