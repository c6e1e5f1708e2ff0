/*
 * Builds and runs a modal dialog for one user account: login, password, role, expiry, blocking,
 * and the applications the user may open. The USER_ID in m_account steers it, null standing for an
 * account not stored yet; the role's id sits in the same record, the class's in m_class, the
 * application marks in m_apps. While the dialog is shown a timer keeps re-reading the fields,
 * marks the captions of failing ones and enables the save button. Saving stores the account first,
 * since its id is needed to clear the application rights and add the marked ones again. Closing by
 * any button passes through done(), which stops the timer and saves the geometry.
 */
#include "UserAccountForm.h"

#include "UserActivitiesUnit.h"
#include "UserAdminQueries.h"
#include "UserAdminWindows.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/TitleFit.h"
#include "platform/os/Application.h"
#include "platform/os/FirstField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kUserId = QStringLiteral("USER_ID");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kLevelId = QStringLiteral("LEVEL_ID");
const QString kIsChecked = QStringLiteral("IS_CHECKED");
const QString kNewPassword = QStringLiteral("NEW_PASSWORD");
// The LEVEL_ID of the one application whose access can be tied to a class: its mark switches
// cbClass on, and on saving its row alone may carry a ROOT_OBJ_ID.
constexpr int kClassApp = 50;
// Must match the position of IS_CHECKED in the SetColumns call: LEVEL_ID is 0, IS_CHECKED 1,
// LEVEL_NAME 2.
constexpr int colChecked = 1;

const QString kLoginCaption = QStringLiteral("Имя пользователя:");

// The application rows on the colour of the chosen role.
class TAppDelegate : public QStyledItemDelegate
{
public:
    // Both arguments are kept as references, so a role chosen later is seen at the next repaint
    // without telling the delegate. They must live as long as the grid paints.
    TAppDelegate(const TAssociativeArray& account, const TRecordTableModel& apps, QObject* parent)
        : QStyledItemDelegate(parent), m_account(account), m_apps(apps)
    {
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model, its background included, so the role's
        // colour has to be set after this call.
        QStyledItemDelegate::initStyleOption(option, index);
        const TAssociativeArray* app = m_apps.Record(index.row());
        // A role not chosen yet and a row without a record both go to GetAppColor as null.
        option->backgroundBrush = TUserAccountForm::GetAppColor(
            m_account.HasKey(kListvalId) ? m_account.GetValue(kListvalId) : VarNull(),
            app ? app->GetValue(kLevelId) : VarNull());
    }

private:
    const TAssociativeArray& m_account;
    const TRecordTableModel& m_apps;
};

} // namespace

TUserAccountForm::TUserAccountForm(QWidget* owner, TChildDM& dm, const QString& geometrySection, bool nonStaff)
    : QDialog(owner), m_dm(dm), m_section(geometrySection)
{
    // The account record doubles as the role popup's parameter record.
    m_account.SetValue(kUserId, VarNull());
    m_account.SetValue(kListvalId, VarNull());
    m_account.SetValue(QStringLiteral("VAL"), QString());
    m_account.SetValue(QStringLiteral("RUN_SQL"), QStringLiteral("SELECT OBJ_ID, OBJ_CAPTION FROM USERADM_USERTYPES_LIST"));
    m_account.SetValue(QStringLiteral("PARAM_TYPE"), 13);
    m_account.SetValue(QStringLiteral("OLD_PASSWORD"), VarNull());
    // The class popup needs a parameter record of its own, because both choices are kept under the
    // same LISTVAL_ID key.
    SetUpClassChoice(m_class);

    buildControls(nonStaff);
    // There may be no settings form; the dialog then keeps its plain look. The skin comes after
    // buildControls so that the child widgets exist by then.
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // Has to follow buildControls, whose resize would otherwise override the restored size.
    RestoreUserAdminGeometry(*this, m_section);
    // Never smaller than the panes ask, whatever size was stored: the login,
    // role, expiry and name boxes keep their width.
    resize(size().expandedTo(sizeHint()));
}

