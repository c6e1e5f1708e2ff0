/*
 * Shows one employee's current and former posts in a two-tab dialog and lets the user take,
 * release, edit or move posts, cancel a dismissal or delete a wrong record. Switching a tab swaps
 * the button group and reads the list again; the rows read and the grid's rows run in parallel, so
 * a handler finds its record by the focused row's number. Handlers that wrote something set a
 * shared changed flag and reload. Every way of closing handled here passes through one function
 * that turns the flag into OK or cancel for the caller.
 */
#include "EmployeeVacanciesFormUnit.h"

#include "EmployeeAcceptFormUnit.h"
#include "EmployeeLeaveVacancyFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// Both the object name and the key the window position is saved and restored under, so the two
// calls have to agree on it.
const QString kFormName = QStringLiteral("EmployeeVacanciesForm");
const QString kObjId = QStringLiteral("OBJ_ID");

constexpr int kQuestionIcon = 1;
constexpr int kInformationIcon = 3;
constexpr int kOkButton = 0;
constexpr int kYesNoButtons = 2;
constexpr qint64 kStaffType = 84;

QString shown(const QVariant& v)
{
    return VarIsNull(v) ? QString() : v.toString();
}

constexpr int kLeastWidth = 569;

// The buttons in as many columns as fit the room (one row when all do).
void flowButtons(QWidget& group, const QList<QPushButton*>& buttons, int room)
{
    // Tries one row first, then fewer columns, each as wide as its widest button plus 6 pixels.
    // Buttons of 150, 160, 170 and 180 in a room of 400 need 684 in four columns and 528 in three;
    // in two they need 170 + 180 + 12 = 362, so they stand in two rows of two. When nothing fits
    // the loop ends at one column, whatever its width.
    int columns = int(buttons.size());
    for (; columns > 1; --columns) {
        QList<int> widths(columns, 0);
        for (int i = 0; i < buttons.size(); ++i)
            widths[i % columns] = std::max(widths[i % columns], buttons[i]->sizeHint().width());
        int wide = 0;
        for (const int w : std::as_const(widths))
            wide += w + 6;
        if (wide <= room)
            break;
    }
    // All buttons fit in one row, so the group keeps the horizontal layout it came with.
    if (columns == buttons.size())
        return;
    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    // A widget holds one layout at a time, so the old one goes before the grid is set. Deleting a
    // layout leaves its widgets alive as children of the group.
    delete group.layout();
    for (int i = 0; i < buttons.size(); ++i)
        rows->addWidget(buttons[i], i / columns, i % columns);
    group.setLayout(rows);
}

} // namespace

