/*
 * Keeps the database upgrade steps sorted by version and applies those newer than the database.
 * RunBaseUpdates walks the list and calls Execute on each such step, which asks for exclusive use,
 * runs DoUpdate and SetBaseVersion, commits, and then cleans up in AfterUpdate. The SQL helpers
 * work on the transaction and database that Execute stores in the step, so they need Execute to
 * have begun. A process-wide flavour selects the cleanup and how a failed statement is reported.
 */
#include "BaseVerUpdate.h"

#include "common/mDialogs.h"
#include "platform/os/Exceptions.h"

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/UserText.h"

#include <QCoreApplication>

#include <vector>

namespace {

TBaseUpdateFlavour g_flavour = TBaseUpdateFlavour::Testing;

std::vector<std::unique_ptr<TBaseVerUpdate>>& stepList()
{
    // Built on the first call, so a step registered during static initialisation finds the list
    // ready.
    static std::vector<std::unique_ptr<TBaseVerUpdate>> steps;
    return steps;
}

bool reportsStatements()
{
    return g_flavour != TBaseUpdateFlavour::Testing;
}

// Runs work in the transaction, starting and committing it when it was idle.
template <typename Work>
auto inTransaction(fb::Transaction& transaction, Work work)
{
    // Work inside a running transaction joins it, and the commit stays with the caller.
    if (transaction.isActive())
        return work();
    fb::TransactionGuard guard(transaction);
    auto result = work();
    guard.commit();
    return result;
}

} // namespace

void SetBaseUpdateFlavour(TBaseUpdateFlavour flavour)
{
    g_flavour = flavour;
}

TBaseUpdateFlavour BaseUpdateFlavour()
{
    return g_flavour;
}

TBaseVerUpdate::TBaseVerUpdate(int Version)
    : m_version(Version)
{
}

TBaseVerUpdate::~TBaseVerUpdate() = default;

void TBaseVerUpdate::Register(std::unique_ptr<TBaseVerUpdate> step)
{
    auto& steps = stepList();
    auto at = steps.begin();
    // Equal versions keep their order of registration: with 3, 5, 5 in the list, a new 5 goes last
    // and a new 4 goes before the first 5.
    while (at != steps.end() && (*at)->Version() <= step->Version())
        ++at;
    steps.insert(at, std::move(step));
}

// The list keeps ownership; the pointers dangle after FreeBaseUpdates.
QList<TBaseVerUpdate*> BaseUpdates()
{
    QList<TBaseVerUpdate*> result;
    for (const auto& step : stepList())
        result.append(step.get());
    return result;
}

void FreeBaseUpdates()
{
    stepList().clear();
}

// With CurrentVersion 7 and steps 6, 7, 8 and 9, step 8 runs with the confirmation and step 9
// without it. If 9 fails, the result is false but 8 stays committed. Nothing to run counts as
// success.
bool RunBaseUpdates(int CurrentVersion, fb::Transaction& Transaction)
{
    bool confirmed = false;
    for (const auto& step : stepList()) {
        if (step->Version() <= CurrentVersion)
            continue;
        if (!step->Execute(Transaction, confirmed))
            return false;
        confirmed = true;
    }
    return true;
}

QString TBaseVerUpdate::confirmQuestion(int count) const
{
    return baseupdate::ConfirmQuestion.arg(m_database->databaseName(), QString::number(count));
}

void TBaseVerUpdate::ConfirmExclusive()
{
    QString question = confirmQuestion(m_database->attachedUserCount());
    for (;;) {
        if (!SureMsg(question, true))
            os::Abort();
        // Counted again after the answer, since users may have left or joined while the question
        // was open. One attachment passes; with 3 the warning appears and the question returns.
        const int count = m_database->attachedUserCount();
        if (count < 2)
            break;
        Warning(baseupdate::ExclusiveWarning.arg(count));
        if (g_flavour == TBaseUpdateFlavour::UserManager)
            question = confirmQuestion(count);
    }
    QCoreApplication::processEvents();
}

void TBaseVerUpdate::AfterUpdate()
{
    switch (g_flavour) {
    case TBaseUpdateFlavour::UserManager:
        if (m_reconnectAfter) {
            m_database->disconnect();
            m_database->connect();
        }
        return;
    case TBaseUpdateFlavour::Testing:
    case TBaseUpdateFlavour::CourseImport:
        break;
    }

    // Leftover connection records of the installer's service accounts.
    if (!FieldExists(QStringLiteral("CONNECTIONS"), QStringLiteral("ACCOUNT"))
        || !FieldExists(QStringLiteral("CONNECTIONS"), QStringLiteral("NAME")))
        return;
    // The step's own transaction is already committed, so the deletion needs a new one.
    fb::TransactionGuard guard(*m_transaction);
    if (g_flavour == TBaseUpdateFlavour::CourseImport) {
        m_transaction->execute(
            QStringLiteral("DELETE FROM CONNECTIONS C WHERE Upper(C.ACCOUNT) = :ACCOUNT AND C.NAME = :NAME"),
            {{QStringLiteral("ACCOUNT"), QStringLiteral("VORN\\NT")},
             {QStringLiteral("NAME"), CourseImportConnectionName}});
    } else {
        m_transaction->execute(
            QStringLiteral("DELETE FROM CONNECTIONS C WHERE Upper(C.ACCOUNT) = :VORN OR Upper(C.ACCOUNT) = :NT"),
            {{QStringLiteral("VORN"), QStringLiteral("VORN\\NT")}, {QStringLiteral("NT"), QStringLiteral("NT\\NT")}});
    }
    guard.commit();
}

