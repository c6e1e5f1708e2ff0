/*
 * Finds, opens and queries the two Firebird databases of a synchronisation run. Connect() works
 * out the school path, asks for the password and opens that database, then finds and opens the
 * environment one and checks its build. After that, statements go through OpenQuery, GetValue and
 * GetValueParams, which throw until m_connected is set. Each database has one transaction shared
 * by its two queries, so a commit made through one query also ends the transaction the other reads
 * in. Between BeginWrites and CommitWrites or RollbackWrites, m_writing suspends the commit after
 * each single statement.
 */
#include "DBConnector.h"

#include "halvex/base/RecordRows.h"
#include "platform/fb/Error.h"
#include "platform/fb/HeldRows.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/Prompts.h"
#include "platform/os/SiteSecrets.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kNoConnection = "Нет соединения с БД.";
// The count is 0 both when the setting is missing and when its number is 269 or less, and
// Connect() refuses either case; a stored 270 is counted and passes.
const char* const kMinBuildSql =
    "SELECT COUNT(*) FROM PREFERENCES WHERE KEYSTR = 'JX.JX_BUILD.MINBUILD' AND VALUEINT > 269";
const char* const kTooOld =
    "Для конвертации данных должен быть установлен модуль Quillon версии 1.7.3.270. или выше "
    "Выполните обновление Quillonа до версии 1.7.3.270 или выше.";

// A variable that is set but empty counts as unset, so the fallback path still applies.
QString settingOr(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// A file dialog filter that matches the one file name in any letter case,
// as the Windows dialog did.
QString anyCaseFilter(const QString& caption, const QString& fileName)
{
    QString pattern;
    // BASE.FDB becomes [Bb][Aa][Ss][Ee].[Ff][Dd][Bb]; the dot has no letter case and is copied as
    // it stands.
    for (const QChar c : fileName) {
        const QChar lower = c.toLower(), upper = c.toUpper();
        if (lower == upper)
            pattern += c;
        else
            pattern += QLatin1Char('[') + upper + lower + QLatin1Char(']');
    }
    return caption + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

bool askToChange(const QString& text)
{
    os::MessageRequest r;
    r.text = text;
    r.type = os::MsgType::Confirmation;
    r.buttons = os::Button::Yes | os::Button::No;
    return os::prompts().message(r) == os::ModalResult::Yes;
}

// The known path kept or replaced through the file dialog; chosen is the
// dialog's file, empty when the path was kept. Cancelled without a known
// path raises `cancelled`.
QString confirmPath(QString path, const QString& question, const QString& title, const QString& filter,
                    const QString& cancelled, QString& chosen)
{
    chosen.clear();
    // With no known path there is nothing to keep, so the question is skipped and the dialog opens
    // at once.
    if (!path.isEmpty() && !askToChange(question))
        return path;
    os::FileRequest r;
    r.caption = title;
    r.folder = path.isEmpty() ? QString() : QFileInfo(path).path();
    r.filter = filter;
    r.defaultSuffix = QStringLiteral("FDB");
    const QString file = os::prompts().openFile(r);
    // A cancelled dialog falls back to the known path, even though the user has just asked to
    // change it.
    if (file.isEmpty()) {
        if (path.isEmpty())
            throw EDBConnectorError(cancelled);
        return path;
    }
    chosen = file;
    return file;
}

// The steps run one statement many times over: keep it prepared.
void reuse(fb::Query& query, const QString& sql)
{
    // The values of the previous run are dropped, so that none of them carries over into the next
    // one.
    if (query.sql() == sql)
        query.clearParams();
    else
        query.setSql(sql);
}

// Why the engine refused an attachment: the suite's words first, the
// engine's own lines after them.
QString connectFailureReason(const fb::Error& e)
{
    // The line break with its dash has to go before the bare line breaks, or the dashes would stay
    // in the text: "a\n-b\nc" becomes "a b c". Trimming first keeps a trailing break from turning
    // into a space.
    QString engine = e.message().trimmed();
    engine.replace(QStringLiteral("\n-"), QStringLiteral(" "));
    engine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString ours;
    // The embedded engine lets one program at a time have the file: another
    // one holding it shows as a failed lock of the file.
    if (e.hasStatusCode(fb::status::IoError) && e.message().contains(QStringLiteral("\"lock\"")))
        ours = QStringLiteral("база данных открыта другой программой; закройте её и повторите попытку");
    else if (e.isLoginFailure())
        ours = QStringLiteral("неверное имя пользователя или пароль");
    else if (e.hasStatusCode(fb::status::FileNotFound))
        ours = QStringLiteral("файл не найден или недоступен");
    // A cause not recognised above is reported in the engine's words alone; a recognised one
    // carries them in brackets, unless the engine gave none.
    if (ours.isEmpty())
        return engine;
    return engine.isEmpty() ? ours : ours + QStringLiteral(" (") + engine + QLatin1Char(')');
}

QString readDbName(const QString& iniFile)
{
    // An empty file name means the search found no settings file. The empty result then sends the
    // caller on to its next source or to the dialog.
    if (iniFile.isEmpty())
        return {};
    return os::IniFile(iniFile).readString(QStringLiteral("Common"), QStringLiteral("DBName"));
}

} // namespace

QString JoinDatabasePath(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty())
        return fileName;
    const QChar last = folder.back();
    if (last == QLatin1Char('/') || last == QLatin1Char('\\'))
        return folder + fileName;
    // The separator that occurs last in the folder decides: "C:/a\b" has its slash at 2 and its
    // backslash at 4, so a backslash is added. A folder with neither gives -1 for both and gets a
    // slash.
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = folder.lastIndexOf(QLatin1Char('\\'));
    return folder + (backslash > slash ? QLatin1Char('\\') : QLatin1Char('/')) + fileName;
}

