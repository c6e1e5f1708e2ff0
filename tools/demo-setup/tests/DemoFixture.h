#pragma once

// The demo set-up program run as ./run runs it, and rows read from the
// database it makes.

#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

namespace demotest {

// Runs the set-up program into the folder with the scripts of SqlDir; the
// exit code (-1 when it crashed or hung), with its error output.
int RunSetup(const QString& Folder, const QString& SqlDir, QString* Errors = nullptr);

// Rows of a query on the database, each as its columns joined by '|',
// rich texts unpacked.
QStringList Rows(const QString& Database, const QString& Sql);

// The row count of every table of the database.
QMap<QString, int> TableCounts(const QString& Database);

} // namespace demotest

// Rows print as text when a comparison fails.
void PrintTo(const QString& Text, std::ostream* Out);
void PrintTo(const QStringList& List, std::ostream* Out);