TUserAccountForm::~TUserAccountForm() = default;

// Creates the controls of one of two layouts: nonStaff adds the three name boxes and the deleted
// mark, the other one has the delete button. Later code tells the layouts apart by testing edF,
// edDel and btnDelete for null, so a control that is left out must leave its pointer null.
void TUserAccountForm::buildControls(bool nonStaff)
{
    resize(624, nonStaff ? 561 : 458);
    setMinimumSize(600, nonStaff ? 588 : 400);

    // Each caption stands over its field, and a mark's caption beside its
    // box, wrapped: the fields take the whole width of the pane whatever the
    // length of the captions.
    auto* data = new QGroupBox(QStringLiteral("Данные пользователя:"), this);
    auto* form = new QGridLayout(data);
    form->setColumnStretch(1, 1);
    int row = 0;
    // Only captions made here enter m_captions, and only those can be marked as failing. The
    // expiry and class labels are created directly because validation never marks them.
    const auto caption = [&](TAccountField field, const QString& text) {
        auto* label = new QLabel(text, data);
        m_captions.insert(field, label);
        return label;
    };
    // Uses two grid rows, caption then field, and leaves row at the next free one. The login takes
    // rows 0 and 1, the password 2 and 3.
    const auto addRow = [&](QLabel* label, QWidget* control) {
        label->setWordWrap(true);
        label->setBuddy(control);
        form->addWidget(label, row++, 0, 1, 2);
        form->addWidget(control, row++, 0, 1, 2);
    };
    // Box and caption share one grid row, so row moves on only with the second widget.
    const auto addMark = [&](QCheckBox* box, const QString& text) {
        auto* label = new QLabel(text, data);
        label->setWordWrap(true);
        label->setBuddy(box);
        form->addWidget(box, row, 0, Qt::AlignTop);
        form->addWidget(label, row++, 1);
    };

    lblLogin = caption(TAccountField::Login, kLoginCaption);
    edLogin = new QLineEdit(data);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    btnCheckLogin = new QToolButton(data);
    btnCheckLogin->setObjectName(QStringLiteral("btnCheckLogin"));
    btnCheckLogin->setText(QStringLiteral("?"));
    btnCheckLogin->setToolTip(QStringLiteral("Проверить имя пользователя"));
    auto* loginRow = new QWidget(data);
    auto* loginLayout = new QHBoxLayout(loginRow);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->addWidget(edLogin, 1);
    loginLayout->addWidget(btnCheckLogin);
    addRow(lblLogin, loginRow);
    // addRow made the enclosing loginRow the buddy; the caption has to lead to the edit box inside
    // it instead.
    lblLogin->setBuddy(edLogin);

    edPassword = new QLineEdit(data);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    // The password echo also refuses copying the text out.
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setContextMenuPolicy(Qt::NoContextMenu);
    addRow(caption(TAccountField::Password, QStringLiteral("Пароль (минимум 6 символов):")), edPassword);

    if (nonStaff) {
        edF = new QLineEdit(data);
        edF->setObjectName(QStringLiteral("edF"));
        addRow(caption(TAccountField::LastName, QStringLiteral("Фамилия:")), edF);
        edI = new QLineEdit(data);
        edI->setObjectName(QStringLiteral("edI"));
        addRow(caption(TAccountField::FirstName, QStringLiteral("Имя:")), edI);
        edO = new QLineEdit(data);
        edO->setObjectName(QStringLiteral("edO"));
        addRow(caption(TAccountField::MiddleName, QStringLiteral("Отчество:")), edO);
        edDel = new QCheckBox(QStringLiteral("Удаленная запись"), data);
        edDel->setObjectName(QStringLiteral("edDel"));
        form->addWidget(edDel, row++, 0, 1, 2);
    }

    edChange = new QCheckBox(data);
    edChange->setObjectName(QStringLiteral("edChange"));
    addMark(edChange, QStringLiteral("Пользователь должен изменить пароль при следующем входе:"));
    edExpDate = new NullableDateEdit(data);
    edExpDate->setObjectName(QStringLiteral("edExpDate"));
    // refuseExpiry reads this limit back for its check and its message, so changing it here
    // changes both.
    edExpDate->setMinimumDate(QDate(2011, 1, 1));
    addRow(new QLabel(QStringLiteral("Дата окончания действия пароля:"), data), edExpDate);
    edBlocked = new QCheckBox(data);
    edBlocked->setObjectName(QStringLiteral("edBlocked"));
    addMark(edBlocked, QStringLiteral("Заблокировать пользователя:"));

    cbUserType = new PopupEdit(data);
    cbUserType->setObjectName(QStringLiteral("cbUserType"));
    // The role is chosen from the popup, whose close-up handler sets this text and the id in
    // m_account together. Validation looks at the text, saving needs the id, so the two must not
    // drift apart.
    cbUserType->setReadOnly(true);
    addRow(caption(TAccountField::Role, QStringLiteral("Роль:")), cbUserType);
    cbClass = new PopupEdit(data);
    cbClass->setObjectName(QStringLiteral("cbClass"));
    cbClass->setReadOnly(true);
    addRow(new QLabel(QStringLiteral("Учебный коллектив (для доступа к личным делам обучающихся):"), data), cbClass);
    // row is now the first unused row; giving it the stretch keeps the fields together at the top.
    form->setRowStretch(row, 1);

    auto* appsBox = new QGroupBox(QStringLiteral("Установка доступа к приложениям:"), this);
    auto* appsLayout = new QVBoxLayout(appsBox);
    m_apps = new TRecordTableModel(this);
    m_apps->SetColumns({{kLevelId, QString()},
                        {kIsChecked, QString(), true},
                        {QStringLiteral("LEVEL_NAME"), QStringLiteral("Приложение")}});
    grApp = new QTableView(appsBox);
    grApp->setObjectName(QStringLiteral("grApp"));
    grApp->setModel(m_apps);
    grApp->setItemDelegate(new TAppDelegate(m_account, *m_apps, grApp));
    // The view never opens an editor; a mark changes only through the clicked handler below.
    grApp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grApp->setSelectionMode(QAbstractItemView::SingleSelection);
    grApp->setSelectionBehavior(QAbstractItemView::SelectRows);
    grApp->setSortingEnabled(false);
    grApp->verticalHeader()->hide();
    grApp->setColumnHidden(0, true);
    grApp->horizontalHeader()->setSectionsMovable(false);
    grApp->horizontalHeader()->setSectionResizeMode(colChecked, QHeaderView::Fixed);
    grApp->horizontalHeader()->setMinimumSectionSize(20);
    grApp->horizontalHeader()->resizeSection(colChecked, 20);
    grApp->horizontalHeader()->setStretchLastSection(true);
    appsLayout->addWidget(grApp);
    connect(grApp, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != colChecked)
            return;
        const TAssociativeArray* app = m_apps->Record(index.row());
        // Flips the mark: 1 becomes 0, anything else becomes 1. A missing record also yields 1
        // here, but the handler called finds no record and does nothing.
        grAppTableView1DataControllerRecordChanged(index.row(), app && KeyInt(*app, kIsChecked) == 1 ? 0 : 1);
    });

    if (!nonStaff) {
        btnDelete = new QPushButton(QStringLiteral("Удалить пользователя"), this);
        btnDelete->setObjectName(QStringLiteral("btnDelete"));
        btnDelete->setAutoDefault(false);
    }
    btnReviewLog = new QPushButton(QStringLiteral("Показать лог"), this);
    btnReviewLog->setObjectName(QStringLiteral("btnReviewLog"));
    btnReviewLog->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("Сохранить"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // Stays off until the first timer tick has validated the fields, so an empty new account
    // cannot be saved right after opening.
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto* panes = new QHBoxLayout;
    // The user's data scroll on a screen too low for them, the buttons
    // below stay in sight.
    panes->addWidget(os::scrolling(data), 1);
    panes->addWidget(appsBox, 1);
    auto* buttons = new QHBoxLayout;
    if (btnDelete)
        buttons->addWidget(btnDelete);
    // The log button stands left of the stretch when nonStaff is set, in the place the delete
    // button has otherwise; in the other layout it joins the buttons on the right.
    if (nonStaff)
        buttons->addWidget(btnReviewLog);
    buttons->addStretch(1);
    if (!nonStaff)
        buttons->addWidget(btnReviewLog);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(panes, 1);
    main->addLayout(buttons);

    // One popup serves both fields. Each initPopup handler must load it with its own record, and
    // each closeUp handler must take the choice out before the other field opens it.
    m_popup = new TListPopupForm(this);
    cbUserType->AttachPopup(m_popup);
    cbClass->AttachPopup(m_popup);
    connect(cbUserType, &PopupEdit::initPopup, this, [this] { cbUserTypePropertiesInitPopup(); });
    connect(cbUserType, &PopupEdit::closeUp, this, [this] { cbUserTypePropertiesCloseUp(); });
    connect(cbClass, &PopupEdit::initPopup, this, [this] { cbClassPropertiesInitPopup(); });
    connect(cbClass, &PopupEdit::closeUp, this, [this] { cbClassPropertiesCloseUp(); });

    // Polling also catches changes made by code, such as a role set from the popup or a login
    // found taken, without connecting every field. The timer runs only between showEvent and done.
    ValidationTimer = new QTimer(this);
    ValidationTimer->setInterval(333);
    connect(ValidationTimer, &QTimer::timeout, this, [this] { ValidationTimerTimer(); });
    // textEdited fires for the user's typing only, so a login set by code does not reset the
    // result of the last check.
    connect(edLogin, &QLineEdit::textEdited, this, [this] { edLoginKeyUp(); });
    connect(btnCheckLogin, &QToolButton::clicked, this, [this] { btnCheckLoginClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnReviewLog, &QPushButton::clicked, this, [this] { btnReviewLogClick(); });
}

int TUserAccountForm::ShowModal()
{
    return os::execModal(*this) == QDialog::Accepted ? mrOk : mrCancel;
}

void TUserAccountForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ValidationTimer->start();
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Fitting and focusing again would then undo the user's size and move the cursor.
    if (event->spontaneous())
        return;
    FitWindowToContent(*this);
    // The login of a new account, the password of one that has its login.
    os::focusFirstField(*this);
}

