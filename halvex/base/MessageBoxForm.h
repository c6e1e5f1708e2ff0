#pragma once

// The framework's message box (TMessageBoxForm), ShowMessageBox that asks it
// through the prompts seam, and FrameworkPrompts, the production prompts of
// the framework's host that show it.

#include "platform/os/QtPrompts.h"

#include <QDialog>
#include <QMap>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace velmor {

// Results of the box's buttons (the modal results of os::ModalResult).
enum MessageBoxResult { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TMessageBoxForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageBoxForm(QWidget* owner);
    ~TMessageBoxForm() override;

    // Icon kind 0 warning, 1 question, 2 error, 3 information, other none;
    // button kind 0 OK, 1 OK and Отмена, 2 Да and Нет, other all four.
    // Details (the engine's own text) stay folded under «Подробности»
    // until asked for; none, no such button.
    void Setup(const QString& text, const QString& caption, int iconKind, int buttonKind,
               const QString& details = {});
    // The button of a result, or none when it is not shown.
    QPushButton* button(int result) const;
    QLabel* messageLabel() const { return m_message; }
    QLabel* iconLabel() const { return m_icon; }
    // The «Подробности» button and the details it unfolds.
    QPushButton* detailsButton() const { return m_detailsButton; }
    QPlainTextEdit* detailsText() const { return m_details; }

protected:
    // Closes only through a button.
    void closeEvent(QCloseEvent* event) override;
    // Esc presses the cancel button, when there is one.
    void reject() override;

private:
    void press(int result);
    void fitMessage();

    QLabel* m_icon;
    QLabel* m_message;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_buttonRow;
    QMap<int, QPushButton*> m_buttons;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_detailsButton;
    QPlainTextEdit* m_details;
    bool m_pressed = false;
};

// Shows the box modally over the owner (none: the host's fallback owner) and
// returns the pressed button's result.
int ExecMessageBox(QWidget* owner, const QString& text, const QString& caption, int iconKind, int buttonKind,
                   const QString& details = {});

// The framework's box through os::prompts(): icon kind 0, 1, 2, 3 ->
// Warning, Confirmation, Error, Information, else Custom; button kind 0 OK,
// 1 OK|Cancel, 2 Yes|No, else all four; no preset focus. Details: the
// engine's own text, for the box's «Подробности» only.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, int iconKind, int buttonKind,
                   const QString& details = {});

// The framework host's prompts: messages in TMessageBoxForm, the rest as Qt's.
class FrameworkPrompts : public os::QtPrompts
{
public:
    os::ModalResult message(const os::MessageRequest& request) override;
};

} // namespace velmor
