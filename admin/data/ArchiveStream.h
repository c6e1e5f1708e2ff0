#pragma once

#include "ArchiveFormat.h"

#include <QString>

// The work of packing and unpacking, without any window or message: the
// data manager's routines and the benchmark both run it. Failures raise
// EArchiveError; the output appears under its name only when it is complete,
// so a failure leaves no partial file and an earlier file of that name as it
// was. The input is only read.

// Writes the header and the backup compressed at the best level.
void WriteBackupArchive(const QString& backupPath, const QString& archivePath);

// Checks the archive's header (EArchiveRefused: "Неверный формат файла." or
// "Версия файла не поддерживается.") and then inflates exactly the length the
// header gives into the backup.
void ReadBackupArchive(const QString& archivePath, const QString& backupPath);
