#pragma once

// The fourteen object-model tables a data packet carries: their entry names,
// the server procedures that select their rows for a full export and for an
// object update, their columns in order, the empty template a reader
// describes a dump against, and the statement that writes a row.

#include <QString>
#include <QStringList>

#include <vector>

namespace velmor {

struct TPacketTable
{
    QString Name;            // "VALS"
    QString ExportProcedure; // "EXPORT_VALS"
    QString UpdateProcedure; // "UPDATE_4VALS"; empty for a table no object update carries
    QStringList Columns;     // in the order of the dumps and of the import statement

    QString EntryName() const { return Name + QStringLiteral(".TBL"); }
    // "SELECT FIRST 0 <columns> FROM <table>".
    QString TemplateSql() const;
    // "UPDATE OR INSERT INTO <table>(<columns>) VALUES(<one parameter a column>)":
    // readers bind by position, so the parameters' names play no part.
    QString ImportSql() const;
    bool IsLinks() const { return Name == QLatin1String("LINKS"); }
};

// All fourteen, in the order a full export writes them (VALB last).
const std::vector<TPacketTable>& PacketTables();
// The table whose entry has that name (exactly), or none.
const TPacketTable* FindPacketTable(const QString& entryName);
// The tables of a full export: thirteen, VALB the fourteenth when documents,
// photographs and files go along.
std::vector<const TPacketTable*> FullExportTables(bool withDocuments);
// The eleven tables of an object update.
std::vector<const TPacketTable*> ObjectUpdateTables();

} // namespace velmor
