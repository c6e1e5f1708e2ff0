/*
 * Shows an employee's periods of service grouped by type, with their lengths for a chosen date,
 * and edits periods and types. Reload reads both lists from the database and rebuilds
 * FSeniorityTypes, FPeriods and Model together. A top-level row has the same position as its type
 * in FSeniorityTypes, while a period row keeps its index into FPeriods in the hidden column.
 * Successful changes go through written(), which sets FChanged and reloads, and done() turns that
 * flag into the dialog's result.
 */
#include "EmployeeSeniorityFormUnit.h"

#include "EmployeeSeniorityAddFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kFormName = QStringLiteral("EmployeeSeniorityForm");
const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kSeniorityId = QStringLiteral("SENIORITY_ID");
const QString kSeniorityType = QStringLiteral("SENIORITY_TYPE");
const QString kSeniorityFrom = QStringLiteral("SENIORITY_FROM");
const QString kSeniorityTo = QStringLiteral("SENIORITY_TO");
const QString kDays = QStringLiteral("DAYS360_COUNT");
constexpr int kSeniorityTypeList = 131;
constexpr int kSeniorityRecordType = 85;
constexpr int kWarningIcon = 0;
constexpr int kQuestionIcon = 1;
constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;
constexpr int kYesNoButtons = 2;
// Marks a period row's cell: the length column is always grey.
constexpr int kPeriodRole = Qt::UserRole + 1;

// Null and invalid values both become an empty text, so the callers need only one test for a
// missing value.
QString text(const QVariant& value)
{
    return VarIsNull(value) || !value.isValid() ? QString() : value.toString();
}

// A date of a period as the grid shows it.
QString periodDateText(const TVelmorDMConnector& connector, const QVariant& value)
{
    // A value that cannot be read as a date is shown as it stands. An empty cell would make it
    // look like a missing start or end.
    const QDate date = SeniorityDate(value);
    return date.isValid() ? connector.DateToText(date) : text(value);
}

QStandardItem* cell(const QString& caption)
{
    auto* item = new QStandardItem(caption);
    item->setEditable(false);
    return item;
}

bool sameId(const QVariant& a, const QVariant& b)
{
    // A null on either side never matches, so a period without a type is listed under no type.
    return !VarIsNull(a) && !VarIsNull(b) && a.toLongLong() == b.toLongLong();
}

} // namespace