QStringList TDBConnector::baseIniFiles()
{
    return {settingOr(BaseIniVariable, "/opt/Tesseran/base.ini"),
            settingOr(BaseIniAltVariable, "/usr/local/Tesseran/base.ini")};
}

// The transactions are built on the databases and the queries on the transactions, so the members
// must stay declared in that order in the class. Only the environment transaction gets write
// options, as the steps write to that side alone.
TDBConnector::TDBConnector()
    : m_schoolTr(m_schoolDb)
    , m_envTr(m_envDb, fb::longWriteOptions())
    , m_schoolQuery(m_schoolTr)
    , m_schoolDataset(m_schoolTr)
    , m_envQuery(m_envTr)
    , m_envDataset(m_envTr)
{
}

// Also covers a Connect() that failed halfway: Disconnect() asks each database whether it is open
// and does not rely on m_connected.
TDBConnector::~TDBConnector()
{
    Disconnect();
}

QString TDBConnector::schoolDatabasePath(QString& chosen)
{
    QString path;
    // The first settings file with a non-empty DBPath wins and later ones are not read. DBPath is
    // a folder, so the file name is appended; if no file has one, path stays empty and confirmPath
    // goes straight to the dialog.
    for (const QString& ini : baseIniFiles()) {
        const QString folder = os::IniFile(ini).readString(QStringLiteral("Common"), QStringLiteral("DBPath"));
        if (!folder.isEmpty()) {
            path = JoinDatabasePath(folder, QStringLiteral("BASE.FDB"));
            break;
        }
    }
    return confirmPath(path,
                       QStringLiteral("Путь к базе \"Tesseran 3\" ") + path + QStringLiteral(" вы хотите его изменить?"),
                       QStringLiteral("Выберите базу данных АИС \"Tesseran 3\""),
                       anyCaseFilter(QStringLiteral("База данных \"Tesseran 3\" \"BASE.FDB\""), QStringLiteral("BASE.FDB")),
                       QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\""), chosen);
}

