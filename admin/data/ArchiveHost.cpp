/*
 * Passes the default wait calls to two free functions, keeping no state.
 */
#include "ArchiveHost.h"

#include "common/WaitDialog.h"

ArchiveHost::~ArchiveHost() = default;

void ArchiveHost::showWait(const QString& text)
{
    CreateWaitDialog(text);
}

void ArchiveHost::hideWait()
{
    FreeWaitDialog();
}
