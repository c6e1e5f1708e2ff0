#include "BaseUpdateUnit.h"

#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "testing/db/FBConnect.h"

#include "platform/fb/ClientLibrary.h"
#include "platform/fb/OpenFailure.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/os/DataFiles.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FileErrors.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/Shell.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVBoxLayout>

#include <utility>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString SettingsName = QStringLiteral("BaseUpdate.ini");
const QString Common = QStringLiteral("Common");

QString withSeparator(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The tool's program: a name with a folder part is taken relative to
// Upvane's folder; a bare name is looked for there, then on the PATH.
QString locateTool(const QString& program, const QString& folder)
{
    if (program.contains(u'/')) {
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(program));
        return QFileInfo::exists(path) ? path : QString();
    }
    if (QFileInfo(folder + program).isFile())
        return folder + program;
    return QStandardPaths::findExecutable(program);
}

// A database name's server part, lower-cased and without the default port
// (empty: none), and its file part.
void splitServer(const QString& name, QString& server, QString& file)
{
    const qsizetype colon = name.indexOf(u':');
    server = colon > 0 ? name.left(colon).trimmed().toLower() : QString();
    file = colon > 0 ? name.mid(colon + 1) : name;
    if (server.endsWith(QLatin1String("/3050")))
        server.chop(5);
}

bool isThisComputer(const QString& server)
{
    QString host = server.section(u'/', 0, 0);
    return host.isEmpty() || host == QLatin1String("localhost") || host.startsWith(QLatin1String("127."))
        || host == QSysInfo::machineHostName().toLower();
}

// What a mark says, keyed by its lines' names.
struct TFailureMark
{
    bool read = false;
    QString table, database, how;
    // A run under way: its process ("pid@computer") and program.
    QString running, program;
};

TFailureMark readMark(const QString& path)
{
    TFailureMark mark;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return mark;
    mark.read = true;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("MainTableName"))
            mark.table = value;
        else if (key == QLatin1String("Database"))
            mark.database = value;
        else if (key == QLatin1String("Result"))
            mark.how = value;
        else if (key == QLatin1String("Running"))
            mark.running = value;
        else if (key == QLatin1String("Program"))
            mark.program = value;
    }
    return mark;
}

// The file holds the text, whole, in place of what it held.
bool writeWhole(QFile& file, const QByteArray& text)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush();
}

// A mark without a database's name (none an earlier build wrote lacks it,
// but a file made by hand may) is taken as this database's: a failure is
// never called done on a guess.
bool markIsFor(const TFailureMark& mark, const QString& key)
{
    return mark.database.isEmpty() || FailureMarkKey(mark.database) == key;
}

QString thisProcess()
{
    return QStringLiteral("%1@%2").arg(::getpid()).arg(QSysInfo::machineHostName());
}

// The run of a mark still goes on: its process is there on this computer and
// runs the program that wrote the mark (a process number taken again by
// another program does not count).
bool runGoesOn(const TFailureMark& mark)
{
    const QString pid = mark.running.section(u'@', 0, 0);
    if (mark.running.section(u'@', 1) != QSysInfo::machineHostName() || pid.toLongLong() <= 0
        || pid.toLongLong() == ::getpid())
        return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return !exe.isEmpty() && exe == mark.program;
}

// The service manager's name for the database of `params`: a server's part
// goes to `host`, the file stays.
QString serviceTarget(const fb::ConnectParams& params, fb::ServiceParams& service)
{
    const qsizetype colon = params.databaseName.indexOf(u':');
    service.host = colon > 0 ? params.databaseName.left(colon) : QString();
    service.user = params.user;
    service.password = params.password;
    return colon > 0 ? params.databaseName.mid(colon + 1) : MarkedDatabaseName(params.databaseName);
}

} // namespace

bool ConnectByIni(fb::Database& Database, const QString& Folder)
{
    return ConnectBySettingsFile(Database, FindEnvIniFile(Folder));
}

bool LocateAndConnect(fb::Database& Database, const QString& ProgramId, const QString& ProgramName)
{
    QString folder;
    if (!GetServerDBPath(folder) && !GetProgramDBPath(ProgramId, folder)) {
        Warning(upvane::NotFoundText.arg(ProgramName.isEmpty() ? upvane::UnnamedProgram : ProgramName));
        return false;
    }
    return ConnectByIni(Database, folder);
}

void CheckExclusiveAccess(fb::Database& Database)
{
    if (Database.attachedUserCount() > 1) {
        Warning(upvane::NotExclusiveText);
        os::Abort();
    }
}

