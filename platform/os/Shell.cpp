#include "Shell.h"

#include "CompiledHelp.h"
#include "Exceptions.h"
#include "Prompts.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace os {

Shell::~Shell() = default;

bool DesktopShell::openDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

bool DesktopShell::startProgram(const QString& program, const QStringList& arguments,
                                const QString& workingDir)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments, workingDir);
}

bool DesktopShell::showHelp(const QString& helpFile, const QString& topic)
{
    if (!helpFile.endsWith(QStringLiteral(".chm"), Qt::CaseInsensitive))
        return openDocument(helpFile);
    try {
        return QDesktopServices::openUrl(CompiledHelp(helpFile).topicUrl(topic));
    } catch (const Exception& e) {
        MessageRequest request;
        request.text = e.message();
        request.type = MsgType::Error;
        request.buttons = Button::OK;
        prompts().message(request);
        return false;
    }
}

namespace {
Shell* g_shellReplacement = nullptr;
}

Shell& shell()
{
    if (g_shellReplacement)
        return *g_shellReplacement;
    static DesktopShell desktop;
    return desktop;
}

void setShell(Shell* replacement)
{
    g_shellReplacement = replacement;
}

} // namespace os