// Builds all the controls before connecting the date box, because the first date set at the end
// already runs Reload, which needs the model, the tree and the refusal line.
TEmployeeSeniorityForm::TEmployeeSeniorityForm(QWidget* owner, TChildDM& dm) : QDialog(owner), m_dm(dm)
{
    setObjectName(kFormName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(FormatResource(GetResourceText(QStringLiteral("RES#IMPLOYEESENIORITYLISTFORMCAPTION")),
                                  text(dm.FocusedCaption)));
    resize(520, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    edCurrentDate = CreateDialogDateEdit(QStringLiteral("edCurrentDate"), this);
    auto* dateItem = new TLayoutItem(QStringLiteral("lciCurrentDate"),
                                     QStringLiteral("Рассчитать стаж на указанную дату:"), edCurrentDate, this);
    layout->addWidget(dateItem);
    lblDateRefusal = CreateRefusalLine(this);
    lblDateRefusal->setObjectName(QStringLiteral("lblDateRefusal"));
    layout->addWidget(lblDateRefusal);

    // The columns hold the type's name or the period's start, then the end, the length and the
    // period's index in FPeriods. The last one is hidden below and serves only the code.
    Model = new QStandardItemModel(0, 4, this);
    grSeniority = new QTreeView(this);
    grSeniority->setObjectName(QStringLiteral("grSeniority"));
    grSeniority->setModel(Model);
    grSeniority->setHeaderHidden(true);
    grSeniority->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grSeniority->setSelectionBehavior(QAbstractItemView::SelectRows);
    grSeniority->setSelectionMode(QAbstractItemView::SingleSelection);
    grSeniority->setColumnHidden(colIndex, true);
    grSeniority->setItemDelegate(new TSeniorityCellDelegate(grSeniority));
    // A long type's name wraps in its column; the rows are measured again
    // when a column's width changes.
    grSeniority->setWordWrap(true);
    grSeniority->setUniformRowHeights(false);
    // Only the first column's width starts a new layout, as that is where the long type names
    // wrap.
    connect(grSeniority->header(), &QHeaderView::sectionResized, grSeniority,
            [this](int column) {
                if (column == colCaption)
                    grSeniority->doItemsLayout();
            });
    grSeniority->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grSeniority, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("Добавить"));
    btnEdit = button("btnEdit", QStringLiteral("Изменить"));
    btnDel = button("btnDel", QStringLiteral("Удалить"));
    // The type buttons are built in items the layout keeps hidden.
    btnAddSeniorityType = new QPushButton(QStringLiteral("Добавить вид стажа"), this);
    btnAddSeniorityType->setObjectName(QStringLiteral("btnAddSeniorityType"));
    lciAddSeniorityType = new TLayoutItem(QStringLiteral("lciAddSeniorityType"), QString(), btnAddSeniorityType, this);
    buttons->addWidget(lciAddSeniorityType);
    lciAddSeniorityType->hide();
    btnDelSeniorityType = new QPushButton(QStringLiteral("Удалить вид стажа"), this);
    btnDelSeniorityType->setObjectName(QStringLiteral("btnDelSeniorityType"));
    lciDelSeniorityType = new TLayoutItem(QStringLiteral("lciDelSeniorityType"), QString(), btnDelSeniorityType, this);
    buttons->addWidget(lciDelSeniorityType);
    lciDelSeniorityType->hide();
    buttons->addStretch(1);
    btnClose = button("btnClose", QStringLiteral("Закрыть"));
    layout->addLayout(buttons);

    // The main window's copy and paste items; without a main window the
    // editor has items of its own with the same captions.
    if (MainMDIForm && MainMDIForm->miCopySeniorityRecord && MainMDIForm->miPasteSeniorityRecord) {
        // These two belong to the main window, while the ones in the other branch are children of
        // this dialog. The destructor tells the cases apart by the menu's parent and empties only
        // a menu it does not own.
        m_copyAction = MainMDIForm->miCopySeniorityRecord;
        m_pasteMenu = MainMDIForm->miPasteSeniorityRecord;
    } else {
        m_copyAction = new QAction(QStringLiteral("Копировать запись стажа"), this);
        m_copyAction->setObjectName(QStringLiteral("miCopySeniorityRecord"));
        m_pasteMenu = new QMenu(QStringLiteral("Вставить запись стажа"), this);
        m_pasteMenu->setObjectName(QStringLiteral("miPasteSeniorityRecord"));
    }
    CopyPastPopupMenu = new QMenu(this);
    CopyPastPopupMenu->setObjectName(QStringLiteral("CopyPastPopupMenu"));
    CopyPastPopupMenu->addAction(m_copyAction);
    CopyPastPopupMenu->addMenu(m_pasteMenu);
    // The paste items are rebuilt each time the menu opens, so they match the periods copied so
    // far.
    connect(CopyPastPopupMenu, &QMenu::aboutToShow, this, &TEmployeeSeniorityForm::CopyPastPopupMenuPopup);
    connect(grSeniority, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { CopyPastPopupMenu->popup(grSeniority->viewport()->mapToGlobal(at)); });

    connect(btnAdd, &QPushButton::clicked, this, &TEmployeeSeniorityForm::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TEmployeeSeniorityForm::btnEditClick);
    connect(btnDel, &QPushButton::clicked, this, &TEmployeeSeniorityForm::btnDelClick);
    connect(btnAddSeniorityType, &QPushButton::clicked, this, &TEmployeeSeniorityForm::btnAddSeniorityTypeClick);
    connect(btnDelSeniorityType, &QPushButton::clicked, this, &TEmployeeSeniorityForm::btnDelSeniorityTypeClick);
    // The code passed here has no effect on the result: done() ignores its argument and goes by
    // FChanged.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(TRecordDialog::mrCancel); });
    // Only a period row has a parent. A double click on a type row opens no dialog and keeps the
    // tree's usual expanding and collapsing.
    connect(grSeniority, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.parent().isValid())
            btnEditClick();
    });
    // This has to come after setModel, which gives the view a new selection model. A connection
    // made earlier would watch the old one.
    connect(grSeniority->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TEmployeeSeniorityForm::grSeniorityFocusedViewChanged);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        // Both controls registered here are unregistered in the destructor, before they are
        // destroyed with the dialog.
        UserSettingsForm->RegisterControl(grSeniority);
        UserSettingsForm->RegisterControl(edCurrentDate);
    }
    RestoreWindowGeometry(*this, kFormName, TGeometryKeys::PositionOnly());

    // Today's date reads the lists.
    connect(edCurrentDate, &QLineEdit::textChanged, this, &TEmployeeSeniorityForm::edCurrentDatePropertiesChange);
    connect(edCurrentDate, &NullableDateEdit::dateEntered, this, &TEmployeeSeniorityForm::ShowDateRefusal);
    // Setting the date changes the text, which runs edCurrentDatePropertiesChange and with it the
    // first Reload.
    edCurrentDate->setDate(Today());
    // Called again for the case where Reload failed and returned early: the buttons then still get
    // the state that fits an empty tree.
    grSeniorityFocusedViewChanged();
}