// The employee, his parent and the parent's type are taken from the data module's focus at
// construction, so the module must be focused on the employee before the window is created.
TEmployeeVacanciesForm::TEmployeeVacanciesForm(QWidget* owner, TChildDM& dm)
    : QDialog(owner), m_dm(dm), m_employeeId(dm.FocusedObjID), m_schoolId(dm.GetFocusedParentID()),
      m_parentTypeId(dm.FocusedParentTypeID), m_browser(CreateBrowserCalls(dm))
{
    m_employeeRecord.Assign(&dm.FocusedRecord);
    // btnCancelDeleteClick hands this record to the browser to drop the employee's node, so his id
    // is filled in when the focused record came without one.
    if (!m_employeeRecord.HasKey(kObjId))
        m_employeeRecord.SetValue(kObjId, m_employeeId);
    setObjectName(kFormName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(kLeastWidth, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    TabControl->addTab(QStringLiteral("Текущие должности"));
    TabControl->addTab(QStringLiteral("Ранее занимаемые должности"));
    layout->addWidget(TabControl);

    Model = new QStandardItemModel(0, 3, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Должность"), QStringLiteral("Ставок"),
                                      QStringLiteral("Основная / дополнительная")});
    grVacanciesList = new QTreeView(this);
    grVacanciesList->setObjectName(QStringLiteral("grVacanciesList"));
    grVacanciesList->setModel(Model);
    grVacanciesList->setRootIsDecorated(false);
    grVacanciesList->setItemsExpandable(false);
    grVacanciesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grVacanciesList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grVacanciesList->setSortingEnabled(false);
    grVacanciesList->header()->setSectionsMovable(false);
    grVacanciesList->header()->resizeSection(0, 514);
    grVacanciesList->header()->resizeSection(1, 61);
    grVacanciesList->header()->resizeSection(2, 181);
    // Stretch mode overrides the 514 pixels set above: the post column takes whatever the other
    // two leave. The last column's own stretching, on by default in a tree view, is switched off
    // so that it keeps its width.
    grVacanciesList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    grVacanciesList->header()->setStretchLastSection(false);
    ShowNoDataText(*grVacanciesList);
    // A long post cut by its column shows whole in its hint.
    HintCutCells(*grVacanciesList);
    layout->addWidget(grVacanciesList, 1);

    // Puts the button into its parent's layout, so the group widget must have been given a layout
    // before the first call. Without auto-default, Enter in the dialog does not press one of these
    // buttons.
    const auto button = [this](const QString& name, const QString& caption, QWidget* parent) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        parent->layout()->addWidget(b);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    lgButtons1 = new QWidget(this);
    lgButtons1->setObjectName(QStringLiteral("lgButtons1"));
    new QHBoxLayout(lgButtons1);
    lgButtons1->layout()->setContentsMargins(0, 0, 0, 0);
    btnAdd = button(QStringLiteral("btnAdd"), QStringLiteral("Принять на должность"), lgButtons1);
    btnDel = button(QStringLiteral("btnDel"), QStringLiteral("Уволить с должности"), lgButtons1);
    btnEdit =
        button(QStringLiteral("btnEdit"), QStringLiteral("Редактировать должность"), lgButtons1);
    btnMove =
        button(QStringLiteral("btnMove"), QStringLiteral("Перевести на должность"), lgButtons1);
    lgButtons2 = new QWidget(this);
    lgButtons2->setObjectName(QStringLiteral("lgButtons2"));
    new QHBoxLayout(lgButtons2);
    lgButtons2->layout()->setContentsMargins(0, 0, 0, 0);
    btnCancelDelete = button(QStringLiteral("btnCancelDelete"),
                             QStringLiteral("Отменить увольнение"), lgButtons2);
    btnRealDelete = button(QStringLiteral("btnRealDelete"),
                           QStringLiteral("Удалить ошибочно введённую запись"), lgButtons2);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    // Each tab's buttons go on over as many rows as a screen too narrow for
    // them beside "Закрыть" needs.
    if (const QScreen* screen = this->screen()) {
        // The width left for a group once the close button and 40 pixels are set aside. It is
        // measured once, on the screen the dialog belongs to during construction.
        const int room = screen->availableGeometry().width() - btnClose->sizeHint().width() - 40;
        flowButtons(*lgButtons1, {btnAdd, btnDel, btnEdit, btnMove}, room);
        flowButtons(*lgButtons2, {btnCancelDelete, btnRealDelete}, room);
    }
    buttons->addWidget(lgButtons1);
    buttons->addWidget(lgButtons2);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Connected only now because adding the first tab already changes the current index, and the
    // handler needs the list and both button groups to exist.
    connect(TabControl, &QTabBar::currentChanged, this, &TEmployeeVacanciesForm::TabControlChange);
    connect(btnAdd, &QPushButton::clicked, this, &TEmployeeVacanciesForm::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TEmployeeVacanciesForm::btnDelClick);
    connect(btnEdit, &QPushButton::clicked, this, &TEmployeeVacanciesForm::btnEditClick);
    connect(btnMove, &QPushButton::clicked, this, &TEmployeeVacanciesForm::btnMoveClick);
    connect(btnCancelDelete, &QPushButton::clicked, this,
            &TEmployeeVacanciesForm::btnCancelDeleteClick);
    connect(btnRealDelete, &QPushButton::clicked, this,
            &TEmployeeVacanciesForm::btnRealDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TEmployeeVacanciesForm::btnCloseClick);
    // A double click edits on the first tab only; on the former posts it does nothing.
    connect(grVacanciesList, &QTreeView::doubleClicked, this, [this] {
        if (TabControl->currentIndex() == 0)
            btnEditClick();
    });
    // The selection model comes with the model, so this connection has to follow setModel.
    connect(grVacanciesList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TEmployeeVacanciesForm::focusChanged);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        UserSettingsForm->RegisterControl(grVacanciesList);
    }
    setWindowTitle(
        FormatResource(GetResourceText(QStringLiteral("RES#IMPLOYEEVACANCYEDITORCAPTION")),
                       shown(dm.FocusedCaption)));
    RestoreWindowGeometry(*this, kFormName, TGeometryKeys::PositionOnly());
    // The first tab is already current, so this emits no signal and the handler is called by hand
    // to load the first list.
    TabControl->setCurrentIndex(0);
    TabControlChange();
}

