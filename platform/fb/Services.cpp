#include "Services.h"

#include "ClientApi.h"
#include "ClientLibrary.h"
#include "Database.h"
#include "Error.h"
#include "ForeignCode.h"
#include "LockFolderMark.h"
#include "OpenFailure.h"
#include "Transaction.h"
#include "UserText.h"

#include "platform/os/DataFiles.h"
#include "platform/os/FileErrors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace fb {
namespace {

QByteArray serviceName(const QString& host)
{
    const QString name = host.isEmpty() ? QStringLiteral("service_mgr")
                                        : host + QStringLiteral(":service_mgr");
    return name.toUtf8();
}

QByteArray path(const QString& p)
{
    return p.toUtf8();
}

QString infoString(const char* p)
{
    const int len = static_cast<int>(detail::readInt(p, 2)) & 0xFFFF;
    return QString::fromUtf8(p + 2, len);
}

void checkNewPassword(const QString& password)
{
    if (!passwordFits(password))
        throw Error(Error::Kind::Usage,
                    QStringLiteral("A password takes at most %1 bytes in UTF-8").arg(MaxPasswordBytes));
}

// A line of the restore's output that reports an error ("gbak: ERROR:...").
bool isErrorLine(const QString& line)
{
    QStringView text = QStringView(line).trimmed();
    if (text.startsWith(QLatin1String("gbak:")))
        text = text.mid(5).trimmed();
    return text.startsWith(QLatin1String("ERROR:"));
}

const QString RestoreNoDatabaseText = QStringLiteral(
    "Восстановление не завершено: резервная копия неполна или повреждена, база данных не создана.");
const QString RestoreRemovedText = QStringLiteral(
    "Восстановление не завершено: резервная копия неполна или повреждена. Недостроенная база данных "
    "удалена.");
const QString RestoreLeftText = QStringLiteral(
    "Восстановление не завершено: резервная копия неполна или повреждена. Недостроенную базу данных "
    "\"%1\" удалить не удалось: удалите этот файл.");
const QString ForeignCodeRemovedText = QStringLiteral(
    "База данных из этой резервной копии не восстановлена: в ней есть код, который выполнялся бы при работе "
    "с ней и мог бы изменить другие базы данных или файлы компьютера. В базах данных программы такого кода "
    "нет. Восстановленный файл удалён. Найдено:");
const QString ForeignCodeLeftText = QStringLiteral(
    "База данных из этой резервной копии не восстановлена: в ней есть код, который выполнялся бы при работе "
    "с ней и мог бы изменить другие базы данных или файлы компьютера. В базах данных программы такого кода "
    "нет. Восстановленный файл \"%1\" удалить не удалось: удалите его, не открывая. Найдено:");
const QString RestoreRefusedText = QStringLiteral("Восстановление не выполнено.");
const QString NotABackupText = QStringLiteral(
    "%1 — не резервная копия базы данных: восстановить из него базу данных нельзя. "
    "Выберите файл резервной копии.");

// The restore's words for a file that holds no backup at all.
bool saysNotABackup(const QString& engine)
{
    return engine.contains(QLatin1String("expected backup description record"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("not a valid backup"), Qt::CaseInsensitive);
}
const QString RestoreInUseText = QStringLiteral(
    "Восстановление не выполнено: база данных \"%1\" открыта другой программой, а восстановление "
    "заменяет её файл целиком. Закройте программы, которые с ней работают, и повторите восстановление.");
const QString NoServiceToolText = QStringLiteral(
    "Восстановление не выполнено: не найдена программа fbsvcmgr (пакет firebird3.0-utils), "
    "которая восстанавливает базу данных на этом компьютере.");

const QString RestoreCrashedText = QStringLiteral(
    "Восстановление не выполнено: программа восстановления (fbsvcmgr) завершилась аварийно.");

// The embedded engine's restore, on reaching the end of a backup that was
// cut short, asks for the next volume on the process's terminal and waits
// there for an answer: a window program started from a terminal would hang
// on it. So the restore on this computer runs in a child of its own that
// has no terminal (a session of its own) and reads its input from
// /dev/null: there the question ends the restore at once. The program's
// own descriptors stay as they are. The child's output lines are the
// service's lines. Throws Error with the child's error output when the
// service failed. False when the child crashed without a word: the
// engine's exit code sometimes does once all its work is done, so only
// what the child made tells whether the restore went through.
bool restoreInChild(const QStringList& arguments, const std::function<void(const QString&)>& line)
{
    // The child's engine must use this process's lock folder and root, also
    // when nothing here has loaded the engine yet.
    ClientLibrary::chooseEngineFolders();
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr"));
    if (tool.isEmpty())
        throw Error(Error::Kind::Other, NoServiceToolText);
    QProcess child;
    child.setStandardInputFile(QProcess::nullDevice());
    child.setChildProcessModifier([] { ::setsid(); });
    child.start(tool, arguments);
    if (!child.waitForStarted(-1))
        throw Error(Error::Kind::Other, NoServiceToolText + QLatin1Char('\n') + child.errorString());
    QByteArray pending;
    const auto take = [&](bool all) {
        pending += child.readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            line(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
        if (all && !pending.isEmpty()) {
            line(QString::fromUtf8(pending));
            pending.clear();
        }
    };
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        take(false);
    }
    child.waitForFinished(-1);
    take(true);
    const QString engine = QString::fromUtf8(child.readAllStandardError()).trimmed();
    const bool crashed = child.exitStatus() != QProcess::NormalExit;
    if (!engine.isEmpty() ? crashed || child.exitCode() != 0 : !crashed && child.exitCode() != 0)
        throw Error(Error::Kind::Other, engine.isEmpty() ? child.errorString() : engine);
    return !crashed;
}

// The lock-folder mark of a database of this computer that a service action
// reads or replaces, held for the action's time, as an attachment holds it: a
// program of another lock folder that has the file open refuses the action,
// with the text a refused attachment shows, and one that comes later is
// refused while the action runs. Nothing for a server's database or a file
// that is not there.
std::unique_ptr<detail::LockFolderMark> markForService(const ServiceParams& params, const QString& database)
{
    if (!params.host.isEmpty())
        return {};
    try {
        return std::make_unique<detail::LockFolderMark>(database);
    } catch (const Error& e) {
        throw Error(Error::Kind::Other, openFailureText(OpenError(e, database)), e.sqlCode(), e.statusCodes())
            .withDetails(e.message());
    }
}

} // namespace

bool passwordFits(const QString& password, int maxBytes)
{
    return password.toUtf8().size() <= maxBytes;
}

Services::Services(ServiceParams params)
    : m_params(std::move(params))
{
}

Services::~Services()
{
    m_shutdownMark.reset();
    try {
        detach();
    } catch (...) {
    }
}

namespace {

unsigned attachService(const ServiceParams& params)
{
    const auto& a = detail::api();
    detail::ParamBlock spb;
    spb.raw(isc_spb_version);
    spb.raw(isc_spb_current_version);
    // UTF-8 strings, marked so, for this block and the requests started on
    // the attachment (user names, passwords, file names): see connectBlock().
    spb.byteString(isc_spb_utf8_filename, {});
    spb.byteString(isc_spb_user_name, params.user.toUtf8());
    spb.byteString(isc_spb_password, params.password.toUtf8());
    const QByteArray name = serviceName(params.host);
    ISC_STATUS_ARRAY status;
    isc_svc_handle h = 0;
    a.isc_service_attach(status, static_cast<unsigned short>(name.size()), name.constData(), &h,
                         spb.size(), spb.constData());
    detail::claimSignalsBack();
    detail::check(status);
    return h;
}

void detachService(unsigned& handle) noexcept
{
    if (handle == 0)
        return;
    ISC_STATUS_ARRAY status;
    isc_svc_handle h = handle;
    handle = 0;
    try {
        detail::api().isc_service_detach(status, &h);
    } catch (...) {
    }
}

} // namespace

// One attachment per action: a failed service leaves its error on the
// attachment, where it would come back with the next action's first query.
struct Services::Session
{
    unsigned handle;
    explicit Session(const ServiceParams& params) : handle(attachService(params)) {}
    ~Session() { detachService(handle); }
};

void Services::attach()
{
    if (!isAttached())
        m_handle = attachService(m_params);
}

void Services::detach()
{
    detachService(m_handle);
}

void Services::run(const QByteArray& request, const Progress& progress)
{
    Session session(m_params);
    try {
        runIn(session.handle, request, progress);
    } catch (const Error&) {
        // A failed service may still be winding down; leaving it before it has
        // stopped lets its error surface in the next service action.
        drain(session.handle);
        throw;
    }
}

void Services::drain(unsigned& handle) noexcept
{
    const char items[] = {isc_info_svc_running};
    char buf[32];
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        ISC_STATUS_ARRAY status;
        if (detail::api().isc_service_query(status, &handle, nullptr, 0, nullptr, sizeof items,
                                            items, sizeof buf, buf) == 0
            && !(buf[0] == isc_info_svc_running && detail::readInt(buf + 1, 4) != 0))
            return;
        QThread::msleep(20);
    }
}

