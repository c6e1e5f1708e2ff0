/*
 * Answers modal prompts from a queue of steps that a test lays down beforehand, so that no dialog
 * waits for a user. The answer and cancel methods append to m_script; a prompt of ScriptedPrompts
 * first records itself in m_shown, then goes through take(), which runs the one-time hook, checks
 * the kind and pops the front step. Mismatches are raised with ADD_FAILURE, which does not stop
 * the test, so a prompt still has to return some answer to its caller. PrintingPrompts replaces
 * the message box alone and leaves the queue out of it.
 */
#include "ScriptedPrompts.h"

#include "platform/fb/UserText.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace testsupport {

namespace {
const char* kindName(ScriptedPrompts::Kind k)
{
    switch (k) {
    case ScriptedPrompts::Kind::Message: return "message box";
    case ScriptedPrompts::Kind::Password: return "password prompt";
    case ScriptedPrompts::Kind::Input: return "input prompt";
    case ScriptedPrompts::Kind::OpenFile: return "open-file dialog";
    case ScriptedPrompts::Kind::SaveFile: return "save-file dialog";
    case ScriptedPrompts::Kind::Folder: return "folder dialog";
    case ScriptedPrompts::Kind::Font: return "font dialog";
    }
    // Reached just for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind gets no name here.
    return "prompt";
}
} // namespace

ScriptedPrompts::ScriptedPrompts()
{
    // The destructor registers nullptr and not the object that stood here before, so two doubles
    // must not overlap in one test.
    os::setPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    os::setPrompts(nullptr);
    // Each leftover step raises a failure of its own: two unused answers give two messages, with
    // the expected text where one was set.
    for (const Step& s : m_script)
        ADD_FAILURE() << "scripted " << kindName(s.kind) << " answer was never used"
                      << (s.expectText.isEmpty() ? std::string()
                                                 : " (expected text: " + s.expectText.toStdString() + ")");
}

