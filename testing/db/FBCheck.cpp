#include "FBCheck.h"

#include "mDialogs.h"

#include <ClientLibrary.h>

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

void FBCheck()
{
    if (ClientLibraryLoads())
        return;
    Err(QString::fromUtf16(FBCheckMessage));
    std::exit(0);
}
