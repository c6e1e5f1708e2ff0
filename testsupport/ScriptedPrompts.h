#pragma once

#include "UsersTextGuard.h"
#include "platform/os/Prompts.h"

#include <QList>
#include <deque>
#include <functional>

namespace testsupport {

// A prompts double for tests. While it lives it replaces os::prompts().
// Each prompt takes the next scripted answer of its kind, in order; a prompt
// with no scripted answer (or of another kind than the next one) fails the
// test with the prompt's text and answers Cancel/No/empty. Every prompt shown
// is recorded. Unused answers fail the test when the double is destroyed.
class ScriptedPrompts : public os::Prompts
{
public:
    enum class Kind { Message, Password, Input, OpenFile, SaveFile, Folder, Font };

    struct Shown
    {
        Kind kind;
        os::MessageRequest message; // Message: the whole request; others: caption in message.caption, prompt in message.text
        QString preset;             // Password and Input: the value the prompt opened with;
                                    // SaveFile: the file name it proposed
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // The next message box is answered with `answer`. When textContains is not
    // empty the box's text or its details must contain it.
    ScriptedPrompts& answerMessage(os::ModalResult answer, const QString& textContains = {});
    // The next password (or input) prompt is confirmed with `text`, or cancelled.
    ScriptedPrompts& answerPassword(const QString& text);
    ScriptedPrompts& cancelPassword();
    ScriptedPrompts& answerInput(const QString& text);
    ScriptedPrompts& cancelInput();
    // The next file or folder dialog gives `path` (empty = cancelled).
    ScriptedPrompts& answerOpenFile(const QString& path);
    ScriptedPrompts& answerSaveFile(const QString& path);
    ScriptedPrompts& answerFolder(const QString& path);
    // The next font dialog chooses `font` (and `color` when valid), or is cancelled.
    ScriptedPrompts& answerFont(const QFont& font, const QColor& color = {});
    ScriptedPrompts& cancelFont();
    // Runs `action` when the next prompt of any kind is shown, before it is answered
    // (to check state while a question is up).
    ScriptedPrompts& onNext(std::function<void()> action);

    const QList<Shown>& shown() const { return m_shown; }
    // The texts of all message boxes shown, in order.
    QStringList messageTexts() const;
    bool allAnswered() const { return m_script.empty(); }

    os::ModalResult message(const os::MessageRequest& request) override;
    bool password(const QString& caption, const QString& prompt, QString& value,
                  int maxLength = 255) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    QString openFile(const os::FileRequest& request) override;
    QString saveFile(const os::FileRequest& request) override;
    QString chooseFolder(const QString& caption, const QString& startFolder,
                         QWidget* owner = nullptr) override;
    bool chooseFont(os::FontRequest& request) override;

private:
    struct Step
    {
        Kind kind;
        os::ModalResult result = os::ModalResult::None;
        QString text;       // answer text or path
        QString expectText; // message must contain this
        bool cancel = false;
        QFont font;
        QColor color;
    };
    bool take(Kind kind, const QString& what, Step& step);
    void runHook();

    std::deque<Step> m_script;
    QList<Shown> m_shown;
    std::function<void()> m_hook;
};

// For a child process of a death test, where a failed expectation goes
// unseen: every message box is printed to the standard error as
// "BOX:<text>" and answered with `answer`; other prompts are scripted as
// above.
class PrintingPrompts : public ScriptedPrompts
{
public:
    explicit PrintingPrompts(os::ModalResult answer = os::ModalResult::OK) : m_answer(answer) {}
    os::ModalResult message(const os::MessageRequest& request) override;

private:
    os::ModalResult m_answer;
};

} // namespace testsupport