TEmployeeSeniorityForm::~TEmployeeSeniorityForm()
{
    if (UserSettingsForm) {
        UserSettingsForm->UnregisterControl(grSeniority);
        UserSettingsForm->UnregisterControl(edCurrentDate);
    }
    // The main window's sub-menu keeps no item of this editor.
    if (m_pasteMenu && m_pasteMenu->parent() != this)
        m_pasteMenu->clear();
}

std::unique_ptr<TEmployeeSeniorityForm> TEmployeeSeniorityForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TEmployeeSeniorityForm>(owner, dm);
}

int TEmployeeSeniorityForm::ShowModal()
{
    return os::execModal(*this) == TRecordDialog::mrOk ? TRecordDialog::mrOk : TRecordDialog::mrCancel;
}

void TEmployeeSeniorityForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. The size the user has set is then left alone.
    if (event->spontaneous())
        return;
    layout()->activate();
    // The height only grows. At 400, a layout that needs 430 gives 440, while one that needs 300
    // leaves it at 400. The layout is activated first so that its size hint is up to date.
    resize(width(), std::max(height(), layout()->sizeHint().height() + 10));
}

void TEmployeeSeniorityForm::done(int)
{
    // A window that is not on screen has no position worth keeping, so its geometry is not saved.
    if (isVisible())
        SaveWindowGeometry(*this, kFormName, TGeometryKeys::PositionOnly());
    // Every way of closing that ends here reports mrOk once something was written, even after
    // Close, so the caller knows that the data changed.
    QDialog::done(FChanged ? TRecordDialog::mrOk : TRecordDialog::mrCancel);
}

QVariant TEmployeeSeniorityForm::languageCode() const
{
    return m_dm.Connector().Settings.GetValue(QStringLiteral("LANG"));
}

void TEmployeeSeniorityForm::showError(const QString& message)
{
    ShowMessageBox(this, message, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon, kOkButton);
}

void TEmployeeSeniorityForm::edCurrentDatePropertiesChange()
{
    // While the text is no date, the old rows stay in the tree but it is disabled, so nobody works
    // with lengths that belong to another date.
    if (ShowDateRefusal())
        Reload();
}

bool TEmployeeSeniorityForm::ShowDateRefusal()
{
    const bool date = DialogDate(*edCurrentDate).isValid();
    // A text as long as a date, or with other characters, that is none is
    // said at once; a date being typed is not.
    const QString typed = edCurrentDate->text().trimmed();
    // With a ten-character format, "01.0" shows no message while the box has the focus, but does
    // once the focus is gone. A text of ten or more characters that is no date is refused
    // immediately.
    const bool refused = !date && (typed.size() >= edCurrentDate->displayFormat().size()
                                   || edCurrentDate->holdsForeignText() || !edCurrentDate->hasFocus());
    // The editor's parent is expected to be its layout item. If it is not, the cast gives null,
    // the mandatory look is skipped and the message is built with an empty caption.
    auto* item = qobject_cast<TLayoutItem*>(edCurrentDate->parentWidget());
    if (item)
        item->SetMandatoryLook(!date);
    SetRefusalLine(*lblDateRefusal,
                   refused ? NullableDateEdit::noDateMessage(item ? item->CaptionText() : QString(), typed) : QString());
    grSeniority->setEnabled(date);
    return date;
}

