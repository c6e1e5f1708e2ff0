#pragma once

#include "Prompts.h"

#include <QString>

// The message boxes of the archive routines, in one place so that they can
// follow the program's common dialogs: an error box, a warning, a Yes/No
// question and an information box with OK and Cancel.
namespace ArchiveDialogs {

void error(const QString& text);
void warning(const QString& text);
// True on Yes.
bool sure(const QString& text);
// True on OK, False on Cancel.
bool okCancel(const QString& text);

} // namespace ArchiveDialogs
