/*
 * Tries to load the Firebird client library and, when that throws, shows an error box naming the
 * library and ends the process.
 */
#include "FBCheck.h"

#include "common/mDialogs.h"

#include "platform/fb/ClientLibrary.h"

#include <QString>

#include <cstdlib>

bool ClientLibraryLoads()
{
    try {
        fb::ClientLibrary::load();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString FBCheckMessage()
{
    return QStringLiteral("Ошибка загрузки системной библиотека %1.")
        .arg(QString::fromLatin1(fb::ClientLibrary::DefaultName));
}

void FBCheck()
{
    if (ClientLibraryLoads())
        return;
    Err(FBCheckMessage());
    // std::exit does not unwind the stack: the callers' local objects are not destroyed.
    std::exit(0);
}
