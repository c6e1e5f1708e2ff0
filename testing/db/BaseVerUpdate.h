#pragma once

// Structure updates of a program's tables: numbered steps, registered in a
// list sorted by number, run after connecting above the version the database
// records, each in its own transaction, after the user confirmed exclusive
// access. The first failing step stops the chain.

#include "platform/fb/Params.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace fb {
class Database;
class Transaction;
} // namespace fb

// The programs carry the same steps with small differences in how they
// report and what they do after a step. Each program sets its flavour at
// start-up, before the chain runs.
enum class TBaseUpdateFlavour {
    Testing,      // the testing client: failures reported per step; CONNECTIONS cleaned after a step
    CourseImport, // the course import: a failing statement is reported with its text; narrower cleaning
    UserManager,  // the user manager: failing statements reported; reconnect on request; no cleaning
};
void SetBaseUpdateFlavour(TBaseUpdateFlavour flavour);
TBaseUpdateFlavour BaseUpdateFlavour();

// The user name whose connection records the course import removes after a step.
inline const QString CourseImportConnectionName = QStringLiteral("PELLUM");

class TBaseVerUpdate
{
public:
    explicit TBaseVerUpdate(int Version);
    virtual ~TBaseVerUpdate();
    TBaseVerUpdate(const TBaseVerUpdate&) = delete;
    TBaseVerUpdate& operator=(const TBaseVerUpdate&) = delete;

    // Inserts the step into the process's list, after every step whose number
    // is not greater. The list owns it until FreeBaseUpdates().
    static void Register(std::unique_ptr<TBaseVerUpdate> step);

    // The structure version the database has once this step is applied.
    int Version() const { return m_version; }
    // Shown in front of the step's error box ("name: "); empty: nothing.
    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // The user manager's flavour reconnects the database after such a step.
    bool ReconnectAfter() const { return m_reconnectAfter; }
    void SetReconnectAfter(bool on) { m_reconnectAfter = on; }

    // The database and transaction of the running step (null outside Execute).
    fb::Database* Database() const { return m_database; }
    fb::Transaction* Transaction() const { return m_transaction; }

    // Asks the user to update and waits until nobody else is attached;
    // raises os::EAbort when the user declines.
    virtual void ConfirmExclusive();
    // The step's body; every statement runs in Transaction().
    virtual void DoUpdate() = 0;
    // Records Version() as the database's structure version, in the step's
    // transaction. A failure fails the step.
    virtual void SetBaseVersion() = 0;
    // Housekeeping after a committed step.
    virtual void AfterUpdate();
    // Runs the step: confirmation (unless SkipConfirm), body, version and
    // commit. False (after an error box, or silently when the user declined)
    // when anything failed; the step's changes are then rolled back.
    virtual bool Execute(fb::Transaction& Transaction, bool SkipConfirm);

    // Statements of step bodies, in the step's transaction. Texts without
    // params go to the engine unchanged (DDL, procedure bodies).
    void ExecSQL(const QString& SQL, const fb::Params& params = {});
    int ExecSQLRows(const QString& SQL, const fb::Params& params = {});
    // First column of the first row as text, empty without a row. Starts and
    // commits the transaction when it was not active.
    QString QueryValue(const QString& SQL, const fb::Params& params = {});
    // QueryValue as a number; 0 when empty or not a number.
    int QueryInt(const QString& SQL, const fb::Params& params = {});
    // One entry per row: the text of the second column with the integer of
    // the first. The SQL holds at most one parameter ("?" or a name), which
    // takes Arg.
    QList<std::pair<QString, int>> QueryList(const QString& SQL, int Arg);
    bool FieldExists(const QString& Table, const QString& Field);
    bool ConstraintExists(const QString& Name);
    // ALTER TABLE Table ADD Field Type, unless the field is there already.
    void AddField(const QString& Table, const QString& Field, const QString& Type);
    // Commits, reconnects the database and starts the transaction again, so
    // that later statements see the objects created before.
    void CommitAndReconnect();

private:
    void runStatement(const QString& SQL, const fb::Params& params, int* rows);
    QString confirmQuestion(int count) const;

    int m_version;
    QString m_name;
    bool m_reconnectAfter = false;
    fb::Database* m_database = nullptr;
    fb::Transaction* m_transaction = nullptr;
};

// The registered steps in the order they run.
QList<TBaseVerUpdate*> BaseUpdates();

// Runs every registered step above CurrentVersion in order; the first one asks
// for exclusive access, the others follow without asking. False at the first
// step that fails; True otherwise, also when no step was due.
bool RunBaseUpdates(int CurrentVersion, fb::Transaction& Transaction);

// Frees the registered steps (at program end; tests call it between cases).
void FreeBaseUpdates();

// Texts of the framework, for callers and tests.
namespace baseupdate {
inline const QString ConfirmQuestion =
    QStringLiteral("Базу данных требуется обновить.\rДля успешного обновления нужен эксклюзивный доступ к БД.\r\r"
                   "Файл БД: %1.\rПодключений: %2.\r\rВыполнить обновление?");
inline const QString ExclusiveWarning =
    QStringLiteral("Для выполнения операции требуется эксклюзивный доступ к БД.\r"
                   "Все другие приложения, работающие с базой, должны быть закрыты.\r\rПодключений: %1.");
inline const QString StepFailed = QStringLiteral("Обновление %1.\rОшибка при обновлении базы данных.\r\r%2");
// The statement that failed and the engine's text go to the box's details.
inline const QString StatementFailed = QStringLiteral("%1\r\rОбновление %2.\rКоманда обновления не выполнена.");
} // namespace baseupdate
