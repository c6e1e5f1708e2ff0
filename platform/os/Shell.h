#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace os {

// What the suite asks of the desktop shell: open a document with the
// desktop's program, start a program, show a help file. Programs go through
// os::shell(); tests install a recording double (testsupport::RecordingShell).
// Nothing goes through a command interpreter: names and arguments reach the
// program as they are, whatever characters or folders they hold.
class Shell
{
public:
    virtual ~Shell();

    // Opens a local file or folder with the desktop's program for it.
    virtual bool openDocument(const QString& path) = 0;
    // Opens a local file with the desktop's program for it; `unopened` runs
    // in the GUI thread when no program takes the file, at once or when the
    // desktop's opener says so later. By default: openDocument's answer.
    virtual void openDocument(const QString& path, std::function<void()> unopened);
    // Opens a URL (http, mailto, file).
    virtual bool openUrl(const QString& url) = 0;
    // Opens a URL; `unopened` runs in the GUI thread when no program takes
    // it (no mail program for a mailto: URL), at once or when the desktop's
    // opener says so later. By default: openUrl's answer.
    virtual void openUrl(const QString& url, std::function<void()> unopened);
    // Starts a program detached, with its arguments one by one. An empty
    // workingDir keeps the current folder.
    virtual bool startProgram(const QString& program, const QStringList& arguments,
                              const QString& workingDir = {}) = 0;
    // Shows a help file, at the topic when the viewer can go to one.
    virtual bool showHelp(const QString& helpFile, const QString& topic) = 0;
};

// The desktop's shell: QDesktopServices (xdg-open) and detached processes.
// A document with an answer to wait for goes to xdg-open itself: on a
// desktop without an opener of its own, xdg-open runs the program in the
// foreground and returns only when it closes, and takes seconds to find that
// no program takes a file, so its exit status is awaited without blocking.
// A compiled help file (.chm) is unpacked into the user's cache folder
// (os::CompiledHelp) and its topic's page opened in the desktop's browser; a
// missing or unreadable one is reported through os::prompts(). Other help
// files open in the desktop's viewer for their type, which takes no topic.
class DesktopShell : public Shell
{
public:
    bool openDocument(const QString& path) override;
    void openDocument(const QString& path, std::function<void()> unopened) override;
    bool openUrl(const QString& url) override;
    void openUrl(const QString& url, std::function<void()> unopened) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QString& workingDir = {}) override;
    bool showHelp(const QString& helpFile, const QString& topic) override;
};

// The process's shell: DesktopShell unless replaced.
Shell& shell();
// Replaces the shell (not owned); nullptr restores the desktop's.
void setShell(Shell* replacement);

// Shows a document the suite has just saved for the user with the desktop's
// program. Where no program takes it, an information box names the saved
// file: the file is sound, only nothing here shows it.
void openSavedDocument(const QString& path);
// The information box's text.
// What the desktop's opener said with a status other than "shown" or "no
// program for the type": the program (or the opener) ended with an error.
QString openerFailedText(const QString& target, int code);
QString savedDocumentUnopenedText(const QString& path);

} // namespace os