QString MarkedDatabaseName(const QString& DatabaseName)
{
    if (DatabaseName.isEmpty() || DatabaseName.contains(u':'))
        return DatabaseName;
    return QDir::cleanPath(QFileInfo(DatabaseName).absoluteFilePath());
}

QString FailureMarkKey(const QString& DatabaseName)
{
    QString server, file;
    splitServer(DatabaseName.trimmed(), server, file);
    if (!isThisComputer(server))
        return server + u':' + file;
    if (file.isEmpty())
        return {};
    const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString resolved = QFileInfo(absolute).canonicalFilePath();
    return resolved.isEmpty() ? absolute : resolved;
}

QString LegacyFailureMarkPath(const QString& UpvaneFolder)
{
    return withSeparator(UpvaneFolder) + QStringLiteral("BaseUpdate.failed");
}

QStringList FailureMarkPaths(const QString& DatabaseName, const QString& UpvaneFolder)
{
    const QString database = FailureMarkKey(DatabaseName);
    QStringList paths;
    if (database.startsWith(u'/') && QFileInfo(database).isFile())
        paths << database + QStringLiteral(".update-failed");
    // One file per database: the name carries a digest of the database's name.
    const QByteArray digest = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    paths << withSeparator(UpvaneFolder) + QStringLiteral("BaseUpdate-%1.failed").arg(QString::fromLatin1(digest));
    return paths;
}

TToolCommand ScriptToolCommand(const QString& Setting, const QString& Script, const QString& Log,
                               const QString& DatabaseName, const QString& User, const QString& Folder)
{
    // The update scripts come from Windows in Windows-1251.
    if (Setting.trimmed().isEmpty())
        return {upvane::DefaultScriptTool,
                {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-e"), QStringLiteral("-m"),
                 QStringLiteral("-ch"), QStringLiteral("WIN1251"), QStringLiteral("-i"), Script, QStringLiteral("-o"),
                 Log, DatabaseName}};
    QStringList words = QProcess::splitCommand(Setting);
    TToolCommand command;
    command.program = words.takeFirst();
    for (QString word : words) {
        word.replace(QStringLiteral("{script}"), Script);
        word.replace(QStringLiteral("{log}"), Log);
        word.replace(QStringLiteral("{database}"), DatabaseName);
        word.replace(QStringLiteral("{user}"), User);
        word.replace(QStringLiteral("{folder}"), Folder);
        command.arguments << word;
    }
    return command;
}

TMainForm::TMainForm(const QString& ProgramDir, QWidget* parent)
    : QWidget(parent)
    , mInfo(new QPlainTextEdit(this))
    , bRun(new QPushButton(QStringLiteral("Выполнить"), this))
    , bClose(new QPushButton(QStringLiteral("Закрыть"), this))
    , m_folder(withSeparator(ProgramDir.isEmpty() ? os::Paths::programDir() : ProgramDir))
{
    // A database this program shut down and could not bring online (its run
    // was cut off) opens here, for this program to bring it online; any
    // other shutdown is refused in RecoverInterruptedRun().
    Database.setTakesShutDownForOne(true);
    setWindowTitle(upvane::Title);
    resize(420, 240);
    mInfo->setReadOnly(true);
    mInfo->setPlainText(QStringList{QStringLiteral("Обновление базы данных для работы"), QString(),
                                    QStringLiteral("Файл БД:"), QString(),
                                    QStringLiteral("Для успешного обновления закройте все программы, "),
                                    QStringLiteral("работающие с базой данных.")}
                            .join(u'\n'));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bRun);
    buttons->addWidget(bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mInfo, 1);
    layout->addLayout(buttons);
    connect(bRun, &QPushButton::clicked, this, &TMainForm::bRunClick);
    connect(bClose, &QPushButton::clicked, this, &QWidget::close);
}

TMainForm::~TMainForm()
{
    Database.disconnect();
}

QString TMainForm::setting(const QString& Key) const
{
    // Saved on Windows in its code page, or as UTF-8 by an editor of today.
    return os::IniFile(m_folder + SettingsName, os::IniFile::Encoding::Utf8WhenValid).readString(Common, Key);
}