void Services::runIn(unsigned& handle, const QByteArray& request, const Progress& progress)
{
    ISC_STATUS_ARRAY status;
    detail::api().isc_service_start(status, &handle, nullptr,
                                    static_cast<unsigned short>(request.size()), request.constData());
    detail::check(status);

    const char items[] = {isc_info_svc_line};
    QByteArray buf(65000, Qt::Uninitialized);
    for (;;) {
        ISC_STATUS_ARRAY status;
        detail::api().isc_service_query(status, &handle, nullptr, 0, nullptr, sizeof items,
                                        items, static_cast<unsigned short>(buf.size()), buf.data());
        detail::check(status);
        const char* p = buf.constData();
        if (*p != isc_info_svc_line)
            return;
        const int len = static_cast<int>(detail::readInt(p + 1, 2)) & 0xFFFF;
        if (len == 0) {
            waitUntilStopped(handle);
            return;
        }
        if (progress)
            progress(QString::fromUtf8(p + 3, len));
    }
}

void Services::waitUntilStopped(unsigned& handle)
{
    // The output can end before the service does, and its own failure is
    // reported only once it has stopped: ask until it has, then once more.
    const char items[] = {isc_info_svc_running};
    char buf[32];
    QDeadlineTimer deadline(60000);
    for (bool running = true; running && !deadline.hasExpired();) {
        ISC_STATUS_ARRAY status;
        detail::api().isc_service_query(status, &handle, nullptr, 0, nullptr, sizeof items, items,
                                        sizeof buf, buf);
        detail::check(status);
        running = buf[0] == isc_info_svc_running && detail::readInt(buf + 1, 4) != 0;
        if (running)
            QThread::msleep(20);
    }
    ISC_STATUS_ARRAY status;
    detail::api().isc_service_query(status, &handle, nullptr, 0, nullptr, sizeof items, items,
                                    sizeof buf, buf);
    detail::check(status);
}