void TEmployeeSeniorityForm::Reload()
{
    const QDate date = DialogDate(*edCurrentDate);
    // Both reads go into local lists first. If either fails, the method returns with the tree,
    // FSeniorityTypes and FPeriods still as they were and in step with each other.
    TAssociativeArrayList types, periods;
    try {
        {
            fb::Transaction tr(m_dm.Connector().dbBase);
            fb::TransactionGuard guard(tr);
            // Types marked as deleted are left out. Their periods, if the second query returns
            // them, get no row but stay in FPeriods and so keep their indexes there.
            fb::Query q(tr, QStringLiteral("SELECT * FROM LISTVALS_LIST(:LIST_ID,:LANG_CODE) WHERE IS_DEL=0 "
                                           "ORDER BY SORT_ORDER"));
            q.setParam(QStringLiteral("LIST_ID"), fb::Value(kSeniorityTypeList));
            q.setParam(QStringLiteral("LANG_CODE"), fb::Value::fromVariant(languageCode()));
            q.execute();
            RowsToRecords(q, types);
            q.close();
            guard.commit();
        }
        {
            fb::Transaction tr(m_dm.Connector().dbBase);
            fb::TransactionGuard guard(tr);
            // The chosen date goes into the procedure, so the lengths come from the database and
            // every change of the date needs a new read.
            fb::Query q(tr, QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_SENIORITY_LST(:EMPLOYEE_ID,:CURRENT_DATE) "
                                           "ORDER BY SENIORITY_TYPE,SENIORITY_FROM"));
            q.setParam(QStringLiteral("EMPLOYEE_ID"), fb::Value::fromVariant(m_dm.FocusedObjID));
            q.setParam(QStringLiteral("CURRENT_DATE"), date.isValid() ? fb::Value(date) : fb::Value());
            q.execute();
            RowsToRecords(q, periods);
            q.close();
            guard.commit();
        }
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return;
    }

    // The focused rows must be noted before removeRows, which takes the current index away.
    const int typeRow = FocusedTypeRow();
    const int periodRow = FocusedPeriodRow();
    const TVelmorDMConnector& connector = m_dm.Connector();
    grSeniority->setUpdatesEnabled(false);
    Model->removeRows(0, Model->rowCount());
    FSeniorityTypes.Clear();
    FPeriods.Clear();
    // The list is complete before any row is built, because each row stores its position in it.
    for (int i = 0; i < periods.GetCount(); ++i)
        FPeriods.Add()->AddFrom(periods.GetItem(i));
    for (int t = 0; t < types.GetCount(); ++t) {
        const TAssociativeArray& type = *types.GetItem(t);
        FSeniorityTypes.Add()->AddFrom(&type);
        QList<QStandardItem*> typeRowItems{cell(text(type.GetValue(kVal))), cell({}), cell({}), cell({})};
        qint64 total = 0;
        for (int p = 0; p < FPeriods.GetCount(); ++p) {
            const TAssociativeArray& period = *FPeriods.GetItem(p);
            // Every type looks through all the periods. The number stored in a row is therefore
            // the index in the whole list and not the position under its type.
            if (!sameId(period.GetValue(kSeniorityType), type.GetValue(kListvalId)))
                continue;
            // A missing or unreadable count becomes 0: the period is still listed but adds nothing
            // to the type's total.
            const int days = text(period.GetValue(kDays)).trimmed().toInt();
            total += days;
            QList<QStandardItem*> row{cell(periodDateText(connector, period.GetValue(kSeniorityFrom))),
                                      cell(periodDateText(connector, period.GetValue(kSeniorityTo))),
                                      cell(SeniorityToText(days)), cell(QString::number(p))};
            // Only the length cell is marked, and CellBackground looks for this mark. The type
            // rows do not get it and are painted as usual.
            row[colSeniority]->setData(true, kPeriodRole);
            // In a tree model the children hang from the first cell of a row. Appended to another
            // cell, they would not show under the type.
            typeRowItems[0]->appendRow(row);
        }
        // Periods of 360 and 90 days give a total of 450, shown on the type's row. A type whose
        // total is 0 keeps an empty length and is not expanded.
        if (total > 0)
            typeRowItems[colSeniority]->setText(SeniorityToText(int(total)));
        Model->appendRow(typeRowItems);
        // Expanding needs an index in the model, so it waits until the type's row has been
        // appended.
        if (total > 0)
            grSeniority->expand(Model->index(Model->rowCount() - 1, 0));
    }
    WidenColumnsToTexts(*grSeniority);
    grSeniority->setUpdatesEnabled(true);

    // The focus goes back to the remembered rows, held within the rows there are.
    if (Model->rowCount() > 0) {
        // No remembered row (-1) becomes the first type. After the last of three periods is
        // deleted, row 2 is held to row 1. If no period is left, the type itself gets the focus.
        const int t = std::clamp(typeRow, 0, Model->rowCount() - 1);
        const int count = Model->item(t)->rowCount();
        FocusRow(t, count > 0 && periodRow >= 0 ? std::clamp(periodRow, 0, count - 1) : -1);
        if (count > 0 && periodRow >= 0)
            grSeniority->setFocus();
    }
    // Moving the focus already triggers this when the current row changes. The direct call covers
    // the cases without such a change, such as an empty list of types.
    grSeniorityFocusedViewChanged();
}