bool TMainForm::LocateDatabase()
{
    if (!LocateAndConnect(Database, setting(QStringLiteral("CheckProgID")), setting(QStringLiteral("CheckProgName"))))
        return false;
    QStringList lines = mInfo->toPlainText().split(u'\n');
    lines[2] = QStringLiteral("%1 %2").arg(lines[2], Database.databaseName());
    lines[0] = QStringLiteral("%1 %2.").arg(lines[0], setting(QStringLiteral("ProgName")));
    mInfo->setPlainText(lines.join(u'\n'));
    return RecoverInterruptedRun();
}

bool TMainForm::RecoverInterruptedRun()
{
    TFailureMark running;
    for (const QString& path : FailureMarkPaths(Database.databaseName(), m_folder)) {
        if (const TFailureMark mark = readMark(path); mark.read && !mark.running.isEmpty())
            running = mark;
    }
    // This program takes a database shut down for one attachment, as the
    // one that brings it online after its own run was cut off; any other
    // shutdown is an administrator's, and stays as it is.
    const bool shut = QueryInt(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")) != 0;
    if (running.running.isEmpty()) {
        if (!shut)
            return true;
        Database.disconnect();
        tellFailure(upvane::ShutByOthersText);
        return false;
    }
    if (runGoesOn(running)) {
        // The one attachment the other run's script needs is not held here
        // while the box is read.
        Database.disconnect();
        Warning(upvane::RunningElsewhereText.arg(running.running.section(u'@', 0, 0),
                                                 running.running.section(u'@', 1)));
        return false;
    }
    // Its script was cut off, most likely with the database shut down for
    // it alone (this program is then that one attachment).
    const fb::ConnectParams connection = Database.params();
    fb::ServiceParams serviceParams;
    const QString serviceFile = serviceTarget(connection, serviceParams);
    Database.disconnect();
    bool reopened = true;
    QString why, engine;
    try {
        if (shut && BringOnline)
            BringOnline(serviceParams, serviceFile);
        else if (shut)
            fb::Services(serviceParams).bringOnline(serviceFile);
    } catch (const fb::Error& e) {
        reopened = false;
        why = os::exceptionMessage(e);
        engine = os::exceptionDetails(e);
    }
    MarkFailure(upvane::InterruptedHow);
    bRun->setEnabled(false);
    if (!reopened) {
        tellFailure(upvane::InterruptedNotReopenedText.arg(why), engine);
        return false;
    }
    tellFailure(upvane::InterruptedText);
    return ConnectWithRetry(Database, false);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!QFileInfo::exists(m_folder + SettingsName)) {
        Err(upvane::NoSettingsText);
        bRun->setEnabled(false);
    }
}

int TMainForm::QueryInt(const QString& SQL, const fb::Params& Params)
{
    fb::Transaction tr(Database);
    fb::TransactionGuard guard(tr);
    const auto value = tr.queryOptionalValue(SQL, Params);
    guard.commit();
    bool ok = false;
    const int result = value ? value->toString().trimmed().toInt(&ok) : 0;
    return ok ? result : 0;
}

void TMainForm::bRunClick()
{
    try {
        const int count = QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?TABLENAME"),
            {{QStringLiteral("TABLENAME"), setting(QStringLiteral("MainTableName")).toUpper()}});
        if (count > 0) {
            // The check table may be what a failed script left behind.
            if (const QString how = EarlierFailure(); !how.isEmpty())
                tellFailure(upvane::EarlierFailedText.arg(how));
            else
                Info(upvane::AlreadyDoneText);
            return;
        }
        CheckExclusiveAccess(Database);
        RunUpdate();
    } catch (const os::EAbort&) {
    }
}

