#pragma once

// The data module's side of a data packet export: the recalculations before
// a full export, the proposed file names, and
// ExportDataPacket, which asks for the target and starts the export thread.

#include <QDate>
#include <QString>
#include <QVariant>

namespace velmor {

class TChildDM;

// At database level 1: runs EXPORT_CONTINGENT_CALC and then
// EXPORT_POST_AS_WORK_FUNC on the main connection, each committed; at any
// other level nothing. True when done; errors pass on, and the main
// transaction is not left running.
bool CalcExportContingent(TChildDM& dm);

// An object update's proposed file: the folder (with a "/" after it when it
// is not empty and has none), the name with the characters a file name must
// not hold blanked (ClearFileName), "(", the date in the short date format
// with "-" as "_", ").upd".
QString ProposedUpdateFileName(const QString& folder, const QString& name, const QDate& date,
                               const QString& shortDateFormat);
// A full export's proposed file name: the cleaned caption of its school,
// "(", the date in the short date format with "." as "-", ").exp".
QString ProposedExportFileName(const QString& caption, const QDate& date, const QString& shortDateFormat);
// The path with ".upd" in place of its file name's extension, or appended
// when the file name has none.
QString WithUpdateExtension(const QString& path);

// Exports a data packet of the object in a worker thread of its own.
// An object update ("down", the object's own rows) goes to the proposed
// update file, or to the file chosen in the save dialog when askFileName is
// set. A full export first runs the recalculations and the export check,
// then asks for the file and the kind in "Экспорт данных"; its thread
// stamps the time of the export once the archive is in place. A cancelled
// dialog or a failed check exports and stamps nothing. The caption titles the export
// dialog; showCompletion lets the thread say "Экспорт данных завершен." at its end.
void ExportDataPacket(TChildDM& dm, const QString& caption, const QVariant& objId, const QVariant& typeId,
                      const QString& name, bool objectUpdate, bool askFileName, const QString& folder,
                      bool showCompletion);

} // namespace velmor
