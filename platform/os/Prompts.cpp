/*
 * Keeps the process-wide choice of who asks the user: an installed replacement, else Qt dialogs
 * built at the first call that needs them. showExceptionBox composes its text and hands it to
 * showError, which sends a one-button request through prompts(). The replacement is a plain
 * pointer without a lock, so it must stay alive until another or nullptr is set.
 */
#include "Prompts.h"

#include "Exceptions.h"

#include "QtPrompts.h"

namespace os {

Prompts::~Prompts() = default;

bool Prompts::chooseFont(FontRequest&)
{
    return false;
}

namespace {
Prompts* g_promptsReplacement = nullptr;
}

ModalResult resultOf(Button button)
{
    switch (button) {
    case Button::Yes: return ModalResult::Yes;
    case Button::No: return ModalResult::No;
    case Button::OK: return ModalResult::OK;
    case Button::Cancel: return ModalResult::Cancel;
    case Button::Abort: return ModalResult::Abort;
    case Button::Retry: return ModalResult::Retry;
    case Button::Ignore: return ModalResult::Ignore;
    case Button::All: return ModalResult::All;
    case Button::NoToAll: return ModalResult::NoToAll;
    case Button::YesToAll: return ModalResult::YesToAll;
    // Help, None and combined flags end here.
    default: return ModalResult::None;
    }
}

Prompts& prompts()
{
    if (g_promptsReplacement)
        return *g_promptsReplacement;
    static QtPrompts real;
    return real;
}

ModalResult showError(const QString& text, const QString& details, const QString& caption, QWidget* owner)
{
    MessageRequest r;
    r.text = text;
    r.details = details.trimmed();
    r.caption = caption;
    r.type = MsgType::Error;
    r.buttons = Button::OK;
    r.owner = owner;
    return prompts().message(r);
}

void setPrompts(Prompts* replacement)
{
    g_promptsReplacement = replacement;
}

void showExceptionBox(const std::exception& e, const QString& notDone, const QString& caption, QWidget* owner)
{
    QString text = exceptionMessage(e);
    QString lead = notDone.trimmed();
    if (!lead.isEmpty()) {
        // A period is added only where no closing mark stands: "Not saved" and "Disk full." give
        // "Not saved. Disk full."
        if (!lead.endsWith(u'.') && !lead.endsWith(u'!') && !lead.endsWith(u'?'))
            lead += u'.';
        text = text.isEmpty() ? lead : lead + u' ' + text;
    }
    showError(text, exceptionDetails(e), caption, owner);
}

} // namespace os
