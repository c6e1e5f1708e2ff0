#pragma once

// The check of an educational institution's data before a full export:
// the server's rows (ERR, OPR, VAL, VAL2) become readable lines, shown in
// the log window; an error row stops the export, warnings only inform.

#include <QString>

namespace velmor {

class TChildDM;

// The line of one check row: "Ошибка: " (ERR 1) or "Предупреждение: ", then
// the message of the OPR with its values. An OPR without a message shows
// "проверка " and the OPR, then " - " and VAL and ", " and VAL2 where present.
QString ExportCheckLine(int err, int opr, const QString& val, const QString& val2);

// At database level 1: runs GIA_CLASS_GRADUATING_SET for its effect, reads
// GIA_OU_EXPORT_CHECK on the main connection and transaction and shows the
// lines (when there are any) in the log window "Экспорт данных". True unless
// an error row was met; at any other level true at once, without a statement.
// Errors pass on; the main transaction is not left running.
bool CheckExportData(TChildDM& dm);

} // namespace velmor