void TUserAccountForm::done(int result)
{
    ValidationTimer->stop();
    // Accepting, cancelling and closing the window all end here, so the size is kept in each case.
    // It is saved before the base class hides the dialog.
    storeGeometry();
    QDialog::done(result);
}

void TUserAccountForm::storeGeometry()
{
    SaveUserAdminGeometry(*this, m_section);
}

// ---- loading ----

void TUserAccountForm::loadApps()
{
    TAssociativeArrayList apps;
    // m_account must hold the right USER_ID before this runs; for a new account the parameter is
    // null.
    ReadUserAdminRows(QStringLiteral("SELECT LEVEL_ID, IS_CHECKED, LEVEL_NAME FROM USERADM_APP_GET(:USER_ID)"),
                      {{kUserId, m_account.GetValue(kUserId)}}, apps);
    m_apps->Assign(apps);
    // Assign has replaced the rows, so the class field has to follow the mark that was just read.
    updateClassField();
}

void TUserAccountForm::showAccountState()
{
    // A stored account keeps its login, so the box and its check are open only for a new one.
    // Deleting and viewing the log need an id and are open only for a stored one.
    const bool existing = !VarIsNull(m_account.GetValue(kUserId));
    edLogin->setEnabled(!existing);
    btnCheckLogin->setEnabled(!existing);
    if (btnDelete)
        btnDelete->setEnabled(existing);
    btnReviewLog->setEnabled(existing);
    // The starting state, which updateClassField corrects from the rows. Call this before
    // loadApps: called afterwards, it would leave the class field off even with its application
    // marked.
    cbClass->setEnabled(false);
}

