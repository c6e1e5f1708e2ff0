#pragma once

// The pupil choice: a class, then the pupil's own name in it, then the
// pupil's password.

#include "testing/client/PlacedForm.h"

class QFrame;
class QListWidget;
class QPushButton;
class QTableView;
namespace fb {
class DataSetModel;
}

namespace seluser {
inline const QString Caption = QStringLiteral("Выбор учащегося");
inline const QString AnonymousName = QStringLiteral("Без имени");
inline const QString PasswordCaption = QStringLiteral("Аутентификация пользователя");
inline const QString PasswordLabel = QStringLiteral("Пароль:");
inline const QString WrongPasswordText = QStringLiteral("Неверный пароль.");
inline const QString PupilLockedText = QStringLiteral("Данный Ученик уже работает в системе.");
} // namespace seluser

class TSelUserForm : public TPlacedForm
{
    Q_OBJECT

public:
    // The dialog result of the anonymous button.
    static constexpr int AnonymousResult = 2;

    explicit TSelUserForm(QWidget* parent = nullptr);
    ~TSelUserForm() override;

    // The anonymous button and its separator appear only with ShowAnonymous;
    // CheckLock refuses a pupil who is working already.
    void SetOptions(bool ShowAnonymous, bool CheckLock);

    // The OK command: takes the selected pupil and closes the window, unless
    // the pupil is locked.
    void OKClick();

    // Set by the OK command.
    int PupilCode = -1;
    QString PupilPassword;
    QString PupilName;

    QTableView* gForms;
    QListWidget* lvPupils;
    QPushButton* bOK;
    QPushButton* bCancel;
    QFrame* Separator;
    QPushButton* bAnonymous;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReopenPupils();
    void FitPupilsWidth();
    void UpdateOK();

    fb::DataSetModel* m_forms = nullptr;
    bool m_checkLock = false;
};

// True with the pupil's code and "class: name" after the right password;
// True, -1 and "Без имени" for the anonymous button; False and -2 when the
// window was cancelled.
bool SelectPupil(int& Code, QString& Name, bool ShowAnonymous, bool CheckLock);