int TEmployeeSeniorityForm::FocusedTypeRow() const
{
    const QModelIndex current = grSeniority->currentIndex();
    if (!current.isValid())
        return -1;
    // A period row answers with its parent's row, so the type is known whichever of its rows has
    // the focus.
    return current.parent().isValid() ? current.parent().row() : current.row();
}

int TEmployeeSeniorityForm::FocusedPeriodRow() const
{
    const QModelIndex current = grSeniority->currentIndex();
    // The -1 for a type row is how the buttons and the menu actions tell a type from a period.
    return current.isValid() && current.parent().isValid() ? current.row() : -1;
}

void TEmployeeSeniorityForm::FocusRow(int typeRow, int periodRow)
{
    if (typeRow < 0 || typeRow >= Model->rowCount())
        return;
    QModelIndex index = Model->index(typeRow, 0);
    // A period row outside the type's children is not an error: the focus then goes to the type
    // row.
    if (periodRow >= 0 && periodRow < Model->rowCount(index)) {
        grSeniority->expand(index);
        index = Model->index(periodRow, 0, index);
    }
    grSeniority->setCurrentIndex(index);
}

QColor TEmployeeSeniorityForm::CellBackground(const QModelIndex& index)
{
    // An invalid colour tells the delegate to paint the cell in the ordinary way.
    if (!index.data(kPeriodRole).toBool())
        return {};
    // The colour comes from the main data module when it exists and has a valid one, and otherwise
    // from the application's button colour.
    QColor grey = MainDM ? MainDM->GridGrayStyle.Color : QColor();
    if (!grey.isValid())
        grey = QApplication::palette().color(QPalette::Button);
    return grey;
}

TSeniorityCellDelegate::TSeniorityCellDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize TSeniorityCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // One line's size; the height below for the text wrapped.
    QStyleOptionViewItem one(option);
    // The base class wraps to the option's rectangle when that is valid. Emptying it gives the
    // size of the text without wrapping.
    one.rect = QRect();
    const QSize line = QStyledItemDelegate::sizeHint(one, index);
    if (!m_view->wordWrap() || m_view->isColumnHidden(index.column()))
        return line;
    QStyleOptionViewItem wrapped(option);
    initStyleOption(&wrapped, index);
    // The width stays that of the unwrapped text and only the height follows the wrapping,
    // measured against the width the text has in its column.
    return {line.width(), WrappedCellHeight(wrapped, TreeCellTextWidth(*m_view, index), line.height())};
}

void TSeniorityCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QColor background = TEmployeeSeniorityForm::CellBackground(index);
    if (!background.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem plain(option);
    // Without the selected state, the length cell keeps its grey when its row is selected. The
    // other cells of the row still show the selection.
    plain.state &= ~QStyle::State_Selected;
    painter->fillRect(option.rect, background);
    plain.backgroundBrush = background;
    QStyledItemDelegate::paint(painter, plain, index);
}

