/*
 * Puts itself in place of the process's prompts on construction and puts the earlier ones back on
 * destruction. Calls to the boxes then land in the overrides, which answer at once and note
 * unexpected texts for Failed and Unexpected.
 */
#include "UnattendedPrompts.h"

UnattendedPrompts::UnattendedPrompts(QStringList YesTexts)
    : m_yesTexts(std::move(YesTexts))
    , m_previous(&os::prompts())
{
    os::setPrompts(this);
}

// Nested instances must end in reverse order of creation, or an outdated pointer is installed
// again.
UnattendedPrompts::~UnattendedPrompts()
{
    os::setPrompts(m_previous);
}

// A matching part of the text is enough, and matching is case-sensitive.
os::ModalResult UnattendedPrompts::message(const os::MessageRequest& request)
{
    for (const QString& text : m_yesTexts) {
        if (request.text.contains(text))
            return os::ModalResult::Yes;
    }
    m_unexpected << request.text;
    // An unexpected question is declined, so that nothing goes on that
    // nobody agreed to; the run fails anyway.
    if (request.buttons.testFlag(os::Button::No))
        return os::ModalResult::No;
    if (request.buttons.testFlag(os::Button::Cancel))
        return os::ModalResult::Cancel;
    // A box with neither No nor Cancel can only be acknowledged.
    return os::ModalResult::OK;
}

// Returns as if cancelled and leaves the caller's value untouched.
bool UnattendedPrompts::password(const QString& caption, const QString& prompt, QString&, int)
{
    m_unexpected << caption + QStringLiteral(": ") + prompt;
    return false;
}

bool UnattendedPrompts::input(const QString& caption, const QString& prompt, QString&)
{
    m_unexpected << caption + QStringLiteral(": ") + prompt;
    return false;
}

QString UnattendedPrompts::openFile(const os::FileRequest& request)
{
    m_unexpected << request.caption;
    return {};
}

QString UnattendedPrompts::saveFile(const os::FileRequest& request)
{
    m_unexpected << request.caption;
    return {};
}

QString UnattendedPrompts::chooseFolder(const QString& caption, const QString&, QWidget*)
{
    m_unexpected << caption;
    return {};
}
