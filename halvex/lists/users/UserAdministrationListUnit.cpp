/*
 * Shows the non-staff accounts in a grid and lets the operator add, edit or delete them. The
 * model's records are the one copy of the data: the grid row number is the index into them, and
 * the delegate, the button states and the handlers look the account up by it. Changes go to the
 * database first, through the account dialog or a delete procedure, and the list is then read anew
 * by LoadUsers. Failures in the button handlers are shown to the user by RunShowingFailure instead
 * of leaving the handler.
 */
#include "UserAdministrationListUnit.h"

#include "UserAdminQueries.h"
#include "UserAdminRules.h"
#include "UserFreelanceAdministrUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kUserId = QStringLiteral("USER_ID");
constexpr int kQuestionIcon = 1;
constexpr int kYesNoButtons = 2;
constexpr int kYes = 6;

// Deleted accounts struck out on silver, blocked ones on silver.
class TUserRowDelegate : public QStyledItemDelegate
{
public:
    TUserRowDelegate(const TUserAdministrationListForm& form, QObject* parent)
        : QStyledItemDelegate(parent), m_form(form)
    {
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call comes first because it fills the option from the index, background
        // included, and would overwrite the silver set below.
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_form.RowStruckOut(index.row()))
            option->font.setStrikeOut(true);
        // A separate test, not an else: a deleted account gets both the strike-out and the silver.
        if (m_form.RowSilver(index.row()))
            option->backgroundBrush = QColor(192, 192, 192);
    }

private:
    const TUserAdministrationListForm& m_form;
};

} // namespace

std::unique_ptr<TUserAdministrationListForm> TUserAdministrationListForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TUserAdministrationListForm>(owner, dm);
}

