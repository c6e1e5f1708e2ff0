/*
 * Runs the office program as a child process and turns what goes wrong into a RunnerError.
 * convert() and print() build their own arguments and both go through run(), which finds the
 * program, starts it with a fresh profile, waits for its end and checks first the exit status and
 * then the output text. convert() looks for the result file afterwards, because a run can end
 * without a reported error and still leave nothing. Calls share only the command and the time
 * limit, which no method here changes.
 */
#include "OfficeRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace office {

namespace {

// Without an application object the answer is false, and the caller takes the plain blocking wait.
bool inGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits for the process to end, processing events in the GUI thread;
// false when the time ran out.
bool waitForEnd(QProcess& process, int timeoutMs)
{
    if (!inGuiThread())
        return process.waitForFinished(timeoutMs);
    // A process that has already ended sends no more signals, so the loop below would only stop at
    // the time limit.
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // The flag is what tells a timeout from the other two ways out of the loop, which quit it
    // without setting anything.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A crash ends the wait as well and still counts as "ended" here; run() recognises it by the
    // exit status.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Clicks and keys are held back until the loop is over, so the user cannot start another
    // action in the middle of this call, while repaints and timers go on.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !timedOut;
}

QString lastLines(const QByteArray& output)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split(u'\n')) {
        const QString t = line.trimmed();
        // LibreOffice complains of its Java helper on every start.
        if (!t.isEmpty() && !t.contains(QLatin1String("javaldx")))
            lines << t;
    }
    // Keeps the last five lines: with 8 lines it starts at index 3, and with 3 lines the maximum
    // turns -2 into 0.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 5)).join(u' ');
}

} // namespace

OfficeRunner::OfficeRunner(QString command, int timeoutMs)
    : m_command(std::move(command)), m_timeoutMs(timeoutMs)
{
}

void OfficeRunner::run(const QStringList& arguments) const
{
    const QString program = QStandardPaths::findExecutable(m_command);
    if (program.isEmpty())
        throw RunnerError(QStringLiteral("программа «%1» не найдена (нужен LibreOffice).")
                              .arg(m_command));
    // Declared before the process so that it is destroyed after it: the folder must not go while
    // the program may still use it.
    QTemporaryDir profile;
    if (!profile.isValid())
        throw RunnerError(QStringLiteral("не удалось создать временную папку: %1")
                              .arg(profile.errorString()));
    QProcess process;
    process.setProgram(program);
    // The profile is given as a file URL, not as a plain path, and stands before the caller's
    // arguments.
    process.setArguments(QStringList{QStringLiteral("-env:UserInstallation=") +
                                     QUrl::fromLocalFile(profile.path()).toString(),
                                     QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                     QStringLiteral("--nologo")} +
                         arguments);
    // Error output joins the normal output, so the one readAll() below gets both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(m_timeoutMs))
        throw RunnerError(QStringLiteral("программа «%1» не запускается: %2")
                              .arg(m_command, process.errorString()));
    if (!waitForEnd(process, m_timeoutMs)) {
        // Waits again after the kill, for 5 seconds at most, so that the program is gone before
        // its profile folder is removed.
        process.kill();
        process.waitForFinished(5000);
        // Three significant digits with a decimal comma: 120000 ms gives "120" and 1500 ms gives
        // "1,5".
        throw RunnerError(QStringLiteral("программа «%1» не закончила работу за %2 с.")
                              .arg(m_command,
                                   QString::number(m_timeoutMs / 1000.0, 'g', 3).replace(u'.', u',')));
    }
    const QString output = lastLines(process.readAll());
    // The exit status is tested too, because the exit code means something only after a normal
    // exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw RunnerError(QStringLiteral("программа «%1» завершилась с ошибкой (код %2)%3")
                              .arg(m_command)
                              .arg(process.exitCode())
                              .arg(output.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + output));
    // Errors that end with code 0 are told only in the output, in English:
    // the one a user meets (a file it cannot read) in our words, any other
    // after a sentence of ours.
    // A file it reads as a document of another kind has no filter to the
    // format asked for.
    if (output.contains(QLatin1String("source file could not be loaded"), Qt::CaseInsensitive)
        || output.contains(QLatin1String("no export filter"), Qt::CaseInsensitive))
        throw RunnerError(QStringLiteral("программа «%1» не смогла открыть файл: он повреждён или это "
                                         "документ не того формата.")
                              .arg(m_command));
    // Tested last: a line that has both "Error:" and one of the phrases above should get the more
    // exact message.
    if (output.contains(QLatin1String("Error:"), Qt::CaseInsensitive))
        throw RunnerError(QStringLiteral("программа «%1» сообщила об ошибке (%2).").arg(m_command, output));
}

QString OfficeRunner::convert(const QString& source, const QString& format,
                              const QString& outFolder, const QString& inputFilter) const
{
    // Absolute paths: a name starting with '-' is never taken for an option.
    QStringList arguments;
    if (!inputFilter.isEmpty())
        arguments << QStringLiteral("--infilter=") + inputFilter;
    run(arguments + QStringList{QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"),
                                QFileInfo(outFolder).absoluteFilePath(),
                                QFileInfo(source).absoluteFilePath()});
    // The format may carry a filter after a colon, and only the part before it is the extension:
    // "pdf:name" gives "pdf".
    const QString extension = format.section(u':', 0, 0);
    // Rebuilds the name the program gives its result. Only the last suffix is replaced:
    // "report.v2.ods" converted to "pdf" is looked for as "report.v2.pdf".
    const QString result =
        QDir(outFolder).filePath(QFileInfo(source).completeBaseName() + u'.' + extension);
    if (!QFileInfo(result).isFile())
        throw RunnerError(
            QStringLiteral("программа «%1» не создала файл %2.").arg(m_command, extension));
    return result;
}

void OfficeRunner::print(const QString& file) const
{
    // Printing leaves no file to check, so run() not throwing is the only sign of success.
    run({QStringLiteral("-p"), QFileInfo(file).absoluteFilePath()});
}

} // namespace office
