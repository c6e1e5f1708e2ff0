#pragma once

// The prompt of a locked main window: only the user's password opens the
// program again; Escape and the title bar's close button do not.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor {

class TLockForm : public QDialog
{
    Q_OBJECT

public:
    // The result of "Закрыть программу".
    static constexpr int CloseProgram = 2;

    TLockForm(const QString& userName, std::function<bool(const QString&)> check, QWidget* parent = nullptr);

    QLineEdit* edPassword = nullptr;
    QLabel* lbError = nullptr;
    QPushButton* btUnlock = nullptr;
    QPushButton* btClose = nullptr;

    void reject() override;

private:
    void tryUnlock();

    std::function<bool(const QString&)> m_check;
};

} // namespace velmor
