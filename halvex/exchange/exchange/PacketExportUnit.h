#pragma once

// The data module's steps around a full export of a data packet: the
// recalculations before it and the stamp of the last export.

namespace velmor {

class TChildDM;

// At database level 1: runs EXPORT_CONTINGENT_CALC and then
// EXPORT_POST_AS_WORK_FUNC on the main connection, each committed; at any
// other level nothing. True when done; errors pass on, and the main
// transaction is not left running.
bool CalcExportContingent(TChildDM& dm);

// Stores the time of the last export (INFO_KEY_SET 'LAST_EXPORT_DATE'),
// committed. True when done; errors pass on as above.
bool SetLastExportDate(TChildDM& dm);

} // namespace velmor