// Sets which buttons can be used for the current row. It runs on every move through the tree and
// at the end of Reload, so it must cope with no current row and with an empty list of types.
void TEmployeeSeniorityForm::grSeniorityFocusedViewChanged()
{
    const bool onPeriod = FocusedPeriodRow() >= 0;
    btnEdit->setEnabled(onPeriod);
    btnDel->setEnabled(onPeriod);
    const int typeRow = FocusedTypeRow();
    bool native = false;
    if (typeRow >= 0 && typeRow < FSeniorityTypes.GetCount()) {
        try {
            // The database's answer for this type decides whether it may be deleted. On a period
            // row the question concerns the type above it.
            native = m_dm.IsNativeObject(FSeniorityTypes.GetItem(typeRow)->GetValue(kListvalId));
        } catch (...) {
            // The type stays undeletable; the failure is shown the first
            // time only, not on every move through the list.
            native = false;
            if (!m_nativeCheckFailed) {
                m_nativeCheckFailed = true;
                ShowDialogError(this, std::current_exception());
            }
        }
    }
    btnDelSeniorityType->setEnabled(native);
}

void TEmployeeSeniorityForm::runPeriodDialog(TEmployeeSeniorityAddForm& form)
{
    // A handler in RunPeriodDialog, when set, takes the place of the modal run. Its result is
    // treated in the same way.
    const int result = RunPeriodDialog ? RunPeriodDialog(form) : form.ShowModal();
    if (result != TRecordDialog::mrOk)
        return;
    // The reload refills FPeriods, the list the period dialog refers to, so it must wait until
    // that dialog has finished.
    written();
}

void TEmployeeSeniorityForm::written()
{
    // The flag is set before reading, so the caller still learns of the change when the reload
    // fails.
    FChanged = true;
    Reload();
}

void TEmployeeSeniorityForm::btnAddClick()
{
    // With the focus on a period, its type is preset, so a new period can be added from any row of
    // the group.
    const int typeRow = FocusedTypeRow();
    // Without a type there is nothing to add a period to.
    if (typeRow < 0 || typeRow >= FSeniorityTypes.GetCount())
        return;
    const TAssociativeArray& type = *FSeniorityTypes.GetItem(typeRow);
    auto form = TEmployeeSeniorityAddForm::CreateForAdd(this, text(type.GetValue(kVal)), type.GetValue(kListvalId),
                                                        FPeriods, m_dm);
    runPeriodDialog(*form);
}

void TEmployeeSeniorityForm::btnEditClick()
{
    const int periodRow = FocusedPeriodRow();
    if (periodRow < 0)
        return;
    const QModelIndex index = grSeniority->currentIndex();
    // The row number would be wrong here. If the first type has the periods 0 and 1, the first row
    // under the second type is row 0 but has index 2 in FPeriods.
    const int periodIndex = index.siblingAtColumn(colIndex).data().toInt();
    auto form = TEmployeeSeniorityAddForm::CreateForEdit(this, periodIndex, FPeriods, m_dm);
    runPeriodDialog(*form);
}

void TEmployeeSeniorityForm::btnDelClick()
{
    if (FocusedPeriodRow() < 0)
        return;
    const int periodIndex = grSeniority->currentIndex().siblingAtColumn(colIndex).data().toInt();
    // Any answer other than mrYes, including a closed message box, leaves the period in place.
    if (ShowMessageBox(this, GetResourceText(QStringLiteral("RES#ISDELETESENIORITY")),
                       GetResourceText(QStringLiteral("RES#21")), kQuestionIcon, kYesNoButtons)
        != mrYes)
        return;
    try {
        m_dm.DeleteObject(FPeriods.GetItem(periodIndex)->GetValue(kSeniorityId), m_dm.FocusedObjID, true);
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        // After a failed deletion written() is skipped, so FChanged is not set for a change that
        // did not happen.
        return;
    }
    written();
}

// Runs one statement in its own transaction with the values bound by name. A failure is shown here
// and returned as false, so the callers only have to stop.
bool TEmployeeSeniorityForm::execute(const QString& sql, const QList<std::pair<QString, QVariant>>& params)
{
    try {
        fb::Transaction tr(m_dm.Connector().dbBase);
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, sql);
        q.prepare();
        for (const auto& [name, value] : params)
            q.setParam(name, fb::Value::fromVariant(value));
        q.execute();
        // A selectable procedure does its work as its rows are fetched.
        if (q.statementType() != fb::StatementType::ExecProcedure)
            while (q.next()) {
            }
        q.close();
        guard.commit();
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return false;
    }
    return true;
}

