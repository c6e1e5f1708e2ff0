#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
    // Opens a URL (http, mailto, file).
    virtual bool openUrl(const QString& url) = 0;
    // Starts a program detached, with its arguments one by one. An empty
    // workingDir keeps the current folder.
    virtual bool startProgram(const QString& program, const QStringList& arguments,
                              const QString& workingDir = {}) = 0;
    // Shows a help file, at the topic when the viewer can go to one.
    virtual bool showHelp(const QString& helpFile, const QString& topic) = 0;
};

// The desktop's shell: QDesktopServices (xdg-open) and detached processes.
// A compiled help file (.chm) is unpacked into the user's cache folder
// (os::CompiledHelp) and its topic's page opened in the desktop's browser; a
// missing or unreadable one is reported through os::prompts(). Other help
// files open in the desktop's viewer for their type, which takes no topic.
class DesktopShell : public Shell
{
public:
    bool openDocument(const QString& path) override;
    bool openUrl(const QString& url) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QString& workingDir = {}) override;
    bool showHelp(const QString& helpFile, const QString& topic) override;
};

// The process's shell: DesktopShell unless replaced.
Shell& shell();
// Replaces the shell (not owned); nullptr restores the desktop's.
void setShell(Shell* replacement);

} // namespace os