ScriptedPrompts& ScriptedPrompts::answerMessage(os::ModalResult answer, const QString& textContains)
{
    // The values follow the field order of Step: textContains lands in expectText, while text,
    // which a message box does not use, stays empty.
    m_script.push_back({Kind::Message, answer, {}, textContains, false, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerPassword(const QString& text)
{
    m_script.push_back({Kind::Password, os::ModalResult::OK, text, {}, false, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::cancelPassword()
{
    // password() looks at the cancel flag; the result stored beside it is read by message() alone.
    m_script.push_back({Kind::Password, os::ModalResult::Cancel, {}, {}, true, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerInput(const QString& text)
{
    m_script.push_back({Kind::Input, os::ModalResult::OK, text, {}, false, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::cancelInput()
{
    m_script.push_back({Kind::Input, os::ModalResult::Cancel, {}, {}, true, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerOpenFile(const QString& path)
{
    // An empty path sets the cancel flag, but openFile() returns the step's text either way, so
    // the empty path itself tells the caller of the cancelling.
    m_script.push_back({Kind::OpenFile, os::ModalResult::OK, path, {}, path.isEmpty(), {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerSaveFile(const QString& path)
{
    m_script.push_back({Kind::SaveFile, os::ModalResult::OK, path, {}, path.isEmpty(), {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFolder(const QString& path)
{
    m_script.push_back({Kind::Folder, os::ModalResult::OK, path, {}, path.isEmpty(), {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFont(const QFont& font, const QColor& color)
{
    Step step{Kind::Font, os::ModalResult::OK, {}, {}, false, {}, {}};
    step.font = font;
    step.color = color;
    m_script.push_back(step);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::cancelFont()
{
    m_script.push_back({Kind::Font, os::ModalResult::Cancel, {}, {}, true, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::onNext(std::function<void()> action)
{
    // There is one hook at a time: a second call before a prompt comes up replaces the first
    // action.
    m_hook = std::move(action);
    return *this;
}

os::ModalResult PrintingPrompts::message(const os::MessageRequest& request)
{
    // This box is neither recorded in m_shown nor matched against the script, and it does not run
    // the onNext() action, which waits for a prompt of another kind.
    std::fprintf(stderr, "BOX:%s\n", request.text.toUtf8().constData());
    if (fb::holdsEngineText(request.text))
        std::fprintf(stderr, "ENGINE TRACE IN A BOX\n");
    expectUsersText(request.text);
    std::fflush(stderr);
    return m_answer;
}

QStringList ScriptedPrompts::messageTexts() const
{
    QStringList out;
    for (const Shown& s : m_shown)
        if (s.kind == Kind::Message)
            out << s.message.text;
    return out;
}

void ScriptedPrompts::runHook()
{
    if (m_hook) {
        // The hook is moved out and cleared before it runs, so it may set the next one with
        // onNext() or bring up a prompt itself without being run again.
        auto hook = std::move(m_hook);
        m_hook = nullptr;
        hook();
    }
}

// Hands out the front step, or fails the test and leaves `step` as it was. A step of another kind
// stays in the queue: with an input answer next, a message box fails, and a later input() still
// gets that answer.
bool ScriptedPrompts::take(Kind kind, const QString& what, Step& step)
{
    runHook();
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << ": " << what.toStdString();
        return false;
    }
    if (m_script.front().kind != kind) {
        ADD_FAILURE() << "expected a " << kindName(m_script.front().kind) << " but got a "
                      << kindName(kind) << ": " << what.toStdString();
        return false;
    }
    step = m_script.front();
    m_script.pop_front();
    return true;
}

os::ModalResult ScriptedPrompts::message(const os::MessageRequest& request)
{
    // Recorded before take(), so that the hook already finds this prompt at the end of shown().
    m_shown.push_back({Kind::Message, request, {}});
    expectUsersText(request.text);
    Step step;
    if (!take(Kind::Message, request.text, step))
        return request.buttons.testFlag(os::Button::No) ? os::ModalResult::No : os::ModalResult::Cancel;
    // What a step expects may stand in the box's text or in its details
    // (the statement or the engine's words behind a failure).
    if (!step.expectText.isEmpty() && !request.text.contains(step.expectText)
        && !request.details.contains(step.expectText))
        ADD_FAILURE() << "message box text \"" << request.text.toStdString() << "\" (details \""
                      << request.details.toStdString() << "\") does not contain \""
                      << step.expectText.toStdString() << "\"";
    return step.result;
}

bool ScriptedPrompts::password(const QString& caption, const QString& prompt, QString& value, int maxLength)
{
    os::MessageRequest r;
    r.caption = caption;
    r.text = prompt;
    m_shown.push_back({Kind::Password, r, value});
    Step step;
    if (!take(Kind::Password, caption + ": " + prompt, step) || step.cancel)
        return false;
    // A positive maxLength cuts the answer as a limited field would: "secret" with 4 gives "secr".
    // Zero or less sets no limit. On a cancelled prompt `value` keeps its preset.
    value = maxLength > 0 ? step.text.left(maxLength) : step.text;
    return true;
}

bool ScriptedPrompts::input(const QString& caption, const QString& prompt, QString& value)
{
    os::MessageRequest r;
    r.caption = caption;
    r.text = prompt;
    m_shown.push_back({Kind::Input, r, value});
    Step step;
    if (!take(Kind::Input, caption + ": " + prompt, step) || step.cancel)
        return false;
    value = step.text;
    return true;
}

QString ScriptedPrompts::openFile(const os::FileRequest& request)
{
    os::MessageRequest r;
    r.caption = request.caption;
    r.text = request.folder;
    m_shown.push_back({Kind::OpenFile, r, {}});
    Step step;
    // A failed take() and a cancelled step both give an empty string, which the caller sees as a
    // cancelled dialog.
    return take(Kind::OpenFile, request.caption, step) ? step.text : QString();
}

QString ScriptedPrompts::saveFile(const os::FileRequest& request)
{
    os::MessageRequest r;
    r.caption = request.caption;
    r.text = request.folder;
    m_shown.push_back({Kind::SaveFile, r, request.fileName});
    Step step;
    return take(Kind::SaveFile, request.caption, step) ? step.text : QString();
}

QString ScriptedPrompts::chooseFolder(const QString& caption, const QString& startFolder, QWidget*)
{
    os::MessageRequest r;
    r.caption = caption;
    r.text = startFolder;
    m_shown.push_back({Kind::Folder, r, {}});
    Step step;
    return take(Kind::Folder, caption, step) ? step.text : QString();
}

bool ScriptedPrompts::chooseFont(os::FontRequest& request)
{
    os::MessageRequest r;
    r.caption = request.caption;
    r.text = request.font.family();
    m_shown.push_back({Kind::Font, r, {}});
    Step step;
    if (!take(Kind::Font, request.caption, step) || step.cancel)
        return false;
    // The request is changed after the cancel test alone; a step without a valid colour leaves the
    // request's own colour in place.
    request.font = step.font;
    if (step.color.isValid())
        request.color = step.color;
    return true;
}

} // namespace testsupport
