/*
 * Shows three lists about users, one per page: who is connected, the connections within a period,
 * and who holds a chosen role. Each list is a grid filled by its own query, with the interface
 * language as a parameter. The constructor builds the pages, sets the starting period, connects
 * the handlers and reads the first two lists; the third stays empty until a role is picked. The
 * period's date and time boxes are turned into text by periodText, which the log query receives as
 * its two ends.
 */
#include "UserAdmLogsUnit.h"

#include "UserAdminQueries.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "UserAdminWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/lists/ShownStep.h"
#include "platform/os/Application.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kSection = QStringLiteral("UserAdmLogsForm");
const QString kLangCode = QStringLiteral("LANG_CODE");

// Asked anew for each query, so a changed setting takes effect at the next read; an empty QVariant
// while there is no connector.
QVariant langCode()
{
    return VelmorDMConnector ? VelmorDMConnector->Settings.GetValue(QStringLiteral("LANG")) : QVariant();
}

} // namespace

// ---- the window ----

TUserAdmLogsForm::TUserAdmLogsForm(QWidget* owner, const QDateTime& now) : QDialog(owner)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Информация о пользователях"));
    resize(743, 453);
    // Set after the resize, so it wins: the width of 743 is raised to 750 before any kept geometry
    // is applied.
    setMinimumSize(750, 453);

    // This record drives the role popup: RUN_SQL is the query for its list, and a null LISTVAL_ID
    // means that no role is chosen yet.
    m_role.SetValue(QStringLiteral("RUN_SQL"), QStringLiteral("SELECT OBJ_ID, OBJ_CAPTION FROM USERADM_USERTYPES_LIST"));
    m_role.SetValue(QStringLiteral("PARAM_TYPE"), 13);
    m_role.SetValue(QStringLiteral("LISTVAL_ID"), VarNull());
    m_role.SetValue(QStringLiteral("VAL"), QString());

    PageControl = new QTabWidget(this);
    // Wraps a grid in a titled box on a page of its own. The grids are created with the window as
    // parent and move under the box when the layout takes them. A null top means a page with no
    // controls above the grid.
    const auto page = [this](const QString& title, const QString& group, QWidget* top, TEmptyTextGrid* grid) {
        auto* widget = new QWidget(PageControl);
        auto* layout = new QVBoxLayout(widget);
        auto* box = new QGroupBox(group, widget);
        auto* boxLayout = new QVBoxLayout(box);
        if (top)
            boxLayout->addWidget(top);
        boxLayout->addWidget(grid, 1);
        layout->addWidget(box);
        PageControl->addTab(widget, title);
    };
    // The captions follow the column order of the SELECT in LoadConnectedUsers; the log grid and
    // its query are paired in the same way. A column added to one side must be added to the other,
    // and to the count passed to Fill.
    grConnected = new TEmptyTextGrid({QStringLiteral("Запуск"), QStringLiteral("ФИО пользователя"),
                                      QStringLiteral("Имя пользователя"), QStringLiteral("Имя компьютера"),
                                      QStringLiteral("Название задачи")},
                                     NoDataText(), this);
    grConnected->setObjectName(QStringLiteral("grConnected"));
    page(QStringLiteral("Список подключенных пользователей"), QStringLiteral("Список всех подключенных пользователей"),
         nullptr, grConnected);

    auto* period = new QWidget(this);
    auto* periodLayout = new QHBoxLayout(period);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    SDateEdit = new NullableDateEdit(period);
    SDateEdit->setObjectName(QStringLiteral("SDateEdit"));
    SDateEdit->setMinimumDate(QDate(1900, 1, 1));
    STimeEdit = new QTimeEdit(period);
    STimeEdit->setObjectName(QStringLiteral("STimeEdit"));
    // Seconds aren't shown but the box still holds them, which periodText relies on for the end of
    // the period.
    STimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    EDateEdit = new NullableDateEdit(period);
    EDateEdit->setObjectName(QStringLiteral("EDateEdit"));
    EDateEdit->setMinimumDate(QDate(1900, 1, 1));
    ETimeEdit = new QTimeEdit(period);
    ETimeEdit->setObjectName(QStringLiteral("ETimeEdit"));
    ETimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* refresh = new QPushButton(QStringLiteral("Обновить"), period);
    refresh->setObjectName(QStringLiteral("cxButton1"));
    periodLayout->addWidget(new QLabel(QStringLiteral("Период: С"), period));
    periodLayout->addWidget(SDateEdit);
    periodLayout->addWidget(STimeEdit);
    periodLayout->addWidget(new QLabel(QStringLiteral("По "), period));
    periodLayout->addWidget(EDateEdit);
    periodLayout->addWidget(ETimeEdit);
    periodLayout->addWidget(refresh);
    periodLayout->addStretch(1);
    grLog = new TEmptyTextGrid({QStringLiteral("ФИО Пользователя"), QStringLiteral("Запуск"), QStringLiteral("Выход"),
                                QStringLiteral("Имя пользователя"), QStringLiteral("Имя компьютера"),
                                QStringLiteral("Название задачи")},
                               NoDataText(), this);
    grLog->setObjectName(QStringLiteral("grLog"));
    page(QStringLiteral("Лог подключений"), QStringLiteral("Общий лог для всех пользователей"), period, grLog);

    auto* roleRow = new QWidget(this);
    auto* roleLayout = new QHBoxLayout(roleRow);
    roleLayout->setContentsMargins(0, 0, 0, 0);
    cbUserType = new PopupEdit(roleRow);
    cbUserType->setObjectName(QStringLiteral("cbUserType"));
    cbUserType->setReadOnly(true);
    roleLayout->addWidget(new QLabel(QStringLiteral("Роль:"), roleRow));
    roleLayout->addWidget(cbUserType, 1);
    grRoles = new TEmptyTextGrid({QStringLiteral("ФИО пользователя"), QStringLiteral("Имя пользователя"),
                                  QStringLiteral("Состояние")},
                                 NoDataText(), this);
    grRoles->setObjectName(QStringLiteral("grRoles"));
    page(QStringLiteral("Роли пользователей"), QStringLiteral("Список всех пользователей, обладающих заданной ролью."),
         roleRow, grRoles);

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl, 1);
    main->addLayout(buttons);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }

    // The period: yesterday from midnight to today's last second.
    SDateEdit->setDate(now.date().addDays(-1));
    // Opened on 10 March, the log runs from 9 March 00:00:00 to 10 March 23:59:59. The values are
    // set before the handlers are connected further down, so setting them reads nothing.
    EDateEdit->setDate(now.date());
    STimeEdit->setTime(QTime(0, 0, 0));
    ETimeEdit->setTime(QTime(23, 59, 59));
    m_popup = new TListPopupForm(this);
    cbUserType->AttachPopup(m_popup);
    PageControl->setCurrentIndex(0);
    // Comes after the default sizes and the layout, so that a kept geometry has the last word.
    RestoreUserAdminGeometry(*this, kSection);

    // Only the user's changes of the period read the log again; a date
    // being typed waits until it is one (or the box is emptied).
    for (NullableDateEdit* date : {SDateEdit, EDateEdit})
        connect(date, &QLineEdit::textEdited, this, [this, date] {
            if (date->text().trimmed().isEmpty() || date->hasDate())
                SDateEditPropertiesEditValueChanged();
        });
    for (QTimeEdit* time : {STimeEdit, ETimeEdit})
        connect(time, &QTimeEdit::userTimeChanged, this, [this] { SDateEditPropertiesEditValueChanged(); });
    connect(refresh, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    connect(cbUserType, &PopupEdit::initPopup, this, [this] { cbUserTypePropertiesInitPopup(); });
    connect(cbUserType, &PopupEdit::closeUp, this, [this] { cbUserTypePropertiesCloseUp(); });

    // Not wrapped like the log below: an exception here leaves the constructor and the window
    // doesn't open, whereas a failing log is shown and the window opens with the other pages
    // usable.
    LoadConnectedUsers();
    // The log of the period is there when its page is opened.
    RunShowingFailure([this] { LoadConnectionLog(); });
}

