#include "Fenwid.h"

#include "cipher/IniCrypt.h"

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/os/Exceptions.h"

namespace fenwid {

namespace {

// Firebird on Windows says "server not running" with 335544792; on Linux a
// network error with a refused connection (335544721, 335544722) is the
// sign. A network error of another kind (an unknown host name: 335544721,
// 335544704, 335544706) has no text of its own: the engine's message says it.
constexpr int ServerUnavailable = 335544792;

} // namespace

QString GetFibErrorText(const std::exception& E)
{
    const auto* error = dynamic_cast<const fb::Error*>(&E);
    if (!error)
        return {};
    for (const int code : error->statusCodes()) {
        if (code == fb::status::LoginFailed)
            return WrongPasswordText;
        if (code == ServerUnavailable
            || (code == fb::status::NetworkError && error->hasStatusCode(fb::status::ConnectRefused)))
            return ServerNotRunningText;
    }
    return {};
}

QString FailureText(const std::exception& E)
{
    // The text goes back to the installer as it is, with no box of ours to
    // fold the engine's words into: they follow the user's sentences.
    const QString details = os::exceptionDetails(E);
    return GetFibErrorText(E) + OriginalMessageText + os::exceptionMessage(E)
           + (details.isEmpty() ? QString() : QStringLiteral("\r\r") + details);
}

QString CheckUserPassword(const QString& User, const QString& Password)
{
    try {
        fb::Services service({LocalServer, User, Password});
        service.attach();
        service.detach();
        return {};
    } catch (const std::exception& e) {
        return FailureText(e);
    }
}

QString TryConnectToDB(const QString& DBName, const QString& User, const QString& Password)
{
    try {
        fb::ConnectParams params;
        params.databaseName = DBName;
        params.user = User;
        params.password = Password;
        fb::Database database(params);
        database.connect();
        database.disconnect();
        return {};
    } catch (const std::exception& e) {
        return FailureText(e);
    }
}

QString Mizzel(const QString& Text)
{
    try {
        return EncryptForIni(Text);
    } catch (const std::exception& e) {
        return os::exceptionMessage(e);
    }
}

} // namespace fenwid
