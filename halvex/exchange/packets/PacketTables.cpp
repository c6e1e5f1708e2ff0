/*
 * Builds one fixed list of table descriptions and derives everything else from it: the template
 * query, the import statement, and the selections for full exports and object updates. The column
 * order given here is shared by the select and the insert, so a value keeps its position from dump
 * to parameter. The selections hand out pointers into the list and keep its order.
 */
#include "PacketTables.h"

namespace velmor {

namespace {

// The five leading columns shared by the value tables built from it, then the one that holds the
// value. Callers append further columns after it, so the order here fixes the positions in those
// dumps.
QStringList valueColumns(const QString& last)
{
    return {QStringLiteral("PARAM_ID"), QStringLiteral("OBJ_ID"), QStringLiteral("USER_ID"),
            QStringLiteral("IS_REPL"), QStringLiteral("IS_DEL"), last};
}

// Derives both procedure names from the table name: VALS gives EXPORT_VALS and UPDATE_4VALS. An
// empty update procedure is the mark that ObjectUpdateTables() filters on.
TPacketTable table(const QString& name, bool inUpdates, QStringList columns)
{
    return {name, QStringLiteral("EXPORT_") + name,
            inUpdates ? QStringLiteral("UPDATE_4") + name : QString(), std::move(columns)};
}

std::vector<TPacketTable> makeTables()
{
    const QString val = QStringLiteral("VAL");
    // Six columns from the helper and nine more make fifteen, which must equal the number of
    // parameters written out by hand in ImportSql().
    QStringList address = valueColumns(QStringLiteral("REGION"));
    address << QStringLiteral("DISTRICT") << QStringLiteral("TOWN") << QStringLiteral("SETTLEMENT")
            << QStringLiteral("STREET") << QStringLiteral("HOUSE") << QStringLiteral("LITER")
            << QStringLiteral("CORP") << QStringLiteral("FLAT") << QStringLiteral("POST_INDEX");
    QStringList documents = valueColumns(val);
    documents << QStringLiteral("BLOB_ID");
    return {
        table(QStringLiteral("LISTVALS"), true,
              {QStringLiteral("LISTVAL_ID"), QStringLiteral("LIST_ID"), QStringLiteral("LANG_CODE"),
               QStringLiteral("PARENT_ID"), QStringLiteral("VAL"), QStringLiteral("VAL_LONG"),
               QStringLiteral("TAG"), QStringLiteral("SORT_ORDER"), QStringLiteral("COST"),
               QStringLiteral("IS_REPL"), QStringLiteral("IS_DEL")}),
        table(QStringLiteral("OBJECTS"), false,
              {QStringLiteral("OBJ_ID"), QStringLiteral("TYPE_ID"), QStringLiteral("IS_REPL")}),
        table(QStringLiteral("LINKS"), false,
              {QStringLiteral("LINK_ID"), QStringLiteral("PARENT_ID"), QStringLiteral("OBJ_ID"),
               QStringLiteral("REASON_ID"), QStringLiteral("LISTVAL_ID"), QStringLiteral("USER_ID"),
               QStringLiteral("DATE_INS"), QStringLiteral("DATE_DEL"), QStringLiteral("COST"),
               QStringLiteral("IS_REPL")}),
        table(QStringLiteral("VALDT"), true, valueColumns(val)),
        table(QStringLiteral("VALD"), true, valueColumns(val)),
        table(QStringLiteral("VALF"), true, valueColumns(val)),
        table(QStringLiteral("VALI"), true, valueColumns(val)),
        table(QStringLiteral("VALL"), true, valueColumns(QStringLiteral("LISTVAL_ID"))),
        table(QStringLiteral("VALR"), true, valueColumns(val)),
        table(QStringLiteral("VALS"), true, valueColumns(val)),
        table(QStringLiteral("VALT"), true, valueColumns(val)),
        table(QStringLiteral("VALA"), true, address),
        table(QStringLiteral("VALM"), false,
              {QStringLiteral("MARK_ID"), QStringLiteral("PUPIL_ID"), QStringLiteral("SUBJECT_ID"),
               QStringLiteral("TEACHER_ID"), QStringLiteral("YEAR_ID"), QStringLiteral("MARKTYPE_ID"),
               QStringLiteral("MARKVAL_ID"), QStringLiteral("IS_DEL")}),
        table(QStringLiteral("VALB"), true, documents),
    };
}

} // namespace

QString TPacketTable::TemplateSql() const
{
    // FIRST 0 fetches no rows, yet the prepared statement still describes its columns, which is
    // all a template needs.
    return QStringLiteral("SELECT FIRST 0 %1 FROM %2").arg(Columns.join(QStringLiteral(", ")), Name);
}

QString TPacketTable::ImportSql() const
{
    QString params;
    if (Name == QLatin1String("VALA")) {
        // The address statement has always named its parameters this way.
        params = QStringLiteral(":P1, :O2, :U3, :I4, :I5, :R6, :D7, :T8, :S9, :S0, :H, :L, :C, :F, :P");
    } else {
        QStringList named;
        // One parameter a column, in column order: OBJECTS gives ":OBJ_ID, :TYPE_ID, :IS_REPL".
        for (const QString& c : Columns)
            named << QLatin1Char(':') + c;
        params = named.join(QStringLiteral(", "));
    }
    // With no MATCHING clause Firebird finds the existing row by primary key, so loading the same
    // row again updates it instead of adding a second.
    return QStringLiteral("UPDATE OR INSERT INTO %1(%2) VALUES(%3)")
        .arg(Name, Columns.join(QStringLiteral(", ")), params);
}

const std::vector<TPacketTable>& PacketTables()
{
    // Built on the first call and left unchanged, so pointers to its elements stay valid after the
    // functions below return them.
    static const std::vector<TPacketTable> tables = makeTables();
    return tables;
}

const TPacketTable* FindPacketTable(const QString& entryName)
{
    // The comparison is case-sensitive: "VALS.TBL" is found, "vals.tbl" gives a null pointer.
    for (const TPacketTable& t : PacketTables())
        if (t.EntryName() == entryName)
            return &t;
    return nullptr;
}

std::vector<const TPacketTable*> FullExportTables(bool withDocuments)
{
    std::vector<const TPacketTable*> result;
    for (const TPacketTable& t : PacketTables())
        if (t.Name != QLatin1String("VALB") || withDocuments)
            result.push_back(&t);
    return result;
}

std::vector<const TPacketTable*> ObjectUpdateTables()
{
    std::vector<const TPacketTable*> result;
    // Passes over OBJECTS, LINKS and VALM, which were made without an update procedure.
    for (const TPacketTable& t : PacketTables())
        if (!t.UpdateProcedure.isEmpty())
            result.push_back(&t);
    return result;
}

} // namespace velmor