TEmployeeVacanciesForm::~TEmployeeVacanciesForm()
{
    // The child widgets are still alive while the destructor's body runs, so the grid can be
    // unregistered here before the dialog deletes it.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grVacanciesList);
}

std::unique_ptr<TEmployeeVacanciesForm> TEmployeeVacanciesForm::CreateWithDM(QWidget* owner,
                                                                             TChildDM& dm)
{
    return std::make_unique<TEmployeeVacanciesForm>(owner, dm);
}

int TEmployeeVacanciesForm::ShowModal()
{
    // Anything but mrOk is reported as mrCancel, so the caller has just two results to tell apart.
    return os::execModal(*this) == TRecordDialog::mrOk ? TRecordDialog::mrOk
                                                       : TRecordDialog::mrCancel;
}

// Returns a number valid in Rows as well as in the grid, or -1 when nothing is focused or the
// grid's row has no record behind it.
int TEmployeeVacanciesForm::FocusedRow() const
{
    const QModelIndex current = grVacanciesList->currentIndex();
    return current.isValid() && current.row() < Rows.GetCount() ? current.row() : -1;
}

void TEmployeeVacanciesForm::ReloadList()
{
    // Taken before the rows are removed, since the removal also loses the current index.
    const int remembered = FocusedRow();
    Model->removeRows(0, Model->rowCount());
    Rows.Clear();
    try {
        // The tab's index plus one selects the list: 1 for the current posts, 2 for the former
        // ones.
        m_dm.ReadRows(
            QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_VACANCY_LIST(:EMPLOYEE_ID,:LIST_TYPE)"),
            {{QStringLiteral("EMPLOYEE_ID"), m_employeeId},
             {QStringLiteral("LIST_TYPE"), TabControl->currentIndex() + 1}},
            Rows, TDiscipline::ReadAndCommit);
    } catch (...) {
        // A read that failed midway may have left some rows; clearing them leaves the grid and
        // Rows both empty.
        Rows.Clear();
        ShowDialogError(this, std::current_exception());
    }
    for (int i = 0; i < Rows.GetCount(); ++i) {
        const TAssociativeArray& row = *Rows.GetItem(i);
        QList<QStandardItem*> items;
        for (const char* column : {"OBJ_CAPTION", "COLUMN1", "COLUMN2"})
            items << new QStandardItem(shown(row.GetValue(QString::fromLatin1(column))));
        Model->appendRow(items);
    }
    WidenColumnsToTexts(*grVacanciesList);
    if (Model->rowCount() > 0) {
        // Keeps the focus near where it was: with row 2 remembered and two rows left it goes to
        // row 1, and with nothing remembered (-1) to row 0. After a tab switch the number comes
        // from the other tab's list.
        const int row = std::clamp(remembered, 0, Model->rowCount() - 1);
        grVacanciesList->setCurrentIndex(Model->index(row, 0));
    }
    // An empty list sets no current index, so the buttons are brought up to date by an explicit
    // call.
    focusChanged();
}

// Depends on the number of rows alone, not on which one is focused, and sets the buttons of both
// groups whichever is visible. With one row btnDel is off, with two it is on.
void TEmployeeVacanciesForm::focusChanged()
{
    // The last current post is not released here.
    btnDel->setEnabled(Model->rowCount() > 1);
    btnEdit->setEnabled(Model->rowCount() > 0);
    // Nothing to cancel or delete in an empty list.
    btnCancelDelete->setEnabled(Model->rowCount() > 0);
    btnRealDelete->setEnabled(Model->rowCount() > 0);
}

