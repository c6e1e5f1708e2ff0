#pragma once

#include "platform/os/Exceptions.h"

#include <QList>
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace fb {

// The one exception of the database layer. Engine failures carry the facts
// callers act on: the SQL code, the engine's status codes in the order of the
// status vector, the engine's message and, for an exception raised by the
// database's own code (EXCEPTION in a trigger or procedure), that exception's
// name and text. Misuse of the layer (unknown parameter name, wrong row count,
// unconvertible value) raises the same type with kind() == Usage. It is one
// of the suite's exceptions (os::Exception): what the old database
// components' errors were to the rest of the programs.
class Error : public os::Exception
{
public:
    enum class Kind {
        Other,             // any other engine error
        LostConnection,    // network error, shutdown: the attachment is gone
        UniqueViolation,   // unique or primary key violated (SQL code -803)
        DatabaseException, // EXCEPTION raised by a trigger or procedure (SQL code -836)
        LoginFailure,      // user name or password refused
        Conflict,          // deadlock, update conflict, lock time-out
        Usage,             // misuse of this layer, detected on the client side
        LibraryMissing,    // the client library could not be loaded
    };

    Error(Kind kind, const QString& message);
    Error(Kind kind, const QString& message, int sqlCode, QList<int> statusCodes,
          QString exceptionName = {}, QString exceptionMessage = {}, QString sql = {});

    Kind kind() const { return m_kind; }
    // message(): the engine's lines joined by "\n", or the layer's own text.
    int sqlCode() const { return m_sqlCode; }
    // Error codes of the status vector, in order (the engine's "GDS codes").
    const QList<int>& statusCodes() const { return m_statusCodes; }
    bool hasStatusCode(int code) const { return m_statusCodes.contains(code); }
    // Name and own text of a database exception; empty for other errors.
    const QString& exceptionName() const { return m_exceptionName; }
    const QString& exceptionMessage() const { return m_exceptionMessage; }
    // The statement that failed, when there was one.
    const QString& sql() const { return m_sql; }

    bool isLostConnection() const { return m_kind == Kind::LostConnection; }
    bool isUniqueViolation() const { return m_kind == Kind::UniqueViolation; }
    bool isDatabaseException() const { return m_kind == Kind::DatabaseException; }
    bool isLoginFailure() const { return m_kind == Kind::LoginFailure; }
    bool isConflict() const { return m_kind == Kind::Conflict; }

    // The user's text of this error (fb::userText): message() stays the
    // engine's whole text, for logs and for callers that read it.
    QString userMessage() const override;

    // Status codes of the last engine error raised in the calling thread (empty
    // before any). Connect dialogs read it after the error has been caught.
    static QList<int> lastStatusCodes();

    // The classification of a list of status codes. A statement that waited
    // out its transaction's lock time-out and then met a unique or foreign
    // key violation met another transaction's uncommitted key, not a stored
    // one (the engine reports the violation, with nothing to tell it from
    // one of a stored key, when its wait for the key's holder times out):
    // that is a conflict, worth trying again once the holder ends. The
    // statement's own time tells the wait, for a time-out of two seconds or
    // more.
    static Kind classify(const QList<int>& statusCodes, bool waitedOutLockTimeout = false);

private:
    Kind m_kind;
    int m_sqlCode = 0;
    QList<int> m_statusCodes;
    QString m_exceptionName;
    QString m_exceptionMessage;
    QString m_sql;
};

// The client library could not be loaded (kind() == LibraryMissing); the
// message names the library and the loader's reason.
class LibraryError : public Error
{
public:
    using Error::Error;
};

// Text in the connection's character set (WIN1251). A character the code
// page has no byte for is refused with a Usage error that names it: turned
// into '?' it would be lost without a word.
QByteArray encodeText(QStringView text);

// Status codes the suite's dialogs test for.
namespace status {
constexpr int LoginFailed = 335544472;       // user name or password not accepted
constexpr int NetworkError = 335544721;      // server unreachable
constexpr int HostUnknown = 335544706;
constexpr int ConnectRefused = 335544722;
constexpr int FileNotFound = 335544734;      // I/O error while opening the file
constexpr int IoError = 335544344;
constexpr int BadDbFormat = 335544736;
constexpr int NoWritePermission = 335544352;
constexpr int UniqueKeyViolation = 335544665;
constexpr int NoDuplicates = 335544349;
constexpr int ForeignKey = 335544466;
constexpr int UserException = 335544517;
constexpr int DsqlError = 335544569;
} // namespace status

} // namespace fb