QString TDBConnector::environmentDatabasePath(QString& chosen)
{
    QString path;
    const QString orrInfo = os::findFileAnyCase(os::Paths::systemDir(), QStringLiteral("OrrInfo.ini"));
    // The first file only leads to the second: ServerPath names the folder in which Orrery.ini is
    // looked up. Its DBName is used as the whole database path, unlike DBPath on the school side.
    if (!orrInfo.isEmpty()) {
        const QString server = os::IniFile(orrInfo).readString(QStringLiteral("Orrery"), QStringLiteral("ServerPath"));
        if (!server.isEmpty())
            path = readDbName(os::findFileAnyCase(server, QStringLiteral("Orrery.ini")));
    }
    // Reached when either file is missing as well as when a key in them is empty.
    if (path.isEmpty()) {
        // The folder above becomes the current one for good: the log is
        // saved there at the end.
        QDir up = QDir::current();
        if (up.cdUp())
            QDir::setCurrent(up.absolutePath());
        path = readDbName(os::findFileAnyCase(QDir::currentPath(), QStringLiteral("ORRERY.INI")));
    }
    return confirmPath(path,
                       QStringLiteral("Путь к базе \"Quillon\"  ") + path + QStringLiteral(" вы хотите его изменить?"),
                       QStringLiteral("Выберите базу данных \"Quillon\""),
                       anyCaseFilter(QStringLiteral("База данных \"Quillon\" \"ORRERY.FDB\""), QStringLiteral("ORRERY.FDB")),
                       QStringLiteral("Ошибка подключения к базе данных \"Quillon\""), chosen);
}

void TDBConnector::open(fb::Database& db, const QString& path, const QString& failure)
{
    fb::ConnectParams p;
    p.databaseName = path;
    p.user = QStringLiteral("SYSDBA");
    p.password = m_password;
    db.setParams(p);
    // Engine errors are caught first because only they can be explained by connectFailureReason;
    // anything else is reported with the path alone. Both leave as EDBConnectorError, the type
    // Connect() promises its callers.
    try {
        db.connect();
    } catch (const fb::Error& e) {
        throw EDBConnectorError(failure + path + QStringLiteral(": ") + connectFailureReason(e));
    } catch (const std::exception&) {
        throw EDBConnectorError(failure + path);
    }
}

// The order is visible to the user: the school database is opened before the environment path is
// even asked for, so a wrong password shows up before the second dialogue. Each failure leaves by
// an exception, so the only value returned is true.
bool TDBConnector::Connect()
{
    QString schoolChosen;
    const QString schoolPath = schoolDatabasePath(schoolChosen);

    QString password = os::SiteSecrets::sysdbaPassword();
    if (!os::prompts().password(QStringLiteral("Ввод пароля"), QStringLiteral("Введите пароль SYSDBA:"), password, 0))
        throw EDBConnectorError(QStringLiteral("Невозможно подключится к базе данных"));
    // Must be stored before the first open(), which puts m_password into the parameters of both
    // connections.
    m_password = password;

    open(m_schoolDb, schoolPath, QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\" - "));

    QString envChosen;
    const QString envPath = environmentDatabasePath(envChosen);
    open(m_envDb, envPath, QStringLiteral("Ошибка подключения к базе данных \"Quillon\" - "));

    // Both are open here (open() throws otherwise); the build gate's query
    // needs the connection flag set.
    m_connected = true;
    // A missing setting yields the number 0 just as a low build does. Disconnect() runs before the
    // throw, so a refused environment database leaves neither connection open.
    if (GetValue(QString::fromUtf8(kMinBuildSql), m_envQuery).toLongLong() == 0) {
        Disconnect();
        throw EDBConnectorError(QString::fromUtf8(kTooOld));
    }
    return true;
}

void TDBConnector::Disconnect()
{
    // The flag drops first, so that requireConnection() refuses further statements even if closing
    // a database throws.
    m_connected = false;
    for (fb::Database* db : {&m_schoolDb, &m_envDb})
        if (db->isConnected())
            db->disconnect();
}