void TUserAccountForm::updateClassField()
{
    // If the list has no row with LEVEL_ID 50, cbClass keeps whatever state it had.
    for (int i = 0; i < m_apps->Count(); ++i) {
        const TAssociativeArray& app = *m_apps->Record(i);
        if (KeyInt(app, kLevelId) == kClassApp)
            cbClass->setEnabled(KeyInt(app, kIsChecked) == 1);
    }
}

// ---- the application grid ----

void TUserAccountForm::grAppTableView1DataControllerRecordChanged(int row, int checked)
{
    TAssociativeArray* app = m_apps->Record(row);
    if (!app)
        return;
    // Changes the record in memory only; nothing reaches the database before btnOkClick. Because
    // the record is written past the model, RowChanged must follow for the grid to repaint it.
    app->SetValue(kIsChecked, checked);
    m_apps->RowChanged(row);
    if (KeyInt(*app, kLevelId) == kClassApp)
        cbClass->setEnabled(checked == 1);
}

// ---- role and class ----

void TUserAccountForm::cbUserTypePropertiesInitPopup()
{
    cbUserType->SetPopupWidth(cbUserType->width() - 3);
    // The id passed in is the one the close-up handler stored last, and m_account brings along the
    // RUN_SQL that lists the roles.
    m_popup->InitPopup(m_account.GetValue(QStringLiteral("VAL")).toString(), m_account.GetValue(kListvalId), cbUserType,
                       VarNull(), &m_account);
}

