#pragma once

#include "ArchiveHost.h"

#include <QString>

// Writes the archive as part files .a00, .a01 ... named after the archive in
// `targetFolder`, each filling its disk, and asks for another disk when one is
// full. False when the user cancels at a disk prompt; the run's parts that are
// still in the folder are then removed. Open, create, read and write failures
// raise EArchiveError (the caller shows its text); the part being written when
// a run fails is removed, finished parts stay on their disks.
bool WritePartFiles(const QString& archivePath, const QString& targetFolder, ArchiveHost& host);

// Joins the series that starts with part 0 at `part0Path`, asking for the folder
// of every further part, and unpacks the result into a backup of the data
// folder. True when the backup was made; every failure has been shown, and the
// joined archive never outlives the run.
bool AssembleParts(const QString& part0Path, ArchiveHost& host);

// True when `path` opens and starts with a part header.
bool IsArchivePart(const QString& path);
