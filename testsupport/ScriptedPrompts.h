#pragma once

#include "platform/os/Prompts.h"

#include <QList>
#include <deque>
#include <functional>

namespace testsupport {

// Fails the running test when a text shown to the user (a message box's
// main text, not its details; a status bar's, a wait or progress window's
// text; a log's line) is not in the user's words, wherever it stands: the
// engine's own text (a trace line, an engine's message, the label «Сообщение
// сервера:»), the name of a C++ exception, or what foreignTextIn finds. That
// goes only to the details. Every recorder of the tests' message boxes calls
// it, so each test that shows a box checks that its user reads words, not a
// trace. `where` names the place in the failure.
void expectUsersText(const QString& text, const char* where = "a message box");

// The first piece of text that a Russian text for users never holds in its
// main part, or an empty text: a run of two or more English words standing
// one after another («Permission denied», «unsuccessful metadata update»),
// or an engine's or the system's token (SQLCODE, SQLSTATE, gds, isc_…, an
// errno name, a hex address, a C++ name with "::"). Allowed: single Latin
// words (Firebird, Excel, Enter, F10), names in capitals (VALS, SQL), what
// stands in «», paths and file names (with "/" or "\" or an extension),
// links, e-mail addresses, keys (Ctrl+V) and the programs named in two words
// (Microsoft Excel, LibreOffice Calc).
QString foreignTextIn(const QString& mainText);

// From now on every message box the process shows on the screen (a
// QMessageBox or the framework's box), modal or not, has its text checked
// by expectUsersText, and so do the texts of status bars (their messages and
// labels), of wait and progress windows and progress bars as they are
// painted, and each line a log view (a read-only QPlainTextEdit) gets. The
// tests' main() calls it once the application object is up.
void watchMessageBoxes();
// True for a window that watchMessageBoxes() checks as a message box.
bool isMessageBox(const QWidget* window);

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