void TUserAccountForm::cbUserTypePropertiesCloseUp()
{
    // Closing the popup without a choice leaves the old role, its text and the row colours as they
    // were.
    if (!m_popup->IsValueChosen())
        return;
    // Must be stored before the rows are refreshed below, as the delegate reads the role from
    // m_account while painting.
    m_account.SetValue(kListvalId, m_popup->ValueID);
    cbUserType->setText(m_popup->ValueText);
    // Every row takes the new role's colour.
    for (int i = 0; i < m_apps->Count(); ++i)
        m_apps->RowChanged(i);
}

void TUserAccountForm::cbClassPropertiesInitPopup()
{
    cbClass->SetPopupWidth(cbClass->width() - 3);
    m_popup->InitPopup(m_class.GetValue(QStringLiteral("VAL")).toString(), m_class.GetValue(kListvalId), cbClass,
                       VarNull(), &m_class);
}

void TUserAccountForm::cbClassPropertiesCloseUp()
{
    if (!m_popup->IsValueChosen())
        return;
    // Goes into m_class, since LISTVAL_ID in m_account is the role. It is sent only if the class
    // application is marked when saving.
    m_class.SetValue(kListvalId, m_popup->ValueID);
    cbClass->setText(m_popup->ValueText);
}

// ---- validation ----

QLabel* TUserAccountForm::CaptionOf(TAccountField field) const
{
    // Null for a field that has no caption in this layout, such as the names when nonStaff is
    // false.
    return m_captions.value(field);
}

bool TUserAccountForm::IsMarked(TAccountField field) const
{
    return m_marked.contains(field);
}

void TUserAccountForm::setMarked(TAccountField field, bool on)
{
    QLabel* label = m_captions.value(field);
    // Returning when the state is unchanged keeps the timer from setting the same palette three
    // times a second.
    if (!label || on == m_marked.contains(field))
        return;
    QPalette palette = label->palette();
    if (on) {
        m_marked.append(field);
        // Red stands in when there is no MainDM or it has no valid caption colour.
        QColor color = MainDM ? MainDM->MandatoryLookAndFeel.CaptionColor : QColor();
        palette.setColor(QPalette::WindowText, color.isValid() ? color : QColor(Qt::red));
        label->setPalette(palette);
    } else {
        m_marked.removeAll(field);
        // An empty palette drops the label's own colour, so it follows the dialog's palette again.
        label->setPalette(QPalette());
    }
}