// The geometry is stored when the window is destroyed, not when it is closed; the widget is still
// whole here, since QDialog's own destructor runs afterwards.
TUserAdmLogsForm::~TUserAdmLogsForm()
{
    SaveUserAdminGeometry(*this, kSection);
}

// Always 2, as the window only displays and has nothing to confirm.
int TUserAdmLogsForm::ShowModal()
{
    os::execModal(*this);
    return 2;
}

void TUserAdmLogsForm::LoadConnectedUsers()
{
    grConnected->Fill(QStringLiteral("SELECT DATE_START, FIO, USER_NAME, PC_NAME, TASK_CAPTION  FROM "
                                     "USERADM_ACTIVITES_LIST( :LANG_CODE)"),
                      {{kLangCode, langCode()}}, 5);
}

// Joins a day and a time into one text, in the connector's formats or, without a connector, as
// dd.MM.yyyy hh:mm:ss. The result is empty unless both the day and the shown time are valid.
QString TUserAdmLogsForm::periodText(NullableDateEdit& date, const QTimeEdit& time, const QString& caption)
{
    // An empty box leaves its end of the period open; a text that is no date
    // is refused, naming the box, never taken for an open end.
    const QDate day = date.optionalDate(caption);
    // Parsed from the text only to check that the box shows a complete time; the value itself
    // isn't used further.
    const QTime at = QTime::fromString(time.text(), time.displayFormat());
    if (!day.isValid() || !at.isValid())
        return QString();
    // The held time keeps the seconds the box hides. An end shown as 23:59 goes out as 23:59:59;
    // taking the parsed text would give 23:59:00 and cut off the last minute of the day.
    const QTime held = time.time();
    if (VelmorDMConnector)
        return VelmorDMConnector->DateToText(day) + u' ' + VelmorDMConnector->TimeToText(held);
    return day.toString(QStringLiteral("dd.MM.yyyy")) + u' ' + held.toString(QStringLiteral("hh:mm:ss"));
}

