/*
 * Checks a typed login and password against the accounts in the school database and slows down
 * repeated wrong tries. TryLogin ties the parts together: it reads the login's failures, then
 * finds the account, lets CheckLogin judge it, and raises or clears the failure count by the
 * verdict. Database work goes through stored procedures, and the methods that run them open a
 * transaction and commit before giving back a result. Where the database lacks the three failure
 * procedures, the counts live in one table shared by the whole process.
 */
#include "HostAccounts.h"

#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/Transaction.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

namespace halvexhost {

// The digits are compared without letter case, as hexadecimal may be stored either way. An account
// with an empty digest matches no password at all.
bool PasswordMatches(const THostAccount& account, const QString& password)
{
    return !account.Digest.isEmpty() && velmor::GetMD5Hex(password).compare(account.Digest, Qt::CaseInsensitive) == 0;
}

TLoginVerdict CheckLogin(const std::optional<THostAccount>& account, const QString& password)
{
    if (!account || !PasswordMatches(*account, password))
        return TLoginVerdict::WrongLoginOrPassword;
    // The first test that hits decides, so an account both blocked and expired is reported as
    // Blocked.
    if (account->Blocked)
        return TLoginVerdict::Blocked;
    // If either date is missing, the password does not expire. With Expires on 31 May the login
    // still works on 31 May and is refused from 1 June.
    if (account->Expires.isValid() && account->Today.isValid() && account->Expires < account->Today)
        return TLoginVerdict::Expired;
    if (account->MustChange)
        return TLoginVerdict::MustChange;
    return TLoginVerdict::Ok;
}

bool AdministersUsers(const THostAccount& account)
{
    return account.Role == UserAdministratorRole;
}

QString UserAdministrationRefusal(const THostAccount& account, const QString& window)
{
    // Both values go in with one arg call, so a "%2" inside the window's title is not taken for a
    // placeholder.
    return QStringLiteral("Окно «%1» открывает только администратор пользователей. Учётной записи «%2» это не "
                          "разрешено.")
        .arg(window, account.Login);
}

QString LoginRefusalText(TLoginVerdict verdict, const THostAccount* account)
{
    const QString login = account ? account->Login : QString();
    switch (verdict) {
    case TLoginVerdict::WrongLoginOrPassword:
        return QStringLiteral("Неверное имя пользователя или пароль.");
    case TLoginVerdict::Blocked:
        return QStringLiteral("Учётная запись «%1» заблокирована. Обратитесь к администратору.").arg(login);
    case TLoginVerdict::Expired:
        return QStringLiteral("Срок действия пароля учётной записи «%1» истёк %2. Обратитесь к администратору.")
            .arg(login, account ? account->Expires.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    // Waiting has no text here either: a caller has to word it from the seconds in
    // TLoginTry::Wait.
    case TLoginVerdict::Ok:
    case TLoginVerdict::MustChange:
    case TLoginVerdict::Waiting:
        break;
    }
    return {};
}

int LoginDelaySeconds(int failures)
{
    if (failures < 3)
        return 0;
    // Counts 3, 4, 5, 6 and 7 give 1, 2, 4, 8 and 16 seconds; 8 and above give 32, cut to 30. The
    // inner limit of 5 keeps the shift small however high the count grows.
    return std::min(30, 1 << std::min(failures - 3, 5));
}

int TLoginFailures::WaitLeft() const
{
    // A negative SecondsSince counts as 0, so the wait never exceeds the full delay. Six failures
    // cost 8 seconds: 3 seconds after the last one 5 are left, and after 8 seconds none.
    return int(std::max<qint64>(0, LoginDelaySeconds(Count) - std::max<qint64>(0, SecondsSince)));
}

QString ShortFio(const QString& fio)
{
    // Skipping empty parts keeps doubled spaces from giving empty words, on which at(0) below
    // would be out of range.
    const QStringList words = fio.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QString initials;
    // Words that do not begin with a letter give no initial; a name of one word comes back as it
    // is.
    for (const QString& word : words.mid(1))
        if (word.at(0).isLetter())
            initials += word.left(1) + QStringLiteral(". ");
    return initials + words.first();
}

void FillCurrentUser(const THostAccount& account, velmor::TAssociativeArray& user)
{
    user.SetValue(QStringLiteral("USER_ID"), account.UserId);
    user.SetValue(QStringLiteral("USER_FIO"), account.Fio);
    user.SetValue(QStringLiteral("FUSER_FIO"), ShortFio(account.Fio));
}

std::optional<THostAccount> TAccountStore::Find(const QString& login)
{
    // A blank or overlong login ends here without a query.
    if (login.trimmed().isEmpty() || login.trimmed().size() > kLoginLength)
        return std::nullopt;
    return find(login.trimmed(), QVariant());
}

QString TAccountStore::LoginOf(const QVariant& userId)
{
    bool ok = false;
    // A USER_ID that is not a number, or is not set, gives an empty login without a query.
    const qint64 id = userId.toLongLong(&ok);
    if (!ok)
        return {};
    const std::optional<THostAccount> account = find(QVariant(), id);
    return account ? account->Login : QString();
}

// Serves both lookups: the caller fills one parameter and leaves the other Null. The account and
// its applications are read in the same transaction.
std::optional<THostAccount> TAccountStore::find(const QVariant& login, const QVariant& userId)
{
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    const std::optional<fb::Row> row = tr.queryOptionalRow(
        QStringLiteral("SELECT USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE, FIO, "
                       "CURRENT_DATE AS TODAY FROM USERADM_LOGIN_GET(:LOGIN, :USER_ID)"),
        {{QStringLiteral("LOGIN"), fb::Value::fromVariant(login)},
         {QStringLiteral("USER_ID"), fb::Value::fromVariant(userId)}});
    // A row whose USER_ID is Null means no account, just as no row does.
    if (!row || (*row)[QStringLiteral("USER_ID")].isNull())
        return std::nullopt;
    THostAccount a;
    const fb::Row& r = *row;
    a.UserId = r[QStringLiteral("USER_ID")].toInt64();
    a.EmployeeId = r[QStringLiteral("OBJ_ID")].isNull() ? QVariant() : QVariant(r[QStringLiteral("OBJ_ID")].toInt64());
    a.Login = r[QStringLiteral("USER_NAME")].toString();
    // Spaces left around the digest would make every comparison in PasswordMatches fail.
    a.Digest = r[QStringLiteral("PWD")].toString().trimmed();
    a.Blocked = !r[QStringLiteral("IS_BLOCKED")].isNull() && r[QStringLiteral("IS_BLOCKED")].toInt64() != 0;
    a.MustChange = !r[QStringLiteral("MUST_CHANGE")].isNull() && r[QStringLiteral("MUST_CHANGE")].toInt64() != 0;
    // A Null date leaves Expires invalid, which CheckLogin takes as no expiry.
    if (!r[QStringLiteral("EXP_DATE")].isNull())
        a.Expires = r[QStringLiteral("EXP_DATE")].toDate();
    a.Fio = r[QStringLiteral("FIO")].toString().trimmed();
    a.Today = r[QStringLiteral("TODAY")].toDate();
    // A Null type leaves the role 0, which does not administer users.
    if (!r[QStringLiteral("USER_TYPE")].isNull())
        a.Role = r[QStringLiteral("USER_TYPE")].toInt64();
    for (const fb::Row& app : tr.queryRows(QStringLiteral("SELECT LEVEL_ID, ROOT_OBJ_ID, READ_ONLY "
                                                          "FROM USERADM_APP_GET(:USER_ID) WHERE IS_CHECKED = 1"),
                                           {{QStringLiteral("USER_ID"), fb::Value(a.UserId)}})) {
        // The columns are read by position, so their order in the SELECT above must stay LEVEL_ID,
        // ROOT_OBJ_ID, READ_ONLY.
        const qint64 level = app[0].toInt64();
        a.Applications << level;
        // A level without a root gets no entry in Roots, and its task then keeps the ROOT_ID of
        // the ini.
        if (!app[1].isNull())
            a.Roots.insert(level, app[1].toInt64());
        if (!app[2].isNull() && app[2].toInt64() != 0)
            a.ReadOnly << level;
    }
    guard.commit();
    return a;
}

// Only the digest goes to the database. It is made by the same function PasswordMatches uses, so
// the two must change together.
void TAccountStore::SetPassword(qint64 userId, const QString& password)
{
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    tr.execute(QStringLiteral("EXECUTE PROCEDURE USERADM_PASSWORD_SET(:USER_ID, :PWD)"),
               {{QStringLiteral("USER_ID"), fb::Value(userId)}, {QStringLiteral("PWD"), velmor::GetMD5Hex(password)}});
    guard.commit();
}

// True only when all the names are found: a partly installed set counts as absent. Firebird stores
// unquoted names in upper case, so the names must be given that way.
bool TAccountStore::hasProcedures(const QStringList& names)
{
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    qint64 found = 0;
    for (const QString& name : names)
        found += tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"),
                               fb::Params::positional({name}))
                     .toInt64();
    guard.commit();
    return found == names.size();
}

bool TAccountStore::KeepsConnectionLog()
{
    return hasProcedures({QStringLiteral("USERADM_LOG_START"), QStringLiteral("USERADM_LOG_END")});
}

bool TAccountStore::keepsFailures()
{
    return hasProcedures({QStringLiteral("USERADM_LOGIN_FAILURES"), QStringLiteral("USERADM_LOGIN_FAILED"),
                          QStringLiteral("USERADM_LOGIN_SUCCEEDED")});
}

namespace {

// The count of a database that keeps none, for this program's run.
struct TFailuresHere
{
    int Count = 0;
    // Not valid until the first failure starts it; Failures then reports 0 seconds.
    QElapsedTimer Since;
};

// A static table rather than a member, because stores are made for a single use and the counts
// must outlive them.
QHash<QString, TFailuresHere>& failuresHere()
{
    static QHash<QString, TFailuresHere> failures;
    return failures;
}

// The login as its failures are counted: a longer one than any account's
// counts with the account it would be cut to.
QString failureKey(const QString& login)
{
    // Upper case makes "ivanov" and "Ivanov" share one count.
    return login.trimmed().left(kLoginLength).toUpper();
}

// Cuts the login as failureKey does but leaves its letter case as typed. Find refuses an overlong
// login, yet its failures are still counted.
fb::Params loginParam(const QString& login)
{
    return {{QStringLiteral("LOGIN"), login.trimmed().left(kLoginLength)}};
}

} // namespace

TLoginFailures TAccountStore::Failures(const QString& login)
{
    if (!keepsFailures()) {
        // Reading with value() adds no entry for a login that has not failed.
        const TFailuresHere here = failuresHere().value(failureKey(login));
        // Whole seconds are rounded down, so 999 ms still count as 0 and the wait is not cut
        // short.
        return {here.Count, here.Since.isValid() ? here.Since.elapsed() / 1000 : 0};
    }
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    const fb::Row row = tr.queryRow(
        QStringLiteral("SELECT FAILURES, SECONDS_SINCE FROM USERADM_LOGIN_FAILURES(:LOGIN)"), loginParam(login));
    guard.commit();
    return {row[0].isNull() ? 0 : int(row[0].toInt64()), row[1].isNull() ? 0 : row[1].toInt64()};
}

int TAccountStore::Failed(const QString& login)
{
    if (!keepsFailures()) {
        // The first failure of a login creates its entry with a count of 0.
        TFailuresHere& here = failuresHere()[failureKey(login)];
        ++here.Count;
        // Restarted at each failure, so the wait runs from the latest one.
        here.Since.start();
        return here.Count;
    }
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    // This SELECT also records the failure, so it needs the commit below as much as an update
    // would.
    const int count =
        int(tr.queryValue(QStringLiteral("SELECT FAILURES FROM USERADM_LOGIN_FAILED(:LOGIN)"), loginParam(login))
                .toInt64());
    guard.commit();
    return count;
}

void TAccountStore::Succeeded(const QString& login)
{
    if (!keepsFailures()) {
        failuresHere().remove(failureKey(login));
        return;
    }
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    tr.execute(QStringLiteral("EXECUTE PROCEDURE USERADM_LOGIN_SUCCEEDED(:LOGIN)"), loginParam(login));
    guard.commit();
}

qint64 TAccountStore::LogStart(qint64 userId, const QString& computer, const QString& tasks)
{
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    // The computer's name is cut to 100 characters and the task captions to 1000 before they are
    // bound. The LOG_ID returned is what LogEnd needs to close the row.
    const qint64 id = tr.queryValue(QStringLiteral("SELECT LOG_ID FROM USERADM_LOG_START(:USER_ID, :PC_NAME, "
                                                   ":TASK_CAPTION)"),
                                    {{QStringLiteral("USER_ID"), fb::Value(userId)},
                                     {QStringLiteral("PC_NAME"), computer.left(100)},
                                     {QStringLiteral("TASK_CAPTION"), tasks.left(1000)}})
                          .toInt64();
    guard.commit();
    return id;
}

void TAccountStore::LogEnd(qint64 logId)
{
    fb::Transaction tr(m_db);
    fb::TransactionGuard guard(tr);
    tr.execute(QStringLiteral("EXECUTE PROCEDURE USERADM_LOG_END(:LOG_ID)"),
               {{QStringLiteral("LOG_ID"), fb::Value(logId)}});
    guard.commit();
}

TLoginTry TryLogin(TAccountStore& store, const QString& login, const QString& password)
{
    TLoginTry t;
    // Read before anything else: a try made during the wait is not counted and so does not
    // lengthen it.
    t.Wait = store.Failures(login).WaitLeft();
    if (t.Wait > 0) {
        t.Verdict = TLoginVerdict::Waiting;
        return t;
    }
    // Account is filled even when the password turns out wrong, so callers must go by Verdict and
    // not by its presence.
    t.Account = store.Find(login);
    t.Verdict = CheckLogin(t.Account, password);
    // Failed returns the count with this try in it: the third wrong try in a row gives 3, hence a
    // wait of 1 second.
    if (t.Verdict == TLoginVerdict::WrongLoginOrPassword)
        t.Wait = LoginDelaySeconds(store.Failed(login));
    else if (t.Verdict == TLoginVerdict::Ok)
        store.Succeeded(login);
    return t;
}

} // namespace halvexhost
