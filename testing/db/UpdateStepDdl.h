#pragma once

// Structure changes shared by the testing module's update steps. Firebird 3
// refuses writes to its system tables, in-place changes of a blob's sub_type
// and a NOT NULL column without default on a table with rows; these helpers
// reach the same structure with plain DDL and keep every row.

#include <QList>
#include <QString>

#include <functional>

class TBaseVerUpdate;

namespace jxddl {

// A column a step needs is not there (%1 the table, %2 the column).
inline const QString FieldNotFound = QStringLiteral("Поле \"%1.%2\" не найдено.");

// The key trigger of a table: <Table>_BI (or TriggerName), before insert at
// position 0, filling Key from BASEGEN when it comes empty.
void CreateKeyTrigger(TBaseVerUpdate& Step, const QString& Table, const QString& Key,
                      const QString& TriggerName = {}, bool OrAlter = false);

// Commits the step's work so far and goes on in a new transaction: later
// statements of the step see the columns and tables created before.
void CommitAndContinue(TBaseVerUpdate& Step);

// Runs Work; when it throws, the open work is rolled back, every statement of
// Undo runs (each committed on its own; one that fails is passed over) and the
// exception goes on. For steps that must commit part-way and still leave the
// database as it was when they fail.
void WithUndo(TBaseVerUpdate& Step, const QStringList& Undo, const std::function<void()>& Work);

struct BlobColumn
{
    QString table;
    QString field;
};

// Gives each column the blob sub_type, keeping its rows, its position, its
// segment size and its nullability: a new column of that sub_type is added
// and committed, the content copied as raw bytes, the old column dropped and
// the new one renamed and put back at the old place. Views, triggers and
// procedures that use the old columns are set aside meanwhile and made again
// from their source. Columns that already have the sub_type are left alone.
// Either every column is converted or, on a failure, none is (the added
// columns are dropped again).
void ChangeBlobSubType(TBaseVerUpdate& Step, const QList<BlobColumn>& Columns, int SubType);

// Makes every inactive index of the table that is not unique active.
void MakeIndicesActive(TBaseVerUpdate& Step, const QString& Table);

// Makes a nullable column NOT NULL once no row holds NULL there; True when the
// column is (now) NOT NULL.
bool SetNotNullWhenFilled(TBaseVerUpdate& Step, const QString& Table, const QString& Field);

// Makes a VARCHAR column Length characters long unless it is that long
// already. Firebird refuses the change while a unique key covers the column,
// so such keys are dropped and made again with their names and columns.
void WidenVarchar(TBaseVerUpdate& Step, const QString& Table, const QString& Field, int Length);

// Removes a column's own default and its NOT NULL, each when it has one.
void DropDefault(TBaseVerUpdate& Step, const QString& Table, const QString& Field);
void DropNotNull(TBaseVerUpdate& Step, const QString& Table, const QString& Field);

} // namespace jxddl
