#include "Shell.h"

#include "CompiledHelp.h"
#include "Exceptions.h"
#include "Prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <memory>

namespace os {

Shell::~Shell() = default;

void Shell::openDocument(const QString& path, std::function<void()> unopened)
{
    if (!openDocument(path) && unopened)
        unopened();
}

void Shell::openUrl(const QString& url, std::function<void()> unopened)
{
    if (!openUrl(url) && unopened)
        unopened();
}

namespace {

// A URL the desktop's opener may be given: a whole one, with a scheme.
QUrl openableUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.isEmpty() ? parsed : QUrl();
}

// Hands the target (a file's path or a URL) to xdg-open and waits for its
// answer without blocking; false where there is no opener to wait for (no
// xdg-open, no application, another thread than the GUI's).
bool runOpener(const QString& target, std::function<void()> unopened)
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !app || QThread::currentThread() != app->thread())
        return false;
    // The process goes with the application at the latest; a program that
    // xdg-open started keeps the document open after that.
    auto* process = new QProcess(app);
    process->setProgram(opener);
    process->setArguments({target});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto report = std::make_shared<std::function<void()>>(std::move(unopened));
    // Status 3 says that no program takes the target's type; any other but
    // success, that the program or the desktop's opener took it and ended
    // with an error, which is said as such. A process killed on the way out
    // of the application says nothing.
    QObject::connect(process, &QProcess::finished, process,
                     [process, report, target](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || code == 0)
                             return;
                         if (code == 3) {
                             if (*report)
                                 (*report)();
                             return;
                         }
                         MessageRequest request;
                         request.text = openerFailedText(target, code);
                         request.type = MsgType::Warning;
                         request.buttons = Button::OK;
                         prompts().message(request);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (*report)
            (*report)();
    });
    process->start();
    return true;
}

} // namespace

bool DesktopShell::openDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopShell::openDocument(const QString& path, std::function<void()> unopened)
{
    if (path.isEmpty() || !runOpener(path, unopened))
        Shell::openDocument(path, std::move(unopened));
}

bool DesktopShell::openUrl(const QString& url)
{
    const QUrl parsed = openableUrl(url);
    return !parsed.isEmpty() && QDesktopServices::openUrl(parsed);
}

void DesktopShell::openUrl(const QString& url, std::function<void()> unopened)
{
    const QUrl parsed = openableUrl(url);
    if (parsed.isEmpty() || !runOpener(QString::fromLatin1(parsed.toEncoded()), unopened))
        Shell::openUrl(url, std::move(unopened));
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

QString savedDocumentUnopenedText(const QString& path)
{
    return QStringLiteral("Документ сохранён в файле:\r%1\rОткрыть его здесь нечем: на компьютере нет программы "
                          "для файлов этого вида.")
        .arg(QDir::toNativeSeparators(path));
}

QString openerFailedText(const QString& target, int code)
{
    const QUrl url(target);
    const QString shown = url.scheme().isEmpty() || url.isLocalFile() ? QDir::toNativeSeparators(target) : target;
    return QStringLiteral("Программа, которой открывается «%1», закончила работу с ошибкой (код %2). Попробуйте "
                          "открыть его ещё раз; если ошибка повторится, откройте его другой программой.")
        .arg(shown)
        .arg(code);
}

void openSavedDocument(const QString& path)
{
    shell().openDocument(path, [path] {
        MessageRequest request;
        request.text = savedDocumentUnopenedText(path);
        request.type = MsgType::Information;
        request.buttons = Button::OK;
        prompts().message(request);
    });
}

} // namespace os