void TMainForm::RunUpdate()
{
    const QString script = setting(QStringLiteral("ScriptFileName"));
    // In the user's own folder of the temporary folder: a fixed name there
    // could be taken first by another account, or be a link to elsewhere.
    const QString log = withSeparator(os::Paths::privateTempDir()) + setting(QStringLiteral("LogFileName"));
    const fb::ConnectParams connection = Database.params();
    // The tool runs in Upvane's folder: a relative name would lead it to
    // another file than the one opened here.
    TToolCommand command = ScriptToolCommand(setting(QStringLiteral("ScriptTool")), m_folder + script, log,
                                             MarkedDatabaseName(connection.databaseName), connection.user, m_folder);
    const QString program = locateTool(command.program, m_folder);
    if (program.isEmpty()) {
        Err(fbconnect::FileNotFoundText.arg(command.program));
        os::Abort();
    }
    command.program = program;
    // What the tool needs is checked before the database is touched: a tool
    // that fails on its own files leaves no reason in a log and nothing to
    // restore.
    if (const QFileInfo scriptFile(m_folder + script); !scriptFile.isFile() || !scriptFile.isReadable()) {
        tellFailure(upvane::NoScriptText.arg(QDir::toNativeSeparators(scriptFile.filePath())));
        os::Abort();
    }
    if (!StartLog(log))
        os::Abort();
    if (!MarkRunning()) {
        QStringList tried;
        for (const QString& path : FailureMarkPaths(connection.databaseName, m_folder))
            tried << QDir::toNativeSeparators(path);
        tellFailure(upvane::RunMarkNotWrittenText.arg(tried.join(QStringLiteral(", "))));
        os::Abort();
    }

    // The tool attaches on its own once this program lets go, and has the
    // database to itself for the script's whole run: nobody else attaches
    // until it is done, whether it succeeds or fails (the service holds this
    // program's lock-folder mark all that time, which keeps out the programs
    // of other lock folders that the engine does not count).
    Database.disconnect();
    fb::ServiceParams serviceParams;
    const QString serviceFile = serviceTarget(connection, serviceParams);
    fb::Services services(serviceParams);
    try {
        services.shutDownForOne(serviceFile);
    } catch (const fb::Error& e) {
        UnmarkRunning();
        try {
            Database.connect();
        } catch (const fb::Error&) {
        }
        if (e.hasStatusCode(fb::status::ShutdownFailed) || e.hasStatusCode(fb::status::AlreadyOpened))
            Warning(upvane::NotExclusiveText);
        else
            Err(upvane::NotClosedText.arg(os::exceptionMessage(e)), os::exceptionDetails(e));
        os::Abort();
    }
    bool reopened = false;
    const auto reopen = [&] {
        if (std::exchange(reopened, true))
            return;
        try {
            services.bringOnline(serviceFile);
        } catch (const fb::Error& e) {
            tellFailure(upvane::NotReopenedText.arg(os::exceptionMessage(e)), os::exceptionDetails(e));
        }
    };
    // A tool that never started leaves the database as it was, and no mark.
    const auto reopenOnAbort = qScopeGuard([&] {
        reopen();
        UnmarkRunning();
    });
    m_log = ExistCmdLineParam(QStringLiteral("/log"));
    if (m_log)
        addLines({QString(), QStringLiteral("script file: ") + script, QStringLiteral("folder: ") + m_folder,
                  QString(), command.arguments.join(u' ')});
    const int exitCode = RunAndWait(command, connection.user, connection.password);
    reopen();
    bRun->setEnabled(false);
    const QString how = exitCode < 0 ? QStringLiteral("аварийно") : QStringLiteral("с кодом %1").arg(exitCode);
    bool marked = true;
    if (exitCode == 0)
        ClearFailureMarks();
    else
        marked = MarkFailure(how);
    // The box goes first: the log's program opens a window of its own, which
    // would cover a box shown after it.
    if (exitCode != 0) {
        QString text = upvane::FailedText.arg(how);
        if (!marked) {
            QStringList tried;
            for (const QString& path : FailureMarkPaths(connection.databaseName, m_folder))
                tried << QDir::toNativeSeparators(path);
            text += QStringLiteral("\r\r") + upvane::MarkNotWrittenText.arg(tried.join(QStringLiteral(", ")));
        }
        tellFailure(text);
    }
    if (QFileInfo(log).isFile())
        os::openSavedDocument(log);
}

bool TMainForm::StartLog(const QString& Log)
{
    // The script tool adds to the file it is given: without this line the
    // log would begin with what an earlier run wrote. A log that cannot be
    // written here cannot be written by the tool either. The tool writes on
    // under the rights the file has: the script's statements and the data
    // they name are the database's users' alone.
    QFile file(Log);
    const QByteArray start = (upvane::LogStartText.arg(MarkedDatabaseName(Database.databaseName()),
                                                      QDateTime::currentDateTime().toString(Qt::ISODate)) +
                              u'\n')
                                 .toUtf8();
    if (os::openDataFile(file, QIODevice::WriteOnly | QIODevice::Truncate) && file.write(start) == start.size()
        && file.flush())
        return true;
    // The reason in words; the system's own text goes to the box's details.
    tellFailure(upvane::LogNotWritableText.arg(QDir::toNativeSeparators(Log), os::fileErrorText(Log, 0, true)),
                file.error() == QFileDevice::NoError ? QString() : file.errorString());
    return false;
}