void TDBConnector::requireConnection() const
{
    if (!m_connected)
        throw EDBConnectorError(QString::fromUtf8(kNoConnection));
}

// Statements already done are committed here, so a later RollbackWrites undoes only the step's own
// writes. That commit also ends the transaction in which EnvDataset was read, so its rows must
// have been fetched by then. The step mode is switched on last: if the check or the commit throws,
// the connector stays in its normal mode.
void TDBConnector::BeginWrites(std::function<void(bool first)> waiting)
{
    requireConnection();
    // What was read or written before belongs to no step.
    if (m_envTr.isActive())
        m_envTr.commit();
    m_waiting = std::move(waiting);
    m_writing = true;
}

// The step mode ends before the commit is tried, so a failing commit does not leave later
// statements uncommitted. Clearing m_waiting releases whatever the callback had captured.
void TDBConnector::CommitWrites()
{
    m_writing = false;
    m_waiting = nullptr;
    if (m_envTr.isActive())
        m_envTr.commit();
}

// Called from a destructor while an exception may be on its way, hence noexcept and the quiet
// rollback.
void TDBConnector::RollbackWrites() noexcept
{
    m_writing = false;
    m_waiting = nullptr;
    m_envTr.rollbackQuietly();
}

bool TDBConnector::OpenQuery(const QString& sql, const QList<fb::Value>& params, fb::Query& dataset)
{
    requireConnection();
    // The old cursor is closed before the statement is reused. The transaction then has to be
    // started before prepare() and execute(), which run in it.
    dataset.close();
    reuse(dataset, sql);
    dataset.transaction().start();
    dataset.prepare();
    for (int i = 0; i < params.size(); ++i)
        dataset.setParam(i, params.at(i));
    dataset.execute();
    return dataset.next();
}

QVariant TDBConnector::GetValue(const QString& sql, fb::Query& query)
{
    return GetValueParams(sql, {}, query);
}

QVariant TDBConnector::GetValueParams(const QString& sql, const QList<fb::Value>& params, fb::Query& query)
{
    requireConnection();
    // The same query object serves many calls in a row, so a cursor left by an earlier one is
    // closed before its statement is reused.
    query.close();
    reuse(query, sql);
    fb::Transaction& tr = query.transaction();
    tr.start();
    // Reset for selects too, so LastRowsAffected() has to be read right after the write it is
    // about, before the next GetValue.
    m_lastRowsAffected = 0;
    // Stays false when finding out the statement type already throws; such a failure is then
    // handled below like that of a write.
    bool select = false;
    try {
        const fb::StatementType type = query.statementType();
        select = type == fb::StatementType::Select || type == fb::StatementType::SelectForUpdate;
        for (int i = 0; i < params.size(); ++i)
            query.setParam(i, params.at(i));
        // Inside a step a write goes through the wait for held rows and returns without a commit.
        // Outside a step the same statement is executed once, directly, and committed at the end
        // of the method.
        if (!select && m_writing) {
            fb::HeldRowWait held;
            held.waiting = m_waiting;
            held.run(tr, [&] { query.execute(); });
            // Committed with the step's other writes.
            m_lastRowsAffected = query.rowsAffected();
            return {};
        }
        query.execute();
        if (select) {
            // The value is taken out before the query is closed, since closing gives up the row.
            // Without a row the result stays an invalid QVariant, which the steps test with
            // VarIsEmpty to tell "not found" from a Null found in a row.
            QVariant result;
            if (query.next())
                result = velmor::ValueToVariant(query.value(0), query.column(0));
            query.close();
            return result;
        }
        m_lastRowsAffected = query.rowsAffected();
    } catch (...) {
        // What the transaction did before the failed statement is kept,
        // unless a step's writes are whole: their caller rolls them back.
        if (!select && !m_writing) {
            try {
                tr.commit();
            } catch (const std::exception&) {
                tr.rollbackQuietly();
            }
        }
        throw;
    }
    // Only a write outside a step gets here: selects and the writes of a step have returned above.
    tr.commit();
    return {};
}
