#pragma once

#include "ArchiveFormat.h"

#include <QString>

#include <functional>

// The work of packing and unpacking, without any window or message: the
// data manager's routines and the benchmark both run it. Failures raise
// EArchiveError; the output appears under its name only when it is complete,
// so a failure leaves no partial file and an earlier file of that name as it
// was. The input is only read.

// How packing divides its work. Below `parallelFrom` bytes, or with one
// thread, the backup goes through one zlib stream on the calling thread;
// otherwise its blocks are compressed on `threads` workers (0: one per core).
// Both give one zlib stream at the best level.
struct PackTuning
{
    int threads = 0;
    qint64 parallelFrom = 1024 * 1024;
    int blockSize = 128 * 1024;
};

// Writes the header and the backup compressed at the best level.
void WriteBackupArchive(const QString& backupPath, const QString& archivePath, const PackTuning& tuning = {});

// Test hooks of packing: `afterRead` runs after every read of the backup
// with the bytes read so far; the archive's `failingWrite`th write (counted
// from 1 in each pack) fails as a full disk would (0: none).
struct PackTestHooks
{
    std::function<void(qint64)> afterRead;
    int failingWrite = 0;
};
void SetPackTestHooks(const PackTestHooks& hooks);

// Checks the archive's header (EArchiveRefused: "Неверный формат файла.",
// "Версия файла не поддерживается." or a length far beyond what the file
// could pack) and then inflates exactly the length the header gives into the
// backup.
void ReadBackupArchive(const QString& archivePath, const QString& backupPath);
// The same checks alone: the length the backup will have.
qint64 BackupArchiveLength(const QString& archivePath);