// A mark is a small text: the update's check table, the database, how the
// tool ended and when.
QString TMainForm::EarlierFailure() const
{
    const QString table = setting(QStringLiteral("MainTableName")).trimmed();
    const QString key = FailureMarkKey(Database.databaseName());
    QStringList paths = FailureMarkPaths(Database.databaseName(), m_folder);
    paths << LegacyFailureMarkPath(m_folder);
    for (const QString& path : paths) {
        const TFailureMark mark = readMark(path);
        if (mark.read && (mark.table.isEmpty() || mark.table.compare(table, Qt::CaseInsensitive) == 0)
            && markIsFor(mark, key))
            return mark.how.isEmpty() ? QStringLiteral("ошибка") : mark.how;
    }
    return {};
}

QByteArray TMainForm::MarkText(const QString& How, bool Running) const
{
    QString text = QStringLiteral("MainTableName=%1\nDatabase=%2\nResult=%3\n")
                       .arg(setting(QStringLiteral("MainTableName")).trimmed(),
                            FailureMarkKey(Database.databaseName()), How);
    if (Running)
        text += QStringLiteral("Running=%1\nProgram=%2\n")
                    .arg(thisProcess(), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    text += QStringLiteral("Time=%1\n").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    return text.toUtf8();
}

bool TMainForm::MarkFailure(const QString& How)
{
    const QByteArray mark = MarkText(How, false);
    m_runMarkPath.clear();
    const QStringList paths = FailureMarkPaths(Database.databaseName(), m_folder);
    for (const QString& path : paths) {
        QFile file(path);
        if (writeWhole(file, mark)) {
            // A running mark elsewhere would be taken for another interrupted run.
            for (const QString& other : paths) {
                if (other != path && !readMark(other).running.isEmpty())
                    QFile::remove(other);
            }
            return true;
        }
    }
    return false;
}

bool TMainForm::MarkRunning()
{
    const QByteArray mark = MarkText(upvane::InterruptedHow, true);
    for (const QString& path : FailureMarkPaths(Database.databaseName(), m_folder)) {
        QFile file(path);
        m_runMarkExisted = file.exists();
        m_runMarkBefore = m_runMarkExisted && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        if (writeWhole(file, mark)) {
            m_runMarkPath = path;
            return true;
        }
    }
    return false;
}

void TMainForm::UnmarkRunning()
{
    if (m_runMarkPath.isEmpty())
        return;
    QFile file(std::exchange(m_runMarkPath, {}));
    if (!m_runMarkExisted) {
        file.remove();
    } else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(m_runMarkBefore);
    }
}

void TMainForm::ClearFailureMarks()
{
    m_runMarkPath.clear();
    for (const QString& path : FailureMarkPaths(Database.databaseName(), m_folder))
        QFile::remove(path);
    const QString legacy = LegacyFailureMarkPath(m_folder);
    if (const TFailureMark mark = readMark(legacy); mark.read && markIsFor(mark, FailureMarkKey(Database.databaseName())))
        QFile::remove(legacy);
}

void TMainForm::tellFailure(const QString& Text, const QString& Details)
{
    QStringList lines = Text.split(u'\r');
    lines.prepend(QString());
    if (!Details.isEmpty())
        lines += Details.split(u'\n');
    addLines(lines);
    Err(Text, Details);
}

int TMainForm::RunAndWait(const TToolCommand& Command, const QString& User, const QString& Password)
{
    if (m_log)
        addLines({QString(), QStringLiteral("cmdline: ") + Command.program + u' ' + Command.arguments.join(u' ')});
    // The tool's engine takes this program's lock folder and root.
    fb::ClientLibrary::chooseEngineFolders();
    QProcess process;
    process.setProgram(Command.program);
    process.setArguments(Command.arguments);
    process.setWorkingDirectory(m_folder);
    // The user and the password reach the tool through its environment only,
    // never through a command line that every local user can read.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), User);
    environment.insert(QStringLiteral("ISC_PASSWORD"), Password);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The tool ends with this program: left alone it would go on with the
    // database shut down for it, and nobody would bring it online again.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        Err(upvane::StartFailedText.arg(Command.program), process.errorString());
        os::Abort();
    }
    setEnabled(false);
    // The tool may end while events are processed: waitForFinished then
    // answers false for a process that is no longer running.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    setEnabled(true);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TMainForm::addLines(const QStringList& Lines)
{
    for (const QString& line : Lines)
        mInfo->appendPlainText(line);
}
