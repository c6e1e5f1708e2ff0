#pragma once

// The prompt of a locked main window: only the user's password opens the
// program again; Escape and the title bar's close button do not. The
// program judges each password typed: it may refuse it (and make the next
// try wait), say it could not check it (the program stays locked), or end
// the session, saying why.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor {

class TRetryWait;

struct TUnlockAnswer
{
    enum class Kind { Open, Refused, Unchecked, EndSession };
    Kind Result = Kind::Refused;
    // Refused: the refusal ("Неверный пароль." when empty and no wait);
    // Unchecked and EndSession: why.
    QString Text;
    // Refused: the seconds before the next try.
    int Wait = 0;
};

using TUnlockCheck = std::function<TUnlockAnswer(const QString& password, QWidget* prompt)>;

class TLockForm : public QDialog
{
    Q_OBJECT

public:
    // The result of "Закрыть программу", and of a session ended.
    static constexpr int CloseProgram = 2;

    TLockForm(const QString& userName, TUnlockCheck check, QWidget* parent = nullptr);

    QLineEdit* edPassword = nullptr;
    QLabel* lbCapsLock = nullptr;
    QLabel* lbError = nullptr;
    QPushButton* btUnlock = nullptr;
    QPushButton* btClose = nullptr;

    void reject() override;

private:
    void tryUnlock();

    TUnlockCheck m_check;
    TRetryWait* m_wait = nullptr;
};

} // namespace velmor