void TEmployeeVacanciesForm::TabControlChange()
{
    const bool current = TabControl->currentIndex() == 0;
    // The groups are switched before the measuring below, because a layout does not count hidden
    // widgets.
    lgButtons1->setVisible(current);
    lgButtons2->setVisible(!current);
    ReloadList();
    // The other tab's buttons may ask more width than the window has: it
    // grows for them and is not made narrower than they need.
    layout()->activate();
    // If the visible group needs 640 pixels, the minimum becomes 640 and a window of 600 grows to
    // it. Going back to a narrower group lowers the minimum, down to 569 at the least, but leaves
    // the window as wide as it is.
    const int least = std::max(kLeastWidth, layout()->totalMinimumSize().width());
    if (least != minimumWidth())
        setMinimumWidth(least);
    if (width() < least)
        resize(least, height());
}

// RunDialog, when set, answers in place of the modal loop. Only mrOk counts as a change made.
bool TEmployeeVacanciesForm::run(TRecordDialog& dialog)
{
    const int result = RunDialog ? RunDialog(dialog) : dialog.ShowModal();
    return result == TRecordDialog::mrOk;
}

bool TEmployeeVacanciesForm::addPost()
{
    auto dialog = TEmployeeAcceptForm::CreateForAddPost(this, m_dm, m_schoolId, m_employeeId);
    return run(*dialog);
}

// The row must be a valid index in Rows, which both callers check through FocusedRow. The
// reference into Rows lasts through the dialog because the callers reload only after this returns.
bool TEmployeeVacanciesForm::releasePost(int row)
{
    const TAssociativeArray& record = *Rows.GetItem(row);
    auto dialog = TEmployeeLeaveVacancyForm::CreateForPost(
        this, m_dm, record.GetValue(kObjId), shown(record.GetValue(QStringLiteral("OBJ_CAPTION"))));
    return run(*dialog);
}

void TEmployeeVacanciesForm::btnAddClick()
{
    if (!addPost())
        return;
    m_changed = true;
    ReloadList();
}

void TEmployeeVacanciesForm::btnDelClick()
{
    const int row = FocusedRow();
    if (row < 0 || !releasePost(row))
        return;
    m_changed = true;
    ReloadList();
}

void TEmployeeVacanciesForm::btnEditClick()
{
    const int row = FocusedRow();
    if (row < 0)
        return;
    auto dialog = TEmployeeAcceptForm::CreateForEditPost(this, m_dm, m_schoolId, m_employeeId,
                                                         Rows.GetItem(row)->GetValue(kObjId));
    if (!run(*dialog))
        return;
    m_changed = true;
    ReloadList();
}

// Runs two dialogs in turn, the release and then the acceptance. Cancelling the first leaves
// everything as it was; after it the list is reloaded once, whatever the second answered.
void TEmployeeVacanciesForm::btnMoveClick()
{
    const int row = FocusedRow();
    if (row < 0 || !releasePost(row))
        return;
    // The release stands whether or not the new post is taken.
    addPost();
    m_changed = true;
    ReloadList();
}

