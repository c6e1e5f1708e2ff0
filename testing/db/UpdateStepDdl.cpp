/*
 * Changes table structure for the update steps by reading the current state from Firebird's system
 * tables and then issuing DDL through the step. columnInfo is the common start: it fails on a
 * missing column and lets a helper skip work that is already done. Most helpers stay inside the
 * step's open transaction; ChangeBlobSubType commits part-way and therefore relies on
 * CommitAndContinue and WithUndo. Table and field names are put into the SQL text unquoted, so
 * they must be plain identifiers from the program itself.
 */
#include "UpdateStepDdl.h"

#include "BaseVerUpdate.h"
#include "DependentObjects.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

#include <algorithm>

namespace jxddl {

namespace {

// The order of the selected values is the order in which columnInfo reads them. Type data comes
// from RDB$FIELDS, but the null flag and the default from RDB$RELATION_FIELDS, so a NOT NULL or
// default inherited from a domain is not seen here.
const QString ColumnSql = QStringLiteral(
    "SELECT RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$SEGMENT_LENGTH, "
    "F.RDB$CHARACTER_LENGTH, COALESCE(RF.RDB$NULL_FLAG, 0), "
    "CASE WHEN RF.RDB$DEFAULT_SOURCE IS NULL THEN 0 ELSE 1 END "
    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND RF.RDB$FIELD_NAME = :FIELD_NAME");

// Filled by position in columnInfo, so the members must keep the order of the values in ColumnSql.
struct ColumnInfo
{
    int position = 0;
    int type = 0;
    int subType = 0;
    int segment = 0;
    int charLength = 0;
    bool notNull = false;
    bool hasDefault = false;
};

// Firebird stores unquoted names in upper case, so the lookup has to use them that way.
fb::Params columnParams(const QString& table, const QString& field)
{
    return {{QStringLiteral("TABLE_NAME"), table.toUpper()}, {QStringLiteral("FIELD_NAME"), field.toUpper()}};
}

ColumnInfo columnInfo(TBaseVerUpdate& step, const QString& table, const QString& field)
{
    const auto row = step.Transaction()->queryOptionalRow(ColumnSql, columnParams(table, field));
    if (!row)
        throw os::Exception(FieldNotFound.arg(table, field));
    const fb::Row& r = *row;
    return {r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toInt(), r[5].toInt() == 1,
            r[6].toInt() == 1};
}

// The column's place counted from 1, as ALTER COLUMN ... POSITION takes it.
int ordinalOf(TBaseVerUpdate& step, const QString& table, int position)
{
    // Counting the lower positions also works when the stored ones have gaps: with 0, 1 and 3 the
    // last column gets 2 + 1 = 3, not 4.
    return step.QueryInt(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                        "WHERE RDB$RELATION_NAME = :TABLE_NAME AND RDB$FIELD_POSITION < :POS"),
                         {{QStringLiteral("TABLE_NAME"), table.toUpper()}, {QStringLiteral("POS"), position}})
        + 1;
}

QString tempName(const QString& field)
{
    return field.toUpper() + QStringLiteral("$NEW");
}

// Needs a transaction that is not running, since it starts and ends one itself. After a failure
// the rollback leaves it ready for the next statement.
void runQuietly(fb::Transaction& tr, const QString& sql)
{
    try {
        tr.start();
        fb::Query query(tr, sql, fb::ParamParsing::Off);
        query.execute();
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
    }
}

} // namespace

// For table TESTS and key TID this creates TESTS_BI. The generator is drawn only when the key
// comes in as NULL, so rows inserted with their own key keep it. Without OrAlter, Firebird refuses
// a trigger name that is already taken.
void CreateKeyTrigger(TBaseVerUpdate& Step, const QString& Table, const QString& Key, const QString& TriggerName,
                      bool OrAlter)
{
    const QString name = TriggerName.isEmpty() ? Table + QStringLiteral("_BI") : TriggerName;
    Step.ExecSQL(QStringLiteral("CREATE %1TRIGGER %2 FOR %3\n"
                                "ACTIVE BEFORE INSERT POSITION 0\n"
                                "AS\n"
                                "BEGIN\n"
                                "  IF (NEW.%4 IS NULL) THEN\n"
                                "    NEW.%4 = GEN_ID(BASEGEN, 1);\n"
                                "END")
                     .arg(OrAlter ? QStringLiteral("OR ALTER ") : QString(), name, Table, Key));
}

// Whatever was committed here can no longer be rolled back by the step; a caller that may fail
// later needs WithUndo.
void CommitAndContinue(TBaseVerUpdate& Step)
{
    Step.Transaction()->commit();
    Step.Transaction()->start();
}

void WithUndo(TBaseVerUpdate& Step, const QStringList& Undo, const std::function<void()>& Work)
{
    try {
        Work();
    } catch (...) {
        fb::Transaction& tr = *Step.Transaction();
        // The failed work must be ended first, because runQuietly starts the same transaction anew
        // for each undo statement.
        tr.rollbackQuietly();
        for (const QString& sql : Undo)
            runQuietly(tr, sql);
        // The caller gets back a running transaction, as it had before, together with the original
        // exception.
        tr.start();
        throw;
    }
}

void ChangeBlobSubType(TBaseVerUpdate& Step, const QList<BlobColumn>& Columns, int SubType)
{
    // Everything needed to rebuild a column, read before the first change, because the old column
    // and its place are gone by the time they are needed.
    struct Planned
    {
        BlobColumn column;
        QString temp;
        ColumnInfo info;
        int ordinal = 0;
    };
    QList<Planned> plan;
    bool leftovers = false;
    for (const BlobColumn& column : Columns) {
        const ColumnInfo info = columnInfo(Step, column.table, column.field);
        // Skipping finished columns makes a second run harmless; if nothing is left, the function
        // returns without a commit.
        if (info.subType == SubType)
            continue;
        Planned p{column, tempName(column.field), info, ordinalOf(Step, column.table, info.position)};
        // A run that broke off between its two commits leaves its new column behind.
        if (Step.FieldExists(column.table, p.temp)) {
            Step.ExecSQL(QStringLiteral("ALTER TABLE %1 DROP %2").arg(column.table, p.temp));
            leftovers = true;
        }
        plan.append(p);
    }
    if (plan.isEmpty())
        return;
    // The leftover columns have to be gone for good before the same names are added again.
    if (leftovers)
        CommitAndContinue(Step);

    QStringList undo;
    for (const Planned& p : plan) {
        // A segment size of 80 gives " SEGMENT SIZE 80"; 0 leaves the clause out.
        const QString segment = p.info.segment > 0 ? QStringLiteral(" SEGMENT SIZE %1").arg(p.info.segment) : QString();
        Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD %2 BLOB SUB_TYPE %3%4")
                         .arg(p.column.table, p.temp, QString::number(SubType), segment));
        // One drop per added column, for use once the additions are committed and a rollback can
        // no longer remove them.
        undo.append(QStringLiteral("ALTER TABLE %1 DROP %2").arg(p.column.table, p.temp));
    }
    // The copy below must see the new columns.
    CommitAndContinue(Step);

