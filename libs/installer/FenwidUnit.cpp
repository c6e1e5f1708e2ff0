// Fenwid: the installer's functions. Strings in and out are Windows-1251;
// an empty result means success. Each export keeps its last result, so the
// returned pointer stays valid until the next call of the same export.

#include "Fenwid.h"

#include "platform/os/Cp1251.h"
#include "platform/os/SiteSecrets.h"

#include <QByteArray>

#define FENWID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QByteArray g_checkUserPasswordResult;
QByteArray g_tryConnectToDBResult;
QByteArray g_mizzelResult;

QString text(const char* s)
{
    return os::fromCp1251(QByteArrayView(s));
}

QString userOrDefault(const char* user)
{
    return user ? text(user) : QStringLiteral("SYSDBA");
}

QString passwordOrDefault(const char* password)
{
    return password ? text(password) : os::SiteSecrets::sysdbaPassword();
}

// Nothing may leave an export as an exception: the caller is no C++ program.
template <class F>
const char* keep(QByteArray& store, F&& work)
{
    QString result;
    try {
        result = work();
    } catch (const std::exception& e) {
        result = fenwid::FailureText(e);
    } catch (...) {
        result = fenwid::OriginalMessageText + QStringLiteral("Неизвестная ошибка.");
    }
    store = os::toCp1251(result);
    return store.constData();
}

} // namespace

FENWID_EXPORT const char* CheckUserPassword(const char* User, const char* Password)
{
    return keep(g_checkUserPasswordResult, [&] {
        return fenwid::CheckUserPassword(userOrDefault(User), passwordOrDefault(Password));
    });
}

FENWID_EXPORT const char* TryConnectToDB(const char* DBName, const char* User, const char* Password)
{
    return keep(g_tryConnectToDBResult, [&] {
        return fenwid::TryConnectToDB(DBName ? text(DBName) : QString(), userOrDefault(User),
                                      passwordOrDefault(Password));
    });
}

FENWID_EXPORT const char* Mizzel(const char* Text)
{
    return keep(g_mizzelResult, [&] { return fenwid::Mizzel(Text ? text(Text) : QString()); });
}
