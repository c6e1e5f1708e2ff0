#pragma once

// Upvane, the database update runner: finds another program's database
// through the environment, checks that its update is still due and that
// nobody else is attached, and runs the update script with an outside script
// tool, the database shut down for that tool's one attachment while it runs.

#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/Services.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace upvane {
inline const QString Title = QStringLiteral("Обновление БД");
inline const QString NotFoundText = QStringLiteral(
    "База данных не найдена.\r\rДля возможности обновления базы на компьютере должна быть установлена\rлибо "
    "серверная, либо клиентская часть %1.");
// Stands for the program's name when BaseUpdate.ini gives none.
inline const QString UnnamedProgram = QStringLiteral("программы");
inline const QString NotExclusiveText =
    QStringLiteral("Для выполнения операции требуется эксклюзивный доступ к БД.\rВсе другие приложения, работающие "
                   "с базой, должны быть закрыты.");
inline const QString AlreadyDoneText = QStringLiteral("Обновление уже было выполнено.");
inline const QString NoSettingsText = QStringLiteral("Не найден файл настроек (BaseUpdate.ini).");
inline const QString StartFailedText = QStringLiteral("Ошибка при запуске \"%1\".");
// The script tool ended with an error: %1 says how ("с кодом 1", "аварийно").
inline const QString FailedText = QStringLiteral(
    "Обновление не выполнено: программа выполнения скрипта завершилась %1.\r"
    "База данных могла быть изменена частично. Причина записана в журнале обновления.\r"
    "Восстановите базу данных из резервной копии, прежде чем выполнять обновление снова.");
// A later run finds the check table that a failed run left behind.
inline const QString EarlierFailedText = QStringLiteral(
    "Обновление не было выполнено: предыдущий запуск завершился с ошибкой (%1).\r"
    "База данных могла быть изменена частично.\r"
    "Восстановите базу данных из резервной копии и выполните обновление снова.");
// No mark of the failure could be written: %1 lists where it was tried.
inline const QString MarkNotWrittenText = QStringLiteral(
    "Отметку о неудачном обновлении записать не удалось (%1).\r"
    "Следующий запуск не узнает об этой ошибке: не запускайте обновление снова, пока база данных не "
    "восстановлена из резервной копии.");
// The first line of each run's log: where this run's lines begin.
inline const QString LogStartText = QStringLiteral("Обновление базы данных %1, начато %2");
// Checked before anything is done to the database: the log the tool writes
// cannot be written (%1 the file, %2 why), the script is not there (%1).
inline const QString LogNotWritableText = QStringLiteral(
    "Обновление не выполнено: журнал обновления \"%1\" не удалось открыть для записи: %2.\r"
    "База данных не изменена.\r"
    "Дайте права на запись в этот файл и его папку или освободите место на диске и запустите обновление снова.");
inline const QString NoScriptText = QStringLiteral(
    "Обновление не выполнено: файл скрипта обновления \"%1\" не найден или не читается.\r"
    "База данных не изменена.");
// The mark that an update is running could not be written: %1 lists where
// it was tried.
inline const QString RunMarkNotWrittenText = QStringLiteral(
    "Обновление не выполнено: отметку о начале обновления записать не удалось (%1).\r"
    "Без неё прерванное обновление не узнать при следующем запуске. База данных не изменена.\r"
    "Дайте права на запись в папку базы данных или в папку программы обновления и запустите обновление снова.");
// A run found the mark of one that was ended while its script ran.
inline const QString InterruptedHow = QStringLiteral("программа обновления была прервана");
inline const QString InterruptedText = QStringLiteral(
    "Предыдущее обновление не завершилось: программа обновления была прервана во время выполнения скрипта.\r"
    "База данных снова открыта для программ, но могла быть изменена частично.\r"
    "Восстановите базу данных из резервной копии и выполните обновление снова.");
// %1 the reason in the user's words (the engine's text goes to the box's details).
inline const QString InterruptedNotReopenedText = QStringLiteral(
    "Предыдущее обновление не завершилось: программа обновления была прервана во время выполнения скрипта.\r"
    "Базу данных не удалось снова открыть для других программ: они не смогут работать с ней, пока "
    "администратор не вернёт её в обычный режим (gfix -online).\r\r%1");
// The database is shut down, and not by an update of this computer that was
// cut off (no mark of one): an administrator's maintenance.
inline const QString ShutByOthersText = QStringLiteral(
    "Обновление не выполнено: база данных закрыта для других программ на время обслуживания, и закрыла её "
    "не программа обновления.\rБаза данных не изменена.\r"
    "Дождитесь конца обслуживания или обратитесь к администратору: он вернёт базу данных в обычный режим "
    "(gfix -online). Затем запустите обновление снова.");
// The mark of a run whose program still runs: %1 its process number, %2 the computer.
inline const QString RunningElsewhereText = QStringLiteral(
    "Эту базу данных сейчас обновляет другая копия программы обновления (процесс %1 на компьютере %2).\r"
    "Дождитесь конца того обновления.");
