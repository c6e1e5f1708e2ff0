#pragma once

// Modal boxes of every program but Halvex: information, error and warning
// boxes, the Yes/No confirmation, the password prompt and the routine that
// shows a form modally. Everything goes through os::prompts(), so tests
// script the answers. A box closes the wait dialog first: the dialog would
// stand over it.

#include "platform/os/Prompts.h"

#include <QString>

#include <exception>

#include <functional>

class QDialog;

// Resource text.
inline const QString AreYouSure = QStringLiteral("Вы уверены?");

void Info(const QString& Text);
void Err(const QString& Text);
// An error box with the engine's (or the system's) own text in its details.
void Err(const QString& Text, const QString& Details);
// The error box of a failure: its user's text after NotDone (what was not
// done, when given), its own text of a layer below in the details.
void Err(const std::exception& E, const QString& NotDone = {});
void Warning(const QString& Text);

// A message box whose focus starts on No when it has one, else on Cancel when
// it has one, else where the box puts it; Enter answers the focused button.
os::ModalResult MessageDlgFocNoCancel(const QString& Text, os::MsgType DlgType, os::Buttons Buttons,
                                      int HelpCtx);

// Yes/No confirmation; True for Yes. Plain: the focus starts on Yes, else on No.
bool SureMsg(const QString& Text, bool Plain);
bool Sure(bool Plain);

// Masked prompt of at most 255 characters, preset with Value; True and Value
// := the text on OK; False and Value unchanged otherwise.
bool InputPassword(const QString& Caption, const QString& Prompt, QString& Value);

// Creates the form, shows it modally and deletes it, also when its show-time
// code throws; the exception then reaches the caller.
void ProcessModalForm(const std::function<QDialog*()>& CreateForm);

template <class TForm>
void ProcessModalForm()
{
    ProcessModalForm([]() -> QDialog* { return new TForm(nullptr); });
}
