#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace os {

// Every modal question, message, password prompt and file dialog of the suite
// goes through this interface. Production uses QtPrompts (real Qt dialogs);
// tests install testsupport::ScriptedPrompts, which answers from a script and
// fails the test on any prompt it did not expect.

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

enum class Button : unsigned {
    None = 0,
    Yes = 0x1,
    No = 0x2,
    OK = 0x4,
    Cancel = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    All = 0x80,
    NoToAll = 0x100,
    YesToAll = 0x200,
    Help = 0x400,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// Modal results with the VCL's numbering (mrOk = 1 ... mrNo = 7).
enum class ModalResult { None = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7, All = 8, NoToAll = 9, YesToAll = 10 };

ModalResult resultOf(Button button);

struct MessageRequest
{
    QString text;             // the user's sentences: what was not done, why, what to do
    QString details;          // the engine's or the system's own text, shown only in the
                              // box's details («Подробности»); empty: none
    QString caption;          // empty: the type's standard caption
    MsgType type = MsgType::Information;
    Buttons buttons = Button::OK;
    Button focus = Button::None; // the button that has the focus at first; None: the dialog's own choice
    int helpContext = 0;
    // What «Справка» shows; the box stays open over it for the answer. Without
    // it a box offers no «Справка».
    std::function<void()> showHelp;
    QWidget* owner = nullptr;   // None: the active window
};

struct FileRequest
{
    QString caption;
    QString folder;            // initial folder
    QString fileName;          // initial file name
    QString filter;            // Qt filter text, e.g. "Базы данных (*.fdb *.gdb);;Все файлы (*)"
    QString defaultSuffix;
    bool mustExist = true;     // open dialogs only
    bool addsToFile = false;   // save dialogs: the chosen file is added to, never
                               // replaced, so nobody is asked about replacing it
    QWidget* owner = nullptr;
};

struct FontRequest
{
    QString caption;
    QFont font;      // the font the dialog opens with; the chosen one on OK
    QColor color;    // kept as it is by dialogs that offer no colour
    QWidget* owner = nullptr;
};

class Prompts
{
public:
    virtual ~Prompts();

    virtual ModalResult message(const MessageRequest& request) = 0;
    // A masked text prompt; True and value := the text when confirmed, False
    // and value unchanged otherwise. maxLength 0 = unlimited.
    virtual bool password(const QString& caption, const QString& prompt, QString& value,
                          int maxLength = 255) = 0;
    // A plain text prompt, same contract.
    virtual bool input(const QString& caption, const QString& prompt, QString& value) = 0;
    // The chosen file, or an empty text when cancelled.
    virtual QString openFile(const FileRequest& request) = 0;
    virtual QString saveFile(const FileRequest& request) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& startFolder,
                                 QWidget* owner = nullptr) = 0;
    // A font dialog; True and request's font (and colour) := the choice when
    // confirmed. Prompts that never show one answer as cancelled.
    virtual bool chooseFont(FontRequest& request);
};

// The one way a failure reaches its user: an error box whose text is the
// user's sentences and whose details hold the engine's own text.
ModalResult showError(const QString& text, const QString& details = {}, const QString& caption = {},
                      QWidget* owner = nullptr);

// The process's prompts: QtPrompts unless replaced.
Prompts& prompts();
// Replaces the prompts (not owned); nullptr restores the Qt dialogs.
void setPrompts(Prompts* replacement);

} // namespace os