void Services::backup(const QString& database, const QString& backupFile, const Progress& progress)
{
    detail::ParamBlock req;
    req.raw(isc_action_svc_backup);
    req.wordString(isc_spb_dbname, path(database));
    req.wordString(isc_spb_bkp_file, path(backupFile));
    if (progress)
        req.raw(isc_spb_verbose);
    const auto mark = markForService(m_params, database);
    // The engine writes the backup under the rights of the file it finds, or
    // under the umask's: the file is there with the data's rights first. One
    // that cannot be made here the engine cannot make either, and says why.
    bool made = false;
    if (m_params.host.isEmpty() && !os::prepareDataFile(backupFile, os::dataSharingOf(database), made)
        && QFileInfo::exists(backupFile))
        throw Error(Error::Kind::Other,
                    os::fileErrorText(backupFile, errno, true));
    try {
        run(req.data(), progress);
    } catch (...) {
        if (made)
            QFile::remove(backupFile);
        throw;
    }
}

void Services::restore(const QString& backupFile, const QString& database, bool replace,
                       const Progress& progress, int pageSize)
{
    detail::ParamBlock req;
    req.raw(isc_action_svc_restore);
    req.wordString(isc_spb_bkp_file, path(backupFile));
    req.wordString(isc_spb_dbname, path(database));
    // A backup may define shadows at paths of its maker's choice: the
    // restore makes none, so that it writes nothing but the new database.
    req.int32(isc_spb_options, (replace ? isc_spb_res_replace : isc_spb_res_create) | isc_spb_res_no_shadow, false);
    if (pageSize > 0)
        req.int32(isc_spb_res_page_size, pageSize, false);
    if (progress)
        req.raw(isc_spb_verbose);
    // A replace would pull the file from under a program that has it open,
    // whatever its engine's mode.
    if (replace && m_params.host.isEmpty() && isOpenInAProgram(database))
        throw Error(Error::Kind::Other, RestoreInUseText.arg(database), -902,
                    {status::IoError, status::AlreadyOpened});
    const auto mark = markForService(m_params, database);
    QStringList errors;
    bool finished = false; // the restore's last words came
    const auto collect = [&](const QString& line) {
        if (isErrorLine(line))
            errors << line.trimmed();
        finished = finished || line.contains(QLatin1String("finishing, closing, and going home"));
        if (progress)
            progress(line);
    };
    if (!m_params.host.isEmpty()) {
        run(req.data(), collect);
    } else {
        QStringList arguments{QStringLiteral("service_mgr"), QStringLiteral("user"), m_params.user,
                              QStringLiteral("action_restore"), QStringLiteral("bkp_file"), backupFile,
                              QStringLiteral("dbname"), database,
                              replace ? QStringLiteral("res_replace") : QStringLiteral("res_create"),
                              QStringLiteral("res_no_shadow")};
        if (pageSize > 0)
            arguments << QStringLiteral("res_page_size") << QString::number(pageSize);
        // Over a database, the lines tell a restore done from one that never
        // began when the child crashes: both leave an online database.
        if (progress || replace)
            arguments << QStringLiteral("verbose");
        bool whole = true;
        try {
            whole = restoreInChild(arguments, collect);
        } catch (const Error& e) {
            // The service could not drop the database it was to replace.
            if (replace && e.message().contains(QStringLiteral("might be in use")))
                throw Error(Error::Kind::Other, RestoreInUseText.arg(database)).withDetails(e.message());
            if (saysNotABackup(e.message()))
                throw Error(Error::Kind::Other,
                            NotABackupText.arg(QStringLiteral("Файл «%1»").arg(QFileInfo(backupFile).fileName())))
                    .withDetails(e.message());
            throw Error(Error::Kind::Other, RestoreRefusedText + u' ' + userText(e)).withDetails(e.message());
        }
        if (!whole && replace && !finished) {
            checkRestored(database, {}); // a half-made database goes
            throw Error(Error::Kind::Other, RestoreCrashedText);
        }
    }
    checkRestored(database, errors);
}