    WithUndo(Step, undo, [&] {
        QStringList tables;
        QList<TableColumn> swapped;
        for (const Planned& p : plan) {
            if (!tables.contains(p.column.table))
                tables.append(p.column.table);
            swapped.append({p.column.table, p.column.field});
        }
        // Returns copies, so the sorting further down does not disturb the plan.
        auto columnsOf = [&](const QString& table) {
            QList<Planned> own;
            std::copy_if(plan.cbegin(), plan.cend(), std::back_inserter(own),
                         [&](const Planned& p) { return p.column.table == table; });
            return own;
        };
        // One UPDATE per table fills its new columns together, so each row is rewritten once
        // however many columns change.
        for (const QString& table : tables) {
            QStringList sets;
            // Raw bytes: the engine has no filter from text to the compressed sub_type.
            for (const Planned& p : columnsOf(table))
                sets.append(QStringLiteral("%1 = CAST(%2 AS BLOB SUB_TYPE 0)").arg(p.temp, p.column.field));
            Step.ExecSQL(QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", "))));
        }
        // Objects that use the old columns would keep them from being dropped.
        const DependentObjects dependents = DependentObjects::save(*Step.Transaction(), swapped, SubType);
        dependents.setAside(*Step.Transaction());
        for (const QString& table : tables) {
            QList<Planned> own = columnsOf(table);
            for (const Planned& p : own) {
                // The drop frees the name that the rename then takes.
                Step.ExecSQL(QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, p.column.field));
                Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3").arg(table, p.temp, p.column.field));
            }
            // Back to the old places, front first, so each lands where it was.
            std::sort(own.begin(), own.end(), [](const Planned& a, const Planned& b) { return a.ordinal < b.ordinal; });
            // Say columns 2 and 5 of six are converted; the table is then 1, 3, 4, 6, new 2, new
            // 5. Moving new 2 to place 2 and then new 5 to place 5 gives the old order. The other
            // way round, inserting new 2 would push new 5 to place 6.
            for (const Planned& p : own) {
                Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 POSITION %3")
                                 .arg(table, p.column.field, QString::number(p.ordinal)));
                // The new column was added as nullable because existing rows had no value in it
                // yet; by now the copy has filled it.
                if (p.info.notNull)
                    Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET NOT NULL").arg(table, p.column.field));
            }
        }
        dependents.restore(*Step.Transaction());
        // Committed here, not with the step's version, so that a refusal at
        // commit still finds the undo above.
        CommitAndContinue(Step);
    });
}