void TEmployeeVacanciesForm::btnCancelDeleteClick()
{
    const int row = FocusedRow();
    if (row < 0)
        return;
    const QString caption = QStringLiteral("Отмена увольнения");
    if (ShowMessageBox(this, QStringLiteral("Отменить увольнение?"), caption, kQuestionIcon,
                       kYesNoButtons) != mrYes)
        return;
    const QVariant employee = m_employeeId;
    try {
        fb::Transaction& tr = m_dm.Connector().trBase;
        // What the main transaction holds is committed first.
        if (tr.isActive())
            tr.commit();
        fb::TransactionGuard guard(tr);
        fb::Query q(
            tr,
            QStringLiteral(
                "EXECUTE PROCEDURE TESSERAN_EMPLOYEE_CANCEL_LEAVE(:EMPLOYEE_ID, :MOVEMENT_ID)"));
        q.setParam(QStringLiteral("EMPLOYEE_ID"), fb::Value::fromVariant(employee));
        q.setParam(QStringLiteral("MOVEMENT_ID"),
                   fb::Value::fromVariant(Rows.GetItem(row)->GetValue(kObjId)));
        q.execute();
        q.close();
        // Reached only when the procedure raised nothing. On an exception the handler shows the
        // error and returns, so neither the changed flag nor the browser's tree is touched.
        guard.commit();
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return;
    }
    m_changed = true;
    ReloadList();
    // An employee filed under the staff comes back there: every window
    // drops his node, this one reloads its first root and focuses him
    // again, opening the branches down to him when they are not loaded.
    if (!VarIsNullOrEmpty(m_parentTypeId) && m_parentTypeId.toLongLong() == kStaffType) {
        m_browser->RemoveNodeInChildren(m_employeeRecord);
        m_browser->RefreshBranch(m_browser->FirstRootObjId());
        // Three attempts, each made only if the one before failed: focus him in the tree as it now
        // stands, focus him after his parent's branch is read again, and finally search for him by
        // a record holding just his id.
        if (!m_browser->FocusObject(employee)) {
            // His parent's branch is read again where the tree holds it;
            // else the way down to him is opened.
            if (!VarIsNullOrEmpty(m_schoolId) && m_browser->FindNode(m_schoolId))
                m_browser->RefreshBranch(m_schoolId);
            if (!m_browser->FocusObject(employee)) {
                TAssociativeArray searched;
                searched.SetValue(kObjId, employee);
                m_browser->GoToObject(searched);
            }
        }
    }
    ShowMessageBox(this, QStringLiteral("Увольнение отменено"), caption, kInformationIcon,
                   kOkButton);
}

void TEmployeeVacanciesForm::btnRealDeleteClick()
{
    const int row = FocusedRow();
    if (row < 0)
        return;
    const QString caption = QStringLiteral("Удаление ошибочно введенной записи");
    if (ShowMessageBox(this, QStringLiteral("Удалить текущую запись?"), caption, kQuestionIcon,
                       kYesNoButtons) != mrYes)
        return;
    try {
        // Rows is still the list the question was asked about, as it is read again only after the
        // deletion. A failure returns before the changed flag is set.
        m_dm.DeleteObject(Rows.GetItem(row)->GetValue(kObjId), m_employeeId, true);
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return;
    }
    m_changed = true;
    ReloadList();
    ShowMessageBox(this, QStringLiteral("Запись удалена"), caption, kInformationIcon, kOkButton);
}

void TEmployeeVacanciesForm::btnCloseClick()
{
    finish(m_changed ? TRecordDialog::mrOk : TRecordDialog::mrCancel);
}

void TEmployeeVacanciesForm::finish(int result)
{
    // Done before QDialog::done, which hides the window. A dialog that is not visible leaves the
    // stored position alone.
    if (isVisible())
        SaveWindowGeometry(*this, kFormName, TGeometryKeys::PositionOnly());
    QDialog::done(result);
}

void TEmployeeVacanciesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; the size the user gave it is then kept.
    if (event->spontaneous())
        return;
    // The layout's content, the tab control and 10 pixels; never narrower
    // than the list's columns and the buttons ask.
    layout()->activate();
    // A content height of 280 gives 290, so the minimum of 300 holds; 350 gives 360.
    resize(width(), std::max(minimumHeight(), layout()->sizeHint().height() + 10));
    FitWindowToContent(*this);
}

void TEmployeeVacanciesForm::keyPressEvent(QKeyEvent* event)
{
    // Taken before QDialog sees it, whose own handling of Escape rejects the dialog whether or not
    // something was written.
    if (event->key() == Qt::Key_Escape) {
        btnCloseClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TEmployeeVacanciesForm::closeEvent(QCloseEvent* event)
{
    // The close box closes as "Закрыть" does: after a change the browser
    // rebuilds the employee's tab.
    event->accept();
    // Once the window is hidden its result has been set, so a close event arriving then does not
    // finish it a second time.
    if (isVisible())
        btnCloseClick();
}

} // namespace velmor