// Does more than answer: it also updates the caption marks and, when the password passes,
// NEW_PASSWORD in m_account. It sends no query, and for the login relies on the last result in
// m_loginFree.
bool TUserAccountForm::IsDataValid()
{
    TAccountInput input;
    input.login = edLogin->text();
    input.loginFree = m_loginFree;
    input.password = edPassword->text();
    input.role = cbUserType->text();
    // Tells the rules whether the name boxes exist; without them the name fields of input stay at
    // their defaults.
    input.withNames = edF != nullptr;
    if (input.withNames) {
        input.lastName = edF->text();
        input.firstName = edI->text();
        input.middleName = edO->text();
    }
    const QList<TAccountField> failing = FailingAccountFields(input);
    // Goes through all captions, not just the failing ones, so that a corrected field loses its
    // mark.
    for (const TAccountField field : m_captions.keys())
        setMarked(field, failing.contains(field));
    // While the password fails, NEW_PASSWORD keeps the last value that passed.
    if (!failing.contains(TAccountField::Password))
        m_account.SetValue(kNewPassword, input.password);
    return failing.isEmpty();
}

void TUserAccountForm::ValidationTimerTimer()
{
    btnOk->setEnabled(IsDataValid());
}

// ---- login ----

bool TUserAccountForm::CheckLogin()
{
    m_loginFree = true;
    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT IS_LOGIN_EXISTS FROM USERADM_CHECK(:LOGIN)"),
                      {{QStringLiteral("LOGIN"), edLogin->text()}}, rows);
    // No row in the answer counts as free. The result lasts until the login is edited, so a taken
    // login keeps the save button off from the next tick on.
    m_loginFree = rows.GetCount() == 0 || KeyInt(*rows.GetItem(0), QStringLiteral("IS_LOGIN_EXISTS")) == 0;
    lblLogin->setText(m_loginFree ? QStringLiteral("Имя пользователя: [СВОБОДНО]")
                                  : QStringLiteral("Имя пользователя: [ЗАНЯТО]"));
    return m_loginFree;
}

void TUserAccountForm::edLoginKeyUp()
{
    // The last answer was about another text. The new login counts as free until it is checked
    // again, at the latest when a new account is saved.
    m_loginFree = true;
    lblLogin->setText(kLoginCaption);
}

// ---- save ----

bool TUserAccountForm::refuseOwnAccount(TOwnAccountChange change)
{
    // Returns true when the change was refused and the message shown, so the caller must stop;
    // another user's account gets false without a message.
    if (!IsOwnAccount(m_account.GetValue(kUserId), m_dm.UserID))
        return false;
    ShowMessageBox(this, OwnAccountRefusal(change), OwnAccountRefusalCaption(), 0, 0);
    return true;
}

QDate TUserAccountForm::expiryDate() const
{
    // The text decides, not date(): an empty box gives a null QDate, meaning no expiry.
    return edExpDate->text().trimmed().isEmpty() ? QDate() : edExpDate->date();
}

bool TUserAccountForm::refuseExpiry()
{
    if (edExpDate->text().trimmed().isEmpty())
        return false;
    const QDate expiry = edExpDate->date();
    // The limit itself is allowed: with a minimum of 01.01.2011 that day passes, while 31.12.2010
    // is refused.
    if (expiry.isValid() && expiry >= edExpDate->minimumDate())
        return false;
    // Focus and selection are set before the message, so the wrong date can be typed over once the
    // box is closed.
    edExpDate->setFocus();
    edExpDate->selectAll();
    ShowMessageBox(this,
                   QStringLiteral("Дата окончания действия пароля указана неверно. Введите дату не раньше %1 в виде "
                                  "ДД.ММ.ГГГГ или оставьте поле пустым.")
                       .arg(edExpDate->minimumDate().toString(QStringLiteral("dd.MM.yyyy"))),
                   QStringLiteral("Внимание!"), 0, 0);
    return true;
}