// Unique indices are skipped, whether or not a constraint owns them; an unset unique flag counts
// as not unique. The names are all read before the first ALTER changes the table being queried.
void MakeIndicesActive(TBaseVerUpdate& Step, const QString& Table)
{
    const QList<fb::Row> rows = Step.Transaction()->queryRows(
        QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$RELATION_NAME = :TABLE_NAME "
                       "AND ((RDB$UNIQUE_FLAG IS NULL) OR (RDB$UNIQUE_FLAG <> 1)) AND RDB$INDEX_INACTIVE = 1"),
        {{QStringLiteral("TABLE_NAME"), Table.toUpper()}});
    for (const fb::Row& row : rows)
        Step.ExecSQL(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(QuotedName(row[0].toString())));
}

// A column that is NOT NULL already returns early without counting rows. If any NULL is found, the
// column stays as it is and the result is False, so the caller can fill the rows and try again.
bool SetNotNullWhenFilled(TBaseVerUpdate& Step, const QString& Table, const QString& Field)
{
    if (columnInfo(Step, Table, Field).notNull)
        return true;
    if (Step.QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(Table, Field)) > 0)
        return false;
    Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET NOT NULL").arg(Table, Field));
    return true;
}

void WidenVarchar(TBaseVerUpdate& Step, const QString& Table, const QString& Field, int Length)
{
    // Lengths are compared in characters, not bytes, and a longer column is never shortened.
    if (columnInfo(Step, Table, Field).charLength >= Length)
        return;
    // What is needed to make a key again; it is collected in full before any drop, since dropping
    // a constraint removes its system rows too.
    struct Key
    {
        QString name;
        QString type;
        QString index;
        QStringList fields;
    };
    QList<Key> keys;
    fb::Transaction& tr = *Step.Transaction();
    const QList<fb::Row> rows = tr.queryRows(
        QStringLiteral("SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME "
                       "FROM RDB$RELATION_CONSTRAINTS RC "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                       "WHERE RC.RDB$RELATION_NAME = :TABLE_NAME AND S.RDB$FIELD_NAME = :FIELD_NAME "
                       "AND RC.RDB$CONSTRAINT_TYPE IN ('UNIQUE', 'PRIMARY KEY')"),
        columnParams(Table, Field));
    for (const fb::Row& row : rows) {
        Key key{row[0].toString().trimmed(), row[1].toString().trimmed(), row[2].toString().trimmed(), {}};
        // The fields are read in index order, so a key over (A, B) does not come back as (B, A).
        for (const fb::Row& segment :
             tr.queryRows(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :NAME "
                                         "ORDER BY RDB$FIELD_POSITION"),
                          {{QStringLiteral("NAME"), key.index}}))
            key.fields.append(QuotedName(segment[0].toString()));
        keys.append(key);
    }
    for (const Key& key : keys)
        Step.ExecSQL(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(Table, QuotedName(key.name)));
    Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)").arg(Table, Field).arg(Length));
    for (const Key& key : keys) {
        // An index with a name of its own is named again: key UQ_NAME on index IX_NAME gets USING
        // INDEX IX_NAME. An index named like its key needs no clause, and names starting with RDB$
        // are left for Firebird to assign.
        const QString usingIndex = key.index != key.name && !key.index.startsWith(QStringLiteral("RDB$"))
                                       ? QStringLiteral(" USING INDEX %1").arg(QuotedName(key.index))
                                       : QString();
        Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4)%5")
                         .arg(Table, QuotedName(key.name), key.type, key.fields.join(QStringLiteral(", ")), usingIndex));
    }
}

// Looks at the column's own default only; without one, no DDL is run. A missing column raises
// FieldNotFound.
void DropDefault(TBaseVerUpdate& Step, const QString& Table, const QString& Field)
{
    if (columnInfo(Step, Table, Field).hasDefault)
        Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT").arg(Table, Field));
}

// The counterpart of SetNotNullWhenFilled; it needs no look at the rows, since allowing NULL
// cannot conflict with stored data.
void DropNotNull(TBaseVerUpdate& Step, const QString& Table, const QString& Field)
{
    if (columnInfo(Step, Table, Field).notNull)
        Step.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP NOT NULL").arg(Table, Field));
}

} // namespace jxddl
