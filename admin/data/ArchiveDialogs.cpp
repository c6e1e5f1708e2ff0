/*
 * Each box is a request filled in by show() and put to the shared prompts object, whose answer
 * comes straight back. The two questions compare it with their one agreeing button, so any other
 * result counts as a refusal.
 */
#include "ArchiveDialogs.h"

namespace ArchiveDialogs {

namespace {
os::ModalResult show(const QString& text, os::MsgType type, os::Buttons buttons)
{
    os::MessageRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    return os::prompts().message(r);
}
} // namespace

void error(const QString& text)
{
    show(text, os::MsgType::Error, os::Button::OK);
}

void warning(const QString& text)
{
    show(text, os::MsgType::Warning, os::Button::OK);
}

bool sure(const QString& text)
{
    return show(text, os::MsgType::Confirmation, os::Button::Yes | os::Button::No) == os::ModalResult::Yes;
}

bool okCancel(const QString& text)
{
    return show(text, os::MsgType::Information, os::Button::OK | os::Button::Cancel) == os::ModalResult::OK;
}

} // namespace ArchiveDialogs