TUserAdministrationListForm::TUserAdministrationListForm(QWidget* owner, TChildDM& dm) : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("UserAdministrationListForm"));
    setWindowTitle(QStringLiteral("Внештатные пользователи"));
    setFixedSize(607, 376);

    m_model = new TRecordTableModel(this);
    m_model->SetColumns({{QStringLiteral("USER_NAME"), QStringLiteral("Логин")},
                         {QStringLiteral("FIO"), QStringLiteral("ФИО")},
                         {QStringLiteral("USER_TYPE_NAME"), QStringLiteral("Роль")}});
    grUserFL = new QTableView(this);
    grUserFL->setObjectName(QStringLiteral("grUserFL"));
    grUserFL->setModel(m_model);
    grUserFL->setItemDelegate(new TUserRowDelegate(*this, grUserFL));
    grUserFL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grUserFL->setSelectionMode(QAbstractItemView::SingleSelection);
    grUserFL->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sorting and the row number are tied: FocusedRow is used directly as the record index, so a
    // grid that reordered its rows on its own would make Edit and Delete hit another account.
    grUserFL->setSortingEnabled(false);
    grUserFL->horizontalHeader()->setSectionsMovable(false);
    grUserFL->horizontalHeader()->setStretchLastSection(true);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay on the replaced one.
    connect(grUserFL->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { grUserFLTableView1FocusedRecordChanged(); });
    connect(grUserFL, &QAbstractItemView::doubleClicked, this, [this] { btnEditClick(); });

    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnDel = new QPushButton(QStringLiteral("Удалить"), this);
    btnEdit = new QPushButton(QStringLiteral("Редактировать"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setDefault(true);
    // In a dialog an auto-default button becomes the default one when it gets the focus; switching
    // that off keeps Enter on Close rather than on Delete.
    for (QPushButton* b : {btnAdd, btnDel, btnEdit})
        b->setAutoDefault(false);
    btnDel->setEnabled(false);
    btnEdit->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addWidget(btnEdit);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Редактирование пользователей, которые не являются сотрудниками ОУ"), this));
    main->addWidget(grUserFL, 1);
    main->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because it fills the model, resizes the grid and sets the button states, all of
    // which must exist. A failing read throws out of the constructor, so no form is made.
    LoadUsers();
    btnClose->setFocus();
}

TUserAdministrationListForm::~TUserAdministrationListForm() = default;

int TUserAdministrationListForm::ShowModal()
{
    os::execModal(*this);
    // The same result however the window was closed: accounts are stored as they are edited, so
    // there is nothing left here to accept or cancel.
    return 2;
}

const TAssociativeArrayList& TUserAdministrationListForm::Users() const
{
    return m_model->Records();
}

void TUserAdministrationListForm::LoadUsers()
{
    // Taken before the model gets its new rows. The focus is kept by position, not by USER_ID:
    // with five rows and row 4 deleted, min(4, 3) focuses row 3, the new last one. If the list
    // comes back empty the result is -1, which clears the focus. After an added account the same
    // position may hold another user.
    const int focused = FocusedRow();
    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT * FROM USERADM_USERS_LIST ORDER BY 1"), {}, rows);
    m_model->Assign(rows);
    WidenColumnsToTexts(*grUserFL);
    // No row is focused until the user picks one: a row shown selected
    // with its buttons off (the built-in account's) reads as a fault.
    FocusRow(focused >= 0 ? std::min(focused, m_model->Count() - 1) : -1);
}

int TUserAdministrationListForm::FocusedRow() const
{
    const QModelIndex current = grUserFL->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TUserAdministrationListForm::FocusRow(int row)
{
    // Any row outside 0 to Count() - 1 means no focus, so callers may pass -1 on purpose.
    if (row < 0 || row >= m_model->Count())
        grUserFL->selectionModel()->clear();
    else
        grUserFL->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect
                                                                               | QItemSelectionModel::Rows);
    // Called directly as well as by the signal: currentChanged is not emitted when the index stays
    // the same, yet after a reload the record behind it may be a different one.
    grUserFLTableView1FocusedRecordChanged();
}

void TUserAdministrationListForm::grUserFLTableView1FocusedRecordChanged()
{
    const TAssociativeArray* user = m_model->Record(FocusedRow());
    // A missing id counts as 0, so ids 0 and 1 leave both buttons off and 2 is the first to turn
    // them on. No record turns them off too.
    const bool editable = user && KeyInt(*user, kUserId).value_or(0) > 1;
    btnEdit->setEnabled(editable);
    btnDel->setEnabled(editable);
}

bool TUserAdministrationListForm::RowStruckOut(int row) const
{
    const TAssociativeArray* user = m_model->Record(row);
    // A flag without a value compares unequal to 1, so a Null IS_DEL reads as not deleted.
    return user && KeyInt(*user, QStringLiteral("IS_DEL")) == 1;
}

bool TUserAdministrationListForm::RowSilver(int row) const
{
    const TAssociativeArray* user = m_model->Record(row);
    return user && (KeyInt(*user, QStringLiteral("IS_DEL")) == 1 || KeyInt(*user, QStringLiteral("IS_BLOCKED")) == 1);
}

int TUserAdministrationListForm::openAccount(QWidget* owner, int row)
{
    if (OpenAccount)
        return OpenAccount(owner, row);
    // The dialog gets the whole record list and a row in it, not a user id, so the row must belong
    // to the records as they are now; -1 stands for a new user.
    auto dialog = TUserFreelanceAdministrForm::CreateForUser(owner, row, m_dm, m_model->Records());
    return dialog->ShowModal();
}

void TUserAdministrationListForm::btnAddClick()
{
    RunShowingFailure([this] {
        // Reloads only after mrOk; a cancelled dialog leaves the list and its focus untouched. The
        // reload is inside the guarded step, so its failure is shown too.
        if (openAccount(this, -1) == TUserAccountForm::mrOk)
            LoadUsers();
    });
}

void TUserAdministrationListForm::btnEditClick()
{
    const int row = FocusedRow();
    const TAssociativeArray* user = m_model->Record(row);
    // Checked again although the button is off for this account: a double click on the row comes
    // here without passing the button.
    if (!user || KeyInt(*user, kUserId) == 1)
        return;
    RunShowingFailure([this, row] {
        if (openAccount(this, row) == TUserAccountForm::mrOk)
            LoadUsers();
    });
}

void TUserAdministrationListForm::btnDelClick()
{
    const TAssociativeArray* user = m_model->Record(FocusedRow());
    if (!user || KeyInt(*user, kUserId).value_or(0) <= 1)
        return;
    // The operator's own account is refused before the question, so nobody confirms a deletion
    // that will not happen.
    if (IsOwnAccount(user->GetValue(kUserId), m_dm.UserID)) {
        ShowMessageBox(this, OwnAccountRefusal(TOwnAccountChange::Delete), OwnAccountRefusalCaption(), 0, 0);
        return;
    }
    const QString text = QStringLiteral("Удалить пользователя \"%1\"?").arg(VarKeyText(user->GetValue(QStringLiteral("FIO"))));
    if (ShowMessageBox(this, text, QStringLiteral("Подтвердите удаление"), kQuestionIcon, kYesNoButtons) != kYes)
        return;
    // The record pointer leads into the model, whose rows the reload replaces; from here on only
    // this copy of the id is used.
    const QVariant userId = user->GetValue(kUserId);
    RunShowingFailure([&] { ExecUserAdmin(QStringLiteral("EXECUTE PROCEDURE USERADM_DEL(:USER_ID)"), {{kUserId, userId}}); });
    // A step of its own, run even when the deletion failed, so the grid shows what the database
    // holds in either case.
    RunShowingFailure([this] { LoadUsers(); });
}

} // namespace velmor
