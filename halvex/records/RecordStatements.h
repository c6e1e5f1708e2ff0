#pragma once

// The writing statements of the timetable windows: one statement at a time
// on the data module's base transaction.

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace velmor {

class TChildDM;

// Runs the statement with its parameters bound by name, the pending work
// committed first; committed, or rolled back and raised on failure. A
// selectable procedure does its work as its rows are fetched: they are
// fetched and left unused.
void RunWriteStatement(TChildDM& dm, const QString& sql, const QList<std::pair<QString, QVariant>>& params);

} // namespace velmor
