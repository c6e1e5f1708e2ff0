#include "MizzelMainForm.h"

#include "cipher/Crypt.h"
#include "cipher/IniCrypt.h"
#include "common/mDialogs.h"
#include "common/mVerInfo.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"
#include "testing/db/FBConnect.h"

#include "platform/fb/Database.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString SysdbaUser = QStringLiteral("SYSDBA");

QLineEdit* greyReadOnlyEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

QLineEdit* passwordEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Clears the flag on every way out, also when enciphering throws.
class BusyGuard
{
public:
    explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_busy;
};

} // namespace

TTMizzelMainForm::TTMizzelMainForm(QWidget* parent, const QString& iniFileName)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TMizzelMainForm"));

    pc1 = new QTabWidget(this);
    pc1->setObjectName(QStringLiteral("pc1"));
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(6, 6, 6, 6);
    formLayout->addWidget(pc1);

    // The SYSDBA password page.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    pc1->addTab(TabSheet1, QStringLiteral("Пароль SYSDBA"));

    GroupBox1 = new QGroupBox(QStringLiteral("Подключение"), TabSheet1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    eSrvName = greyReadOnlyEdit(GroupBox1, QStringLiteral("eSrvName"));
    eUser = greyReadOnlyEdit(GroupBox1, QStringLiteral("eUser"));
    eUser->setText(SysdbaUser);
    eOldPassword = passwordEdit(GroupBox1, QStringLiteral("eOldPassword"));
    bConnect = button(GroupBox1, QStringLiteral("bConnect"), QStringLiteral("Подключиться"));
    auto* connectLayout = new QFormLayout(GroupBox1);
    connectLayout->addRow(QStringLiteral("Сервер:"), eSrvName);
    connectLayout->addRow(QStringLiteral("Пользователь:"), eUser);
    auto* oldPasswordRow = new QHBoxLayout;
    oldPasswordRow->addWidget(eOldPassword);
    oldPasswordRow->addWidget(bConnect);
    connectLayout->addRow(QStringLiteral("Пароль:"), oldPasswordRow);

    GroupBox2 = new QGroupBox(QStringLiteral("Изменение пароля"), TabSheet1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    eNewPassword = passwordEdit(GroupBox2, QStringLiteral("eNewPassword"));
    eConfirm = passwordEdit(GroupBox2, QStringLiteral("eConfirm"));
    bChangePassword = button(GroupBox2, QStringLiteral("bChangePassword"), QStringLiteral("Изменить пароль"));
    eCryptedPassword = greyReadOnlyEdit(GroupBox2, QStringLiteral("eCryptedPassword"));
    eCryptedPasswordButton = eCryptedPassword->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                                         QLineEdit::TrailingPosition);
    eCryptedPasswordButton->setToolTip(QStringLiteral("Сохранить"));
    auto* changeLayout = new QFormLayout(GroupBox2);
    changeLayout->addRow(QStringLiteral("Новый пароль:"), eNewPassword);
    auto* confirmRow = new QHBoxLayout;
    confirmRow->addWidget(eConfirm);
    confirmRow->addWidget(bChangePassword);
    changeLayout->addRow(QStringLiteral("Подтверждение:"), confirmRow);
    changeLayout->addRow(QStringLiteral("Зашифрованный пароль:"), eCryptedPassword);

    auto* page1Layout = new QVBoxLayout(TabSheet1);
    page1Layout->addWidget(GroupBox1);
    page1Layout->addWidget(GroupBox2);

    // The page for any text.
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    pc1->addTab(TabSheet2, QStringLiteral("Строка"));
    eNormal = new QLineEdit(TabSheet2);
    eNormal->setObjectName(QStringLiteral("eNormal"));
    Button1 = button(TabSheet2, QStringLiteral("Button1"), QStringLiteral("Шифровать"));
    eCrypt = new QLineEdit(TabSheet2);
    eCrypt->setObjectName(QStringLiteral("eCrypt"));
    eCrypt->setReadOnly(true);
    aSave = new QAction(QStringLiteral("Сохранить..."), this);
    aSave->setObjectName(QStringLiteral("aSave"));
    Button2 = button(TabSheet2, QStringLiteral("Button2"), aSave->text());
    auto* page2Layout = new QVBoxLayout(TabSheet2);
    page2Layout->addWidget(new QLabel(QStringLiteral("Обычная строка:"), TabSheet2));
    auto* normalRow = new QHBoxLayout;
    normalRow->addWidget(eNormal);
    normalRow->addWidget(Button1);
    page2Layout->addLayout(normalRow);
    page2Layout->addWidget(new QLabel(QStringLiteral("Зашифрованная строка:"), TabSheet2));
    auto* cryptRow = new QHBoxLayout;
    cryptRow->addWidget(eCrypt);
    cryptRow->addWidget(Button2);
    page2Layout->addLayout(cryptRow);
    page2Layout->addStretch();

    connect(Button1, &QPushButton::clicked, this, &TTMizzelMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, aSave, &QAction::trigger);
    connect(aSave, &QAction::triggered, this, &TTMizzelMainForm::aSaveExecute);
    connect(aSave, &QAction::enabledChanged, Button2, &QPushButton::setEnabled);
    connect(eCrypt, &QLineEdit::textChanged, this, &TTMizzelMainForm::aSaveUpdate);
    connect(eCryptedPasswordButton, &QAction::triggered, this,
            &TTMizzelMainForm::eCryptedPasswordEditButtons0Click);
    connect(bConnect, &QPushButton::clicked, this, &TTMizzelMainForm::bConnectClick);
    connect(bChangePassword, &QPushButton::clicked, this, &TTMizzelMainForm::bChangePasswordClick);
    connect(pc1, &QTabWidget::currentChanged, this, &TTMizzelMainForm::updateDefaultButton);

    FormCreate(iniFileName);

    // Single border: the window keeps the size of its controls.
    setFixedSize(sizeHint().expandedTo(QSize(375, 223)));
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

TTMizzelMainForm::~TTMizzelMainForm() = default;

void TTMizzelMainForm::FormCreate(const QString& iniFileName)
{
    Busy = false;

    // The settings give only the server; the tool opens no database.
    fb::Database DB;
    LoadConnectParams(DB, iniFileName);
    QString server;
    QString path;
    SplitDBName(DB.databaseName(), server, path);
    if (!server.isEmpty()) {
        sSecurity.host = server;
        eSrvName->setText(server);
    } else {
        // The local server over loopback: only a server checks the password
        // (the embedded engine would take any).
        sSecurity.host = QStringLiteral("localhost");
        eSrvName->setText(QStringLiteral("<local>"));
    }

    EnablePasswordChange(false);
    eCryptedPassword->setEnabled(false);
    aSaveUpdate();
    setPage1Default(bConnect);
    // The cursor starts in the text to encipher, so its page is the one shown.
    pc1->setCurrentWidget(TabSheet2);
    eNormal->setFocus();

    os::setApplicationTitle(MizzelTitle);
    setWindowTitle(QStringLiteral("%1 - %2").arg(os::applicationTitle(), GetFileVerStr(QString(), true)));
}

QString TTMizzelMainForm::EncryptText(const QString& Text)
{
    if (Busy)
        return {};
    BusyGuard guard(Busy);
    QThread::msleep(100);
    return EncryptForIni(Text);
}

void TTMizzelMainForm::SaveToIni(const QString& Value)
{
    os::FileRequest request;
    request.filter = QStringLiteral("Ini-файлы (*.ini)");
    request.defaultSuffix = QStringLiteral("ini");
    request.mustExist = true;
    // The password is added to the settings the file keeps: no question
    // about replacing the file.
    request.addsToFile = true;
    request.owner = this;
    const QString fileName = os::prompts().saveFile(request);
    if (fileName.isEmpty())
        return;
    // The value goes into an existing settings file only; a new file would
    // hold nothing but the password.
    if (!QFileInfo(fileName).isFile()) {
        Warning(QStringLiteral("Файл \"%1\" не найден.").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    try {
        SaveCryptedPassword(fileName, Value);
    } catch (const os::IniFileError& e) {
        Err(e);
        return;
    }
    Info(QStringLiteral("Сохранено в файле \"%1\".").arg(QDir::toNativeSeparators(fileName)));
}

void TTMizzelMainForm::SetServiceParams(const QString& Password)
{
    sSecurity.user = SysdbaUser;
    sSecurity.password = Password;
}

void TTMizzelMainForm::EnablePasswordChange(bool Flag)
{
    eNewPassword->setEnabled(Flag);
    eConfirm->setEnabled(Flag);
    bChangePassword->setEnabled(Flag);
    setPage1Default(Flag ? bChangePassword : nullptr);
}

void TTMizzelMainForm::Button1Click()
{
    try {
        eCrypt->setText(EncryptText(eNormal->text()));
    } catch (const ECryptCharsetError& e) {
        // No enciphered text of an earlier string may stay to be saved for this one.
        eCrypt->clear();
        Err(e);
        eNormal->setFocus();
        os::Abort();
    }
}

void TTMizzelMainForm::aSaveExecute()
{
    SaveToIni(eCrypt->text());
}

void TTMizzelMainForm::aSaveUpdate()
{
    aSave->setEnabled(!eCrypt->text().isEmpty());
}

void TTMizzelMainForm::eCryptedPasswordEditButtons0Click()
{
    SaveToIni(eCryptedPassword->text());
}

void TTMizzelMainForm::bConnectClick()
{
    const QString password = eOldPassword->text();
    if (password.isEmpty()) {
        Warning(QStringLiteral("Не указан пароль."));
        eOldPassword->setFocus();
        os::Abort();
    }
    SetServiceParams(password);
    try {
        fb::Services service(sSecurity);
        service.attach();
        service.detach();
    } catch (const std::exception& e) {
        // The engine's messages are English: the known failures are said in
        // Russian like the rest of the box, the others as the engine put them.
        // A known reason is the one said; the two likely causes only when
        // the engine's text names neither.
        const QString known = GetConnectErrorText(e, sSecurity.host + QStringLiteral(":security"));
        Err(known.isEmpty() ? QStringLiteral("Ошибка при подключении.\rВозможно, пароль указан неверно или не "
                                             "запущен Firebird.\r\r")
                                  + os::exceptionMessage(e)
                            : QStringLiteral("Ошибка при подключении.\r\r") + known);
        os::Abort();
    }
    EnablePasswordChange(true);
    eOldPassword->setEnabled(false);
    bConnect->setEnabled(false);
    eNewPassword->setFocus();
    Info(QStringLiteral("Успешное подключение."));
}

void TTMizzelMainForm::bChangePasswordClick()
{
    const QString newPassword = eNewPassword->text();
    if (newPassword.isEmpty()) {
        Warning(QStringLiteral("Пароль не может быть пустым."));
        os::Abort();
    }
    if (eConfirm->text() != newPassword) {
        Warning(QStringLiteral("Пароль подтвержден неправильно."));
        os::Abort();
    }
    // The password is kept enciphered afterwards; a character the cipher
    // cannot hold would also reach the server as something else.
    try {
        CheckEncipherable(newPassword);
    } catch (const ECryptCharsetError& e) {
        Warning(os::exceptionMessage(e));
        eNewPassword->setFocus();
        os::Abort();
    }
    // The server would keep a longer password whole, but a login carries
    // 255 bytes of it and isql-fb's password switch only 127: SYSDBA could
    // no longer log in from the server's SQL tool, or not at all.
    if (!fb::passwordFits(newPassword, fb::MaxToolPasswordBytes)) {
        Warning(QStringLiteral("Пароль слишком длинный: сервер принимает не более %1 байт в кодировке UTF-8 "
                               "(русская буква занимает два байта).")
                    .arg(fb::MaxToolPasswordBytes));
        eNewPassword->setFocus();
        os::Abort();
    }
    SetServiceParams(eOldPassword->text());
    const QString failed = QStringLiteral("Ошибка при изменении пароля.\r\r");
    try {
        fb::Services service(sSecurity); // detaches in every case
        service.attach();
        service.modifyUserPassword(SysdbaUser, newPassword);
    } catch (const std::exception& e) {
        Err(failed + os::exceptionMessage(e));
        os::Abort();
    }
    // The server answers success also to a change it did not apply: only a
    // connection with the new password proves it.
    try {
        fb::Services({sSecurity.host, SysdbaUser, newPassword}).attach();
    } catch (const std::exception& e) {
        Err(failed + QStringLiteral("Сервер не принимает новый пароль.\r\r") + os::exceptionMessage(e));
        os::Abort();
    }
    eOldPassword->setText(newPassword);
    try {
        eCryptedPassword->setText(EncryptText(newPassword));
    } catch (const os::Exception& e) {
        // The server has the new password; only its enciphered form is missing,
        // and the form of an earlier password must not stay to be saved.
        eCryptedPassword->clear();
        eCryptedPassword->setEnabled(false);
        Warning(QStringLiteral("Пароль изменен успешно, но сохранить его в ini-файле нельзя.\r\r")
                + os::exceptionMessage(e));
        return;
    }
    eCryptedPassword->setEnabled(true);
    Info(QStringLiteral("Пароль изменен успешно."));
}

void TTMizzelMainForm::setPage1Default(QPushButton* button)
{
    m_page1Default = button;
    updateDefaultButton();
}

void TTMizzelMainForm::updateDefaultButton()
{
    const bool stringPage = pc1->currentWidget() == TabSheet2;
    Button1->setDefault(stringPage);
    bConnect->setDefault(!stringPage && m_page1Default == bConnect);
    bChangePassword->setDefault(!stringPage && m_page1Default == bChangePassword);
}

void TTMizzelMainForm::keyPressEvent(QKeyEvent* event)
{
    // The main window of the program: Esc does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