void TEmployeeSeniorityForm::btnAddSeniorityTypeClick()
{
    TAssociativeArray record;
    record.SetValue(QStringLiteral("EDIT_TYPE"), 1);
    record.SetValue(QStringLiteral("OBJ_ID"), VarNull());
    record.SetValue(QStringLiteral("PARAM_TYPE"), 8);
    record.SetValue(QStringLiteral("PARAM_CAPTION"), GetResourceText(QStringLiteral("RES#ADDSENIORITYTYPECAPTION")));
    // The record carries the request in and the entered name out: on a result of 1, the name is
    // read from VAL below.
    if (EditObjectParam(&m_dm, &record, false) != 1)
        return;
    if (!execute(QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_SENIORITY_ADD(:CAPTION,:LANG_CODE)"),
                 {{QStringLiteral("CAPTION"), record.GetValue(kVal)}, {QStringLiteral("LANG_CODE"), languageCode()}}))
        return;
    written();
}

void TEmployeeSeniorityForm::btnDelSeniorityTypeClick()
{
    // The type is deleted only from its own row. With a period in focus, the click does nothing.
    if (FocusedPeriodRow() >= 0 || FocusedTypeRow() < 0)
        return;
    const TAssociativeArray& type = *FSeniorityTypes.GetItem(FocusedTypeRow());
    // A type with this tag is refused with a message before any question is asked. One that is not
    // native is passed over silently.
    if (text(type.GetValue(QStringLiteral("TAG"))) == QStringLiteral("NOT_DEL")) {
        showError(GetResourceText(QStringLiteral("RES#CANNOTDELETESENIORITYTYPE")));
        return;
    }
    const QVariant typeId = type.GetValue(kListvalId);
    if (!m_dm.IsNativeObject(typeId))
        return;
    const QString question = FormatResource(FormatResource(GetResourceText(QStringLiteral("RES#20")), QString()),
                                            text(type.GetValue(kVal)));
    if (ShowMessageBox(this, question, GetResourceText(QStringLiteral("RES#21")), kQuestionIcon, kYesNoButtons)
        != mrYes)
        return;
    // This runs only after the user has agreed, and the reload follows only when the statement has
    // succeeded.
    if (!execute(QStringLiteral("EXECUTE PROCEDURE TESSERAN_EMPLOYEE_SENIORITY_DEL(:SENIORITY_TYPE)"),
                 {{QStringLiteral("SENIORITY_TYPE"), typeId}}))
        return;
    written();
}

void TEmployeeSeniorityForm::CopyPastPopupMenuPopup()
{
    // The copy action is connected when the menu first opens, and only once. A new connection at
    // each opening would make one click copy the period several times.
    if (!m_copyBound) {
        connect(m_copyAction, &QAction::triggered, this, &TEmployeeSeniorityForm::CopyPeriod);
        m_copyBound = true;
    }
    // Clearing the menu also deletes the actions it owns, so items from an earlier opening do not
    // pile up or keep old indexes.
    m_pasteMenu->clear();
    m_pasteMenu->setEnabled(FCopiedPeriods.GetCount() > 0);
    for (int i = 0; i < FCopiedPeriods.GetCount(); ++i) {
        const TAssociativeArray& copied = *FCopiedPeriods.GetItem(i);
        const QString from = text(copied.GetValue(kSeniorityFrom));
        // A copy without a start gets no item. The loop index still counts it, so the other items
        // keep pointing at their own entries.
        if (from.isEmpty())
            continue;
        const QString to = text(copied.GetValue(kSeniorityTo));
        QAction* item = m_pasteMenu->addAction(
            from + QStringLiteral(" - ")
            + (to.isEmpty() ? GetResourceText(QStringLiteral("RES#NOTCLOSEDSENIORITYRECORD")) : to));
        // The item remembers a position in FCopiedPeriods and not the dates themselves.
        // PastePeriod checks that position again before using it.
        connect(item, &QAction::triggered, this, [this, i] { PastePeriod(i); });
    }
}