QString TUserAdmLogsForm::GetPeriodStart() const
{
    // The caption repeats the label beside the box, so that a refusal names the box as the user
    // sees it.
    return periodText(*SDateEdit, *STimeEdit, QStringLiteral("Период: С"));
}

QString TUserAdmLogsForm::GetPeriodEnd() const
{
    return periodText(*EDateEdit, *ETimeEdit, QStringLiteral("По"));
}

void TUserAdmLogsForm::LoadConnectionLog()
{
    // Both ends are worked out before the grid is touched, so a refused date leaves the log
    // already shown in place.
    const QString start = GetPeriodStart();
    const QString end = GetPeriodEnd();
    grLog->Fill(QStringLiteral("SELECT FIO, DATE_START, DATE_EXIT, User_Name, PC_NAME, TASK_CAPTION FROM "
                               "USERADM_LOG_LIST(:DATA_START, :DATA_END, :LANG_CODE)"),
                {{QStringLiteral("DATA_START"), start},
                 {QStringLiteral("DATA_END"), end},
                 {kLangCode, langCode()}},
                6);
}

void TUserAdmLogsForm::cbUserTypePropertiesInitPopup()
{
    cbUserType->SetPopupWidth(cbUserType->width() - 3);
    // Passing m_role hands over the query set in the constructor and the role chosen last.
    m_popup->InitPopup(m_role.GetValue(QStringLiteral("VAL")).toString(), m_role.GetValue(QStringLiteral("LISTVAL_ID")),
                       cbUserType, VarNull(), &m_role);
}

void TUserAdmLogsForm::cbUserTypePropertiesCloseUp()
{
    if (!m_popup->IsValueChosen())
        return;
    // Stored before the read, because the query takes the role from m_role. If the read fails, the
    // error is shown and the field keeps the new role.
    m_role.SetValue(QStringLiteral("LISTVAL_ID"), m_popup->ValueID);
    cbUserType->setText(m_popup->ValueText);
    RunShowingFailure([this] {
        // SELECT * leaves the column order to the procedure, so its first three columns have to
        // match the three captions of grRoles.
        grRoles->Fill(QStringLiteral("SELECT * FROM USERADM_ROLE_LIST(:ROLEUSERID, :LANG_CODE)"),
                      {{QStringLiteral("ROLEUSERID"), m_role.GetValue(QStringLiteral("LISTVAL_ID"))},
                       {kLangCode, langCode()}},
                      3);
    });
}

} // namespace velmor