void Services::checkRestored(const QString& database, const QStringList& errors)
{
    // The service ends a backup that breaks off early with a success status:
    // only the state of what it made tells. A restore that went through
    // leaves the database online; one that did not leaves it shut down for
    // maintenance, half filled, or makes no database at all.
    ConnectParams params;
    params.databaseName = m_params.host.isEmpty() ? database : m_params.host + QLatin1Char(':') + database;
    params.user = m_params.user;
    params.password = m_params.password;
    // A backup comes from anywhere: nothing of the database it holds runs
    // before it has been looked at.
    params.noDatabaseTriggers = true;
    Database db(params);
    // A restore cut short may leave its database shut down for one
    // attachment: this one, which drops it.
    db.setTakesShutDownForOne(true);
    int shutdownMode = -1;
    QString unreadable; // why the new database could not be read, unless it is missing
    QStringList foreign; // what of its own code the database would run
    try {
        db.connect();
        Transaction tr(db);
        tr.start();
        shutdownMode = tr.queryValue(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt();
        if (errors.isEmpty() && shutdownMode == 0) {
            try {
                foreign = foreignCode(tr);
            } catch (const Error& e) {
                // What cannot be read cannot be let through.
                foreign << QStringLiteral("описание кода базы данных не читается (%1)").arg(userText(e));
            }
        }
        tr.commit();
    } catch (const Error& e) {
        if (!e.hasStatusCode(status::FileNotFound))
            unreadable = e.message();
    }
    if (errors.isEmpty() && shutdownMode == 0 && foreign.isEmpty()) {
        if (m_params.host.isEmpty())
            giveDatabaseRights(database);
        return;
    }
    if (!foreign.isEmpty()) {
        bool removed = false;
        try {
            db.drop();
            removed = true;
        } catch (const Error&) {
            db.disconnect();
            removed = m_params.host.isEmpty() && QFile::remove(database);
        }
        const QString list = QStringLiteral("\n– ") + foreign.join(QStringLiteral(";\n– ")) + u'.';
        throw Error(Error::Kind::Other, (removed ? ForeignCodeRemovedText : ForeignCodeLeftText.arg(database)) + list);
    }

    // What the restore made is of no use: it goes.
    bool made = db.isConnected() || !unreadable.isEmpty();
    bool removed = false;
    if (db.isConnected()) {
        try {
            db.drop();
            removed = true;
        } catch (const Error&) {
            db.disconnect();
        }
    }
    if (!removed && m_params.host.isEmpty() && QFileInfo::exists(database)) {
        made = true;
        removed = QFile::remove(database);
    }

    // The reason in the user's words, the engine's lines in the details.
    const QString lines = (errors.isEmpty() && !unreadable.isEmpty() ? QStringList{unreadable} : errors)
                              .join(QLatin1Char('\n'));
    QString text = !made ? RestoreNoDatabaseText : removed ? RestoreRemovedText : RestoreLeftText.arg(database);
    if (saysNotABackup(lines))
        text = NotABackupText.arg(QStringLiteral("Выбранный файл"));
    throw Error(Error::Kind::Other, text).withDetails(lines);
}

void Services::shutDownForOne(const QString& database)
{
    detail::ParamBlock req;
    req.raw(isc_action_svc_properties);
    req.wordString(isc_spb_dbname, path(database));
    req.raw(isc_spb_prp_shutdown_mode);
    req.raw(isc_spb_prp_sm_single);
    // No time to wait: the attachments there are now make it fail. The
    // engine sees those of its own lock folder only; the mark refuses a file
    // that a program of another folder has open.
    req.int32(isc_spb_prp_attachments_shutdown, 0, false);
    auto mark = markForService(m_params, database);
    run(req.data(), {});
    m_shutdownMark = std::move(mark);
}

void Services::bringOnline(const QString& database)
{
    detail::ParamBlock req;
    req.raw(isc_action_svc_properties);
    req.wordString(isc_spb_dbname, path(database));
    req.raw(isc_spb_prp_online_mode);
    req.raw(isc_spb_prp_sm_normal);
    std::unique_ptr<detail::LockFolderMark> mark;
    if (!m_shutdownMark)
        mark = markForService(m_params, database);
    run(req.data(), {});
    m_shutdownMark.reset();
}

void Services::addUser(const QString& user, const QString& password)
{
    checkNewPassword(password);
    detail::ParamBlock req;
    req.raw(isc_action_svc_add_user);
    req.wordString(isc_spb_sec_username, user.toUtf8());
    req.wordString(isc_spb_sec_password, password.toUtf8());
    run(req.data(), {});
}

void Services::modifyUserPassword(const QString& user, const QString& password)
{
    checkNewPassword(password);
    detail::ParamBlock req;
    req.raw(isc_action_svc_modify_user);
    req.wordString(isc_spb_sec_username, user.toUtf8());
    req.wordString(isc_spb_sec_password, password.toUtf8());
    run(req.data(), {});
}

void Services::deleteUser(const QString& user)
{
    detail::ParamBlock req;
    req.raw(isc_action_svc_delete_user);
    req.wordString(isc_spb_sec_username, user.toUtf8());
    run(req.data(), {});
}

QString Services::serverVersion()
{
    return serverProperties().version;
}

ServerProperties Services::serverProperties()
{
    Session session(m_params);
    const char items[] = {isc_info_svc_server_version, isc_info_svc_implementation,
                          isc_info_svc_get_env, isc_info_svc_user_dbpath, isc_info_svc_svr_db_info};
    QByteArray buf(32000, Qt::Uninitialized);
    ISC_STATUS_ARRAY status;
    detail::api().isc_service_query(status, &session.handle, nullptr, 0, nullptr, sizeof items,
                                    items, static_cast<unsigned short>(buf.size()), buf.data());
    detail::check(status);
    ServerProperties props;
    const char* p = buf.constData();
    const char* end = p + buf.size();
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        switch (item) {
        case isc_info_svc_server_version: props.version = infoString(p); break;
        case isc_info_svc_implementation: props.implementation = infoString(p); break;
        case isc_info_svc_get_env: props.rootDirectory = infoString(p); break;
        case isc_info_svc_user_dbpath: props.securityDatabase = infoString(p); break;
        case isc_info_svc_svr_db_info: {
            while (p < end && static_cast<unsigned char>(*p) != isc_info_flag_end) {
                const char sub = *p++;
                if (sub == isc_spb_num_att) {
                    props.attachments = static_cast<int>(detail::readInt(p, 4));
                    p += 4;
                } else if (sub == isc_spb_num_db) {
                    props.databases = static_cast<int>(detail::readInt(p, 4));
                    p += 4;
                } else if (sub == isc_spb_dbname) {
                    props.databasePaths << infoString(p);
                    p += 2 + (static_cast<int>(detail::readInt(p, 2)) & 0xFFFF);
                } else {
                    return props; // an item this code does not know: stop reading
                }
            }
            ++p; // isc_info_flag_end
            continue;
        }
        default: return props;
        }
        p += 2 + (static_cast<int>(detail::readInt(p, 2)) & 0xFFFF);
    }
    return props;
}

} // namespace fb
