#pragma once

// The string cipher tool's window: on one page the SYSDBA password is checked
// and changed through the server's security service and the new password
// enciphered; on the other any text is enciphered. Either enciphered text can
// be saved as [Common] CryptedPassword into an existing ini file.

#include "platform/fb/Services.h"

#include <QDialog>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// The application title, the first part of the window caption.
inline const QString MizzelTitle = QStringLiteral("Шифрование");

class TTMizzelMainForm : public QDialog
{
    Q_OBJECT

public:
    // iniFileName: the settings file to read the server from; empty: Orrery.ini
    // found by GetIniFileName.
    explicit TTMizzelMainForm(QWidget* parent = nullptr, const QString& iniFileName = {});
    ~TTMizzelMainForm() override;

    // Enciphered text for an ini value (no "=", no double quote); empty while
    // an earlier call is still under way.
    QString EncryptText(const QString& Text);
    // Asks for an existing ini file and writes Value as its CryptedPassword.
    void SaveToIni(const QString& Value);
    void SetServiceParams(const QString& Password);
    void EnablePasswordChange(bool Flag);

    // Where and as whom the security service connects.
    const fb::ServiceParams& serviceParams() const { return sSecurity; }

    QTabWidget* pc1;
    QWidget* TabSheet1;
    QGroupBox* GroupBox1;
    QLineEdit* eSrvName;
    QLineEdit* eUser;
    QLineEdit* eOldPassword;
    QPushButton* bConnect;
    QGroupBox* GroupBox2;
    QLineEdit* eNewPassword;
    QLineEdit* eConfirm;
    QPushButton* bChangePassword;
    QLineEdit* eCryptedPassword;
    QAction* eCryptedPasswordButton;
    QWidget* TabSheet2;
    QLineEdit* eNormal;
    QPushButton* Button1;
    QLineEdit* eCrypt;
    QPushButton* Button2;
    QAction* aSave;

public slots:
    void Button1Click();
    void aSaveExecute();
    void aSaveUpdate();
    void eCryptedPasswordEditButtons0Click();
    void bConnectClick();
    void bChangePasswordClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate(const QString& iniFileName);
    void updateDefaultButton();
    void setPage1Default(QPushButton* button);

    bool Busy = false;
    QPushButton* m_page1Default = nullptr;
    fb::ServiceParams sSecurity;
};
