/*
 * Turns short calls for information, errors, warnings and confirmations into one
 * os::MessageRequest, built in messageDlg and answered by os::prompts(). The password prompt and
 * modal forms bypass messageDlg; the prompt therefore closes the wait dialog itself.
 */
#include "mDialogs.h"

#include "WaitDialog.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"

#include <QDialog>

#include <memory>

namespace {

os::ModalResult messageDlg(const QString& text, os::MsgType type, os::Buttons buttons, int helpCtx,
                           os::Button focus = os::Button::None, const QString& details = {})
{
    // The wait box would stand over the question and keep the focus from it.
    FreeWaitDialog();
    os::MessageRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.helpContext = helpCtx;
    r.focus = focus;
    r.details = details;
    return os::prompts().message(r);
}

} // namespace

void Info(const QString& Text)
{
    messageDlg(Text, os::MsgType::Information, os::Button::OK, 0);
}

void Err(const QString& Text)
{
    messageDlg(Text, os::MsgType::Error, os::Button::OK, 0);
}

void Err(const QString& Text, const QString& Details)
{
    messageDlg(Text, os::MsgType::Error, os::Button::OK, 0, os::Button::None, Details);
}

void Err(const std::exception& E, const QString& NotDone)
{
    QString text = os::exceptionMessage(E);
    // Trimming makes a blank NotDone count as none. "Not saved" with the text "Disk full" becomes
    // "Not saved. Disk full"; a lead already ending in a full stop, "!" or "?" gets no extra stop,
    // and an empty exception text leaves the lead alone.
    QString lead = NotDone.trimmed();
    if (!lead.isEmpty()) {
        if (!lead.endsWith(u'.') && !lead.endsWith(u'!') && !lead.endsWith(u'?'))
            lead += u'.';
        text = text.isEmpty() ? lead : lead + u' ' + text;
    }
    Err(text, os::exceptionDetails(E));
}

void Warning(const QString& Text)
{
    messageDlg(Text, os::MsgType::Warning, os::Button::OK, 0);
}

os::ModalResult MessageDlgFocNoCancel(const QString& Text, os::MsgType DlgType, os::Buttons Buttons,
                                      int HelpCtx)
{
    os::Button focus = os::Button::None;
    if (Buttons.testFlag(os::Button::Cancel))
        focus = os::Button::Cancel;
    // Tested after Cancel so that No wins when both are present: Yes, No and Cancel start on No,
    // while OK and Cancel start on Cancel.
    if (Buttons.testFlag(os::Button::No))
        focus = os::Button::No;
    return messageDlg(Text, DlgType, Buttons, HelpCtx, focus);
}

bool SureMsg(const QString& Text, bool Plain)
{
    const os::Buttons yesNo = os::Button::Yes | os::Button::No;
    const os::ModalResult r = Plain ? messageDlg(Text, os::MsgType::Confirmation, yesNo, 0)
                                    : MessageDlgFocNoCancel(Text, os::MsgType::Confirmation, yesNo, 0);
    // Any answer other than Yes counts as a refusal.
    return r == os::ModalResult::Yes;
}

bool Sure(bool Plain)
{
    return SureMsg(AreYouSure, Plain);
}

bool InputPassword(const QString& Caption, const QString& Prompt, QString& Value)
{
    FreeWaitDialog();
    return os::prompts().password(Caption, Prompt, Value, 255);
}

void ProcessModalForm(const std::function<QDialog*()>& CreateForm)
{
    // The pointer owns the form, so the form must not delete itself on closing, as with
    // Qt::WA_DeleteOnClose. A factory returning nullptr shows nothing.
    std::unique_ptr<QDialog> form(CreateForm());
    if (form)
        os::execModal(*form);
}
