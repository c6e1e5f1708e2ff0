#pragma once

#include "ArchiveFormat.h"
#include "ArchiveHost.h"

#include <QString>

// Compresses the backup into an archive beside it (extension .ca2), replacing
// a file of that name, under the wait dialog. False after a failure, which has
// been shown; the backup is never changed and a failed run leaves any earlier
// archive as it was.
bool PackBackup(const QString& backupPath, QString& archivePath, ArchiveHost& host);

// Unpacks the archive into the backup beside it (extension .fbk). A file that
// is not an archive of a supported version is refused before anything is
// written; a failed unpack leaves any earlier backup of that name as it was.
// False after a failure, which has been shown.
bool UnpackBackup(const QString& archivePath, ArchiveHost& host);
// The same into a backup of any name.
bool UnpackBackupTo(const QString& archivePath, const QString& backupPath, ArchiveHost& host);
// The checks an archive meets before it is unpacked (a file of an archive's
// size, its header, how tightly it packs), for an archive the user chose,
// before anything of it is copied: a refusal names it as chosen. False after
// a refusal, which has been shown.
bool CheckBackupArchive(const QString& archivePath, ArchiveHost& host);

// True when `needed` bytes exceed the room the current user has left on the
// disk that holds `path`; freeRoom receives that room, -1 when the disk could
// not be queried (which always counts as short).
bool IsDiskShort(const QString& path, qint64 needed, qint64& freeRoom);
bool IsDiskShort(const QString& path, qint64 needed);

// IsDiskShort with the length of `filePath` as the need; with showMessages an
// error box says why the disk is short.
bool CheckDiskShort(const QString& path, const QString& filePath, bool showMessages);