// Nobody else may attach while the script runs: %1 the reason in the
// user's words (the engine's text goes to the box's details).
inline const QString NotClosedText = QStringLiteral(
    "Базу данных не удалось закрыть для других программ на время обновления.\r"
    "Обновление не выполнялось, база данных не изменена.\r\r%1");
inline const QString NotReopenedText = QStringLiteral(
    "После обновления базу данных не удалось снова открыть для других программ.\r"
    "Программы не смогут работать с ней, пока администратор не вернёт её в обычный режим "
    "(gfix -online).\r\r%1");
// The tool that runs the script when BaseUpdate.ini names none.
inline const QString DefaultScriptTool = QStringLiteral("isql-fb");
} // namespace upvane

// The database folder from OrrInfo.ini ("ServerPath" wins over the
// program's "Path"), connected through its Orrery.ini; the not-found warning
// names the program when OrrInfo.ini knows neither. False: the program ends
// with a failure exit code.
bool LocateAndConnect(fb::Database& Database, const QString& ProgramId, const QString& ProgramName);
bool ConnectByIni(fb::Database& Database, const QString& Folder);
// More than one attachment (this program's included): the warning and a
// silent abort.
void CheckExclusiveAccess(fb::Database& Database);

// The database as a mark names it: a local file by its absolute path (a
// relative name is taken from the working folder, as the engine takes it), a
// name with a server part as it stands.
QString MarkedDatabaseName(const QString& DatabaseName);
// The database a mark stands for, whatever the spelling of its name: a file
// of this computer (a name without a server part, or with "localhost",
// "127.0.0.1" or this computer's name) by its absolute path with its links
// resolved; another server's database as "server:path", the server's name in
// lower case and the default port dropped.
QString FailureMarkKey(const QString& DatabaseName);
// Where a failed run leaves its mark, so that a later run never takes the
// check table the failed script made for a done update: beside the database
// file first, else in Upvane's folder under a name of that database's own.
QStringList FailureMarkPaths(const QString& DatabaseName, const QString& UpvaneFolder);
// The one mark an earlier build kept in Upvane's folder for whichever
// database it updated: read as well, and cleared by a whole run of its
// database's update.
QString LegacyFailureMarkPath(const QString& UpvaneFolder);

// The script tool's program and arguments, with the placeholders {script},
// {log}, {database}, {user} and {folder} filled in. An empty setting gives
// the built-in isql-fb command. The password is never among them: the tool
// reads it from its environment.
struct TToolCommand
{
    QString program;
    QStringList arguments;
};
TToolCommand ScriptToolCommand(const QString& Setting, const QString& Script, const QString& Log,
                               const QString& DatabaseName, const QString& User, const QString& Folder);

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    // ProgramDir: the folder of BaseUpdate.ini, the script and the tool
    // (empty: the running program's).
    explicit TMainForm(const QString& ProgramDir = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    QPlainTextEdit* mInfo;
    QPushButton* bRun;
    QPushButton* bClose;
    fb::Database Database;

    // How a database that a cut-off run left shut down is brought online:
    // the service manager's parameters and its name of the file. Tests
    // replace it (none: fb::Services::bringOnline).
    std::function<void(const fb::ServiceParams& Service, const QString& File)> BringOnline;

    // Finds and opens the database; False ends the program.
    bool LocateDatabase();
    void bRunClick();
    int QueryInt(const QString& SQL, const fb::Params& Params = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RunUpdate();
    // The tool's exit code; -1 when it crashed.
    int RunAndWait(const TToolCommand& Command, const QString& User, const QString& Password);
    // The failure a run of this update left on this database: how the tool
    // ended, or empty when none.
    QString EarlierFailure() const;
    // This run's mark: how it ended, or, Running, that it is under way in
    // this process of this program.
    QByteArray MarkText(const QString& How, bool Running) const;
    // False when no mark could be written.
    bool MarkFailure(const QString& How);
    // The mark that this run is under way, written before the database is
    // shut down and replaced once it is online again: a run that finds it
    // with its program gone knows that run was ended mid-script. False when
    // none could be written.
    bool MarkRunning();
    // Puts back what the running mark replaced (the database was not touched).
    void UnmarkRunning();
    // A run ended mid-script left its database shut down: brought online and
    // marked failed, and said so. False when this program is to end.
    bool RecoverInterruptedRun();
    // The log starts anew with a line that says which run it is from; false
    // when it cannot be written.
    bool StartLog(const QString& Log);
    void ClearFailureMarks();
    // The failure in the log (with the engine's text, when given) and in a box.
    void tellFailure(const QString& Text, const QString& Details = {});
    void addLines(const QStringList& Lines);
    QString setting(const QString& Key) const;

    QString m_folder; // with a trailing separator
    QString m_runMarkPath; // where MarkRunning() wrote, and what was there before
    QByteArray m_runMarkBefore;
    bool m_runMarkExisted = false;
    bool m_log = false;
    bool m_shownOnce = false;
};
