#pragma once

// The accounts the user administration keeps in the school database, as the
// host's login reads and changes them: found by login (or by the ini's
// USER_ID, to fill the login in), the typed password checked against the
// stored MD5 digest, the blocked flag, the password's expiry and the
// must-change flag, its role and, per application, the object its work
// starts from and the read-only mark; the new password of its own user; the
// connection log; the failed tries of each login in a row.

#include "halvex/base/VelmorUtils.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace fb {
class Database;
} // namespace fb

namespace halvexhost {

struct THostAccount
{
    qint64 UserId = 0;
    QVariant EmployeeId; // the employee object of a staff account, Null for a non-staff one
    QString Login;
    QString Digest; // as stored: 32 hexadecimal digits
    bool Blocked = false;
    bool MustChange = false;
    QDate Expires; // the last day of the password; none when it does not expire
    QString Fio;   // the employee's full name, or the non-staff account's names
    qint64 Role = 0; // USER_TYPE
    QList<qint64> Applications; // the LEVEL_IDs the account may start
    QHash<qint64, qint64> Roots; // LEVEL_ID -> the object the account's work there starts from
    QList<qint64> ReadOnly;     // the LEVEL_IDs the account may only view
    QDate Today; // the database server's date when the account was read
};

// The longest login an account can have: a longer one is no account's.
constexpr int kLoginLength = 100;

// The role of the system's administrator (the account the user
// administration itself never lets be edited or deleted): the one role that
// administers users.
inline constexpr qint64 UserAdministratorRole = 1;

// Whether the account may open the user administration's windows: other
// accounts, the non-staff users, the users' information, the class-journal
// rights.
bool AdministersUsers(const THostAccount& account);

// What the host says when an account without that role asks for one of
// those windows.
QString UserAdministrationRefusal(const THostAccount& account, const QString& window);

// Whether the typed password is the account's (its digest as the user
// administration writes it).
bool PasswordMatches(const THostAccount& account, const QString& password);

enum class TLoginVerdict { Ok, WrongLoginOrPassword, Blocked, Expired, MustChange, Waiting };

// No account or another password: WrongLoginOrPassword, whatever else the
// account is; only its own password learns that it is blocked, that its
// password expired (the day after Expires, by the server's date) or must be
// changed.
TLoginVerdict CheckLogin(const std::optional<THostAccount>& account, const QString& password);

// What the login window says of a refusal (none for Ok and MustChange).
QString LoginRefusalText(TLoginVerdict verdict, const THostAccount* account);

// The seconds before the next try after that many failed ones in a row: none
// for the first three, then 1, 2, 4, ... up to half a minute.
int LoginDelaySeconds(int failures);

// A login's failed tries in a row, and the seconds since the last one.
struct TLoginFailures
{
    int Count = 0;
    qint64 SecondsSince = 0;

    // The seconds of the wait still to run before the login may try again.
    int WaitLeft() const;
};

// "Белова Ольга Николаевна" -> "О. Н. Белова": the name of reports.
QString ShortFio(const QString& fio);

// CurrentUser of the account: USER_ID, USER_FIO (packets' creator) and
// FUSER_FIO (reports' user).
void FillCurrentUser(const THostAccount& account, velmor::TAssociativeArray& user);

// The procedures of the school database behind the accounts, each call in a
// transaction of its own on the connection given.
class TAccountStore
{
public:
    explicit TAccountStore(fb::Database& db) : m_db(db) {}

    // The live account of the login (letter case aside) with its
    // applications; none when there is no such account.
    std::optional<THostAccount> Find(const QString& login);
    // The login of the account with that USER_ID; empty when there is none.
    QString LoginOf(const QVariant& userId);
    // Stores the digest of the account's new password; the account need not
    // change it any more.
    void SetPassword(qint64 userId, const QString& password);

    // The login's failed tries in a row (of any program on this database),
    // one more of them (the count now), and its going in, which starts the
    // count again. Where the database keeps no such count, this program
    // keeps it while it runs.
    TLoginFailures Failures(const QString& login);
    int Failed(const QString& login);
    void Succeeded(const QString& login);

    // Whether the database keeps a connection log the host writes.
    bool KeepsConnectionLog();
    // The log's row of a connection that starts now, and its end.
    qint64 LogStart(qint64 userId, const QString& computer, const QString& tasks);
    void LogEnd(qint64 logId);

private:
    std::optional<THostAccount> find(const QVariant& login, const QVariant& userId);
    bool hasProcedures(const QStringList& names);
    bool keepsFailures();

    fb::Database& m_db;
};

// One try of a login and password, the same at the login and at the lock:
// while the login's wait runs it is refused unseen (Waiting); a wrong login
// or password counts one more failure; only Ok starts the count again (a
// blocked, expired or must-change account keeps it until it goes in). Wait
// holds the seconds before the next try.
struct TLoginTry
{
    TLoginVerdict Verdict = TLoginVerdict::WrongLoginOrPassword;
    std::optional<THostAccount> Account;
    int Wait = 0;
};
TLoginTry TryLogin(TAccountStore& store, const QString& login, const QString& password);

} // namespace halvexhost