bool TBaseVerUpdate::Execute(fb::Transaction& Transaction, bool SkipConfirm)
{
    m_transaction = &Transaction;
    m_database = &Transaction.database();
    QString failure;
    QString details;
    try {
        if (!SkipConfirm)
            ConfirmExclusive();
        fb::TransactionGuard guard(Transaction);
        DoUpdate();
        // Written under the same commit as the last changes: a step that fails earlier leaves the
        // old version and runs again next time.
        SetBaseVersion();
        guard.commit();
    } catch (const os::EAbort&) {
        // Ends without a message: the user declined, or runStatement has already shown the error.
        return false;
    } catch (const fb::Error& e) {
        failure = fb::userText(e);
        details = fb::engineText(e);
    } catch (const os::Exception& e) {
        failure = e.userMessage();
        details = e.details();
    }
    // Null means that no exception was caught; an empty but non-null text still counts as a
    // failure.
    if (!failure.isNull()) {
        const QString prefix = m_name.isEmpty() ? QString() : m_name + QStringLiteral(": ");
        Err(prefix + baseupdate::StepFailed.arg(QString::number(m_version), failure), details);
        return false;
    }
    AfterUpdate();
    return true;
}

void TBaseVerUpdate::runStatement(const QString& SQL, const fb::Params& params, int* rows)
{
    try {
        // Without parameters the parsing is off, so colons inside the SQL, as in a trigger body,
        // are not taken for parameter names.
        fb::Query query(*m_transaction, SQL,
                        params.isEmpty() ? fb::ParamParsing::Off : fb::ParamParsing::Named);
        if (!params.isEmpty())
            query.setParams(params);
        query.execute();
        if (rows)
            *rows = query.rowsAffected();
    } catch (const fb::Error& e) {
        // Execute catches this and shows the message for the whole step.
        if (!reportsStatements())
            throw;
        Err(baseupdate::StatementFailed.arg(fb::userText(e), QString::number(m_version)),
            SQL.trimmed() + QStringLiteral("\n\n") + fb::engineText(e));
        os::Abort();
    }
}

void TBaseVerUpdate::ExecSQL(const QString& SQL, const fb::Params& params)
{
    runStatement(SQL, params, nullptr);
}

int TBaseVerUpdate::ExecSQLRows(const QString& SQL, const fb::Params& params)
{
    int rows = 0;
    runStatement(SQL, params, &rows);
    return rows;
}

QString TBaseVerUpdate::QueryValue(const QString& SQL, const fb::Params& params)
{
    return inTransaction(*m_transaction, [&] {
        const auto value = m_transaction->queryOptionalValue(SQL, params);
        return value ? value->toString() : QString();
    });
}

// No row, or text that is not an int, gives 0, so a stored 0 looks the same as a missing value.
int TBaseVerUpdate::QueryInt(const QString& SQL, const fb::Params& params)
{
    bool ok = false;
    const int value = QueryValue(SQL, params).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Column 0 must be the number and column 1 the text; the pair reverses them, so a row (5, abc)
// becomes {abc, 5}. Unlike QueryValue, this starts no transaction itself.
QList<std::pair<QString, int>> TBaseVerUpdate::QueryList(const QString& SQL, int Arg)
{
    fb::Query query(*m_transaction, SQL);
    if (query.paramCount() > 0) // a list of every row takes no argument
        query.setParam(0, Arg);
    query.execute();
    QList<std::pair<QString, int>> result;
    while (query.next())
        result.append({query.field(1).toString(), query.field(0).toInt()});
    return result;
}

// Firebird stores unquoted names in upper case, hence the conversion; a name created in quotes
// with small letters is not found.
bool TBaseVerUpdate::FieldExists(const QString& Table, const QString& Field)
{
    return QueryInt(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME = :TABLE_NAME) "
                                   "AND (RDB$FIELD_NAME = :FIELD_NAME)"),
                    {{QStringLiteral("TABLE_NAME"), Table.toUpper()}, {QStringLiteral("FIELD_NAME"), Field.toUpper()}})
        > 0;
}

bool TBaseVerUpdate::ConstraintExists(const QString& Name)
{
    return QueryInt(QStringLiteral("select count(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = :NAME"),
                    {{QStringLiteral("NAME"), Name.toUpper()}})
        > 0;
}

// An existing field stays as it is, even with a different type, so a repeated step passes over it.
void TBaseVerUpdate::AddField(const QString& Table, const QString& Field, const QString& Type)
{
    if (!FieldExists(Table, Field))
        ExecSQL(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(Table, Field, Type));
}

// What the step did so far becomes permanent here, while the version is not yet written. If a
// later part fails, the step runs again from its beginning, so the earlier part must bear
// repeating. The transaction is started again because the rest of the step and the commit in
// Execute need it active.
void TBaseVerUpdate::CommitAndReconnect()
{
    m_transaction->commit();
    m_database->disconnect();
    m_database->connect();
    m_transaction->start();
}