void TEmployeeSeniorityForm::CopyPeriod()
{
    if (FocusedPeriodRow() < 0)
        return;
    const QModelIndex index = grSeniority->currentIndex();
    TAssociativeArray& copied = *FCopiedPeriods.Add();
    // The texts are taken from the cells, so the copy stays usable after a reload has replaced the
    // rows and FPeriods.
    copied.SetValue(kSeniorityFrom, index.siblingAtColumn(colCaption).data().toString());
    copied.SetValue(kSeniorityTo, index.siblingAtColumn(colEnd).data().toString());
    copied.SetValue(kDays, index.siblingAtColumn(colSeniority).data().toString());
    // This key holds the period's index in FPeriods here and not an object's id. PastePeriod does
    // not read it.
    copied.SetValue(kSeniorityId, index.siblingAtColumn(colIndex).data().toInt());
}

void TEmployeeSeniorityForm::PastePeriod(int copiedIndex)
{
    // The copy goes under the type in focus now, which may differ from the one it was copied from.
    const int typeRow = FocusedTypeRow();
    if (typeRow < 0 || typeRow >= FSeniorityTypes.GetCount() || copiedIndex < 0
        || copiedIndex >= FCopiedPeriods.GetCount())
        return;
    const TAssociativeArray& type = *FSeniorityTypes.GetItem(typeRow);
    const TAssociativeArray& copied = *FCopiedPeriods.GetItem(copiedIndex);
    // The copied texts are turned back into dates. An empty end gives an invalid date, and the
    // pasted period then has no end.
    const QDate from = SeniorityDate(copied.GetValue(kSeniorityFrom));
    const QDate to = SeniorityDate(copied.GetValue(kSeniorityTo));

    // These are the three records the period dialog would hold, built by hand because no dialog is
    // opened. Ids, types and list have to agree with that dialog's constructor.
    TAssociativeArrayList params;
    TAssociativeArray& typeParam = *params.Add();
    typeParam.SetValue(QStringLiteral("PARAM_ID"), 465);
    typeParam.SetValue(QStringLiteral("PARAM_TYPE"), 6);
    typeParam.SetValue(QStringLiteral("LIST_ID"), kSeniorityTypeList);
    typeParam.SetValue(kListvalId, type.GetValue(kListvalId));
    typeParam.SetValue(kVal, type.GetValue(kVal));
    const TVelmorDMConnector& connector = m_dm.Connector();
    for (const auto& [paramId, date] : {std::pair{466, from}, std::pair{467, to}}) {
        TAssociativeArray& param = *params.Add();
        param.SetValue(QStringLiteral("PARAM_ID"), paramId);
        param.SetValue(QStringLiteral("PARAM_TYPE"), 4);
        param.SetValue(kVal, date.isValid() ? QVariant(connector.DateToText(date)) : VarNull());
    }
    // With -1 no period is left out, so the copied one counts too: pasting it under its own type
    // is refused while it still exists. Nothing has been written at this point.
    if (FindOverlappingPeriod(FPeriods, type.GetValue(kListvalId), from, to, -1) >= 0) {
        showError(GetResourceText(QStringLiteral("RES#SENIORITYEXEPTIONPERIODOPEN")));
        return;
    }

    QVariant objId = VarNull();
    TAssociativeArray* created = nullptr;
    TAssociativeArrayList none;
    // The data module shows its own failures.
    if (!m_dm.SaveNewObject(created, objId, m_dm.FocusedObjID, kSeniorityRecordType, none) || VarIsNull(objId))
        return;
    // The object already exists when its values are stored, as the two are separate steps. A
    // failure here therefore needs the object deleted again.
    if (!StoreParamRecords(m_dm, objId, params)) {
        // No half-stored period stays behind: a second paste makes no duplicate.
        try {
            m_dm.DeleteObject(objId, m_dm.FocusedObjID, true);
        } catch (...) {
            ShowDialogError(this, std::current_exception());
            // Reached only when the clean-up failed: the new object may still be there, so the
            // lists are read again. After a successful clean-up nothing has changed and no reload
            // is needed.
            written();
        }
        return;
    }
    written();
}

} // namespace velmor