void TUserAccountForm::btnOkClick()
{
    // The operator cannot lock himself out; the dialog stays open.
    if ((edBlocked->isChecked() && refuseOwnAccount(TOwnAccountChange::Block))
        || (edDel && edDel->isChecked() && refuseOwnAccount(TOwnAccountChange::MarkDeleted)))
        return;
    // Checked before anything is sent, so a wrong date leaves the database untouched.
    if (refuseExpiry())
        return;
    const bool saved = RunShowingFailure([this] {
        // Only a new account is checked, as a stored one cannot change its login. The query is
        // repeated here because the login may never have been checked, or may have been taken
        // since.
        if (VarIsNull(m_account.GetValue(kUserId)) && !CheckLogin()) {
            ShowMessageBox(this, QStringLiteral("Пользователь с таким именем уже существует."),
                           QStringLiteral("Внимание!"), 0, 0);
            throw os::EAbort();
        }
        // Whether the password changed is decided now, from what the field holds.
        const QString password =
            PasswordToSend(edPassword->text(),
                           m_account.HasKey(QStringLiteral("OLD_PASSWORD")) ? m_account.GetValue(QStringLiteral("OLD_PASSWORD"))
                                                                            : VarNull());
        // Kept for the catch block: the id is written to m_account inside the write, before it is
        // known whether the rest succeeds.
        const QVariant before = m_account.GetValue(kUserId);
        fb::Transaction& tr = m_dm.Connector().trBase;
        try {
            RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
                const QVariant userId = storeAccount(tr, password);
                m_account.SetValue(kUserId, userId);
                // The rights are not compared with the old ones: after this call each marked
                // application is added anew, and an unmarked one is simply skipped.
                fb::Query clear(tr, QStringLiteral("EXECUTE PROCEDURE USERADM_APP_CLEAR(:USER_ID)"));
                clear.setParam(kUserId, fb::Value::fromVariant(userId));
                clear.execute();
                for (int i = 0; i < m_apps->Count(); ++i) {
                    const TAssociativeArray& app = *m_apps->Record(i);
                    if (KeyInt(app, kIsChecked) != 1)
                        continue;
                    // Null means no class is named. With a class of id 1203 chosen, the row with
                    // LEVEL_ID 50 gets 1203 and the others stay null; if the class box is empty,
                    // that row gets null too.
                    QVariant root = VarNull();
                    if (KeyInt(app, kLevelId) == kClassApp && !cbClass->text().isEmpty())
                        root = m_class.GetValue(kListvalId);
                    fb::Query add(tr, QStringLiteral(
                                          "EXECUTE PROCEDURE USERADM_APP_ADD(:LEVEL_ID, :USER_ID, :ROOT_OBJ_ID, :READ_ONLY)"));
                    add.setParam(kLevelId, fb::Value::fromVariant(app.GetValue(kLevelId)));
                    add.setParam(kUserId, fb::Value::fromVariant(userId));
                    add.setParam(QStringLiteral("ROOT_OBJ_ID"), fb::Value::fromVariant(root));
                    add.setParam(QStringLiteral("READ_ONLY"), fb::Value(0));
                    add.execute();
                }
            });
        } catch (...) {
            // Say a new account got id 57 and adding a right then failed. With 57 left in the
            // record, the next attempt would take the account for a stored one and skip the login
            // check; null makes it new again.
            m_account.SetValue(kUserId, before);
            throw;
        }
    });
    // After a failure the dialog stays open with everything entered, ready for another try.
    if (saved)
        done(QDialog::Accepted);
}

// ---- log ----

void TUserAccountForm::btnReviewLogClick()
{
    RunShowingFailure([this] {
        TUserActivitiesForm activities(nullptr);
        // showAccountState enables the button only for a stored account, so there is an id to load
        // by. If loading throws, the window is never shown.
        activities.LoadLog(m_account.GetValue(kUserId));
        activities.ShowModal();
    });
}

} // namespace velmor
