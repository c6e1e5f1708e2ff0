// The testing module's structure update steps on real databases made from
// the environment's starting state: the structure the chain leaves, the rows
// it keeps and moves, the triggers and cascades it brings, and the steps that
// Firebird 3 makes us build from plain DDL.

#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/UpdateSteps.h"

#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp1251.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using os::ModalResult;

// ---------------------------------------------------------------------------
// Reading a database's structure back from the system tables, in the shape of
// the expectations below: one text per column, key, index and trigger.

QStringList texts(fb::Transaction& tr, const QString& sql, const fb::Params& params = {})
{
    // One text per row, the cells joined by a bar. Cells are trimmed because Firebird pads the
    // names in its system tables with blanks. A null reads as empty text, so a row with -130 and a
    // null becomes "-130|", and null and empty cannot be told apart here.
    QStringList result;
    for (const fb::Row& row : tr.queryRows(sql, params)) {
        QStringList cells;
        for (const fb::Value& v : row.values())
            cells.append(v.toString().trimmed());
        result.append(cells.join(u'|'));
    }
    return result;
}

// Reads the row by position, so it depends on the column order of the SELECT in columnsOf: 1 is
// the domain, 2 the type code, 3 the sub type, 4 the length in characters, 5 the segment length.
// Code 37 with length 100 gives VARCHAR(100); code 261 with sub type -5 and segment 4096 gives
// "BLOB -5 SEG 4096".
QString columnType(const fb::Row& r)
{
    // These two domains are shown by name, so that a column made as plain INTEGER where DINT is
    // expected does not pass. A column of another domain is shown by its base type.
    const QString domain = r[1].toString().trimmed();
    if (domain == QLatin1String("DINT") || domain == QLatin1String("DSMALLINT"))
        return domain;
    switch (r[2].toInt()) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 10: return QStringLiteral("FLOAT");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 14: return QStringLiteral("CHAR(%1)").arg(r[4].toInt());
    case 16: return QStringLiteral("BIGINT");
    case 27: return QStringLiteral("DOUBLE");
    case 35: return QStringLiteral("TIMESTAMP");
    case 37: return QStringLiteral("VARCHAR(%1)").arg(r[4].toInt());
    case 261: return QStringLiteral("BLOB %1 SEG %2").arg(r[3].toInt()).arg(r[5].toInt());
    // A code without a case still gives a text with its number, so an unexpected type shows up as
    // a readable difference in the comparison.
    default: return QStringLiteral("TYPE%1").arg(r[2].toInt());
    }
}

// Builds "NAME TYPE", then the default, then NN for a column that takes no nulls, as in "TFTYPE
// DSMALLINT DEFAULT 0 NN". The list keeps the order of the columns in the table, and the tests
// compare that order too.
QStringList columnsOf(fb::Transaction& tr, const QString& table)
{
    QStringList result;
    // The null flag and the default are taken from the column first and from its domain next, so a
    // rule counts wherever it was declared. The default's source is a text blob; the cast brings
    // it back as an ordinary string.
    const auto rows = tr.queryRows(
        QStringLiteral("SELECT RF.RDB$FIELD_NAME, RF.RDB$FIELD_SOURCE, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
                       "F.RDB$CHARACTER_LENGTH, F.RDB$SEGMENT_LENGTH, "
                       "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), "
                       "CAST(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS VARCHAR(200)) "
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = :T ORDER BY RF.RDB$FIELD_POSITION"),
        {{QStringLiteral("T"), table}});
    for (const fb::Row& r : rows) {
        QString text = r[0].toString().trimmed() + u' ' + columnType(r);
        // The stored source contains the word DEFAULT itself, so it is appended as it is.
        // simplified() removes the line breaks and double spaces that the DDL may have had, which
        // would otherwise count as a difference.
        if (!r[7].isNull())
            text += u' ' + r[7].toString().simplified();
        if (r[6].toInt() == 1)
            text += QStringLiteral(" NN");
        result.append(text);
    }
    return result;
}

// The columns stand in key order and not in table order, joined by a comma without a space:
// (ZUNID,PARENTID) and (PARENTID,ZUNID) are different keys.
QString segmentsOf(fb::Transaction& tr, const QString& index)
{
    return texts(tr,
                 QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :I "
                                "ORDER BY RDB$FIELD_POSITION"),
                 {{QStringLiteral("I"), index}})
        .join(u',');
}

// Firebird stores RESTRICT for a foreign key declared without an action, so that rule adds nothing
// to the text. Any other rule is spelled out: DELETE with CASCADE gives " ON DELETE CASCADE", with
// the leading space that lets the caller append it directly.
QString ruleText(const QString& event, const QString& rule)
{
    return rule.trimmed() == QLatin1String("RESTRICT") ? QString() : QStringLiteral(" ON %1 %2").arg(event, rule.trimmed());
}

// Keys and indices: "PK name (cols)", "UQ name (cols)", "FK name (cols) -> T (cols) ON ...",
// "INDEX name (cols)" for indices of no constraint. Generated names are left out.
QStringList keysOf(fb::Transaction& tr, const QString& table)
{
    QStringList result;
    // A foreign key finds its target in two joins: RDB$REF_CONSTRAINTS names the primary or unique
    // constraint it refers to, and RDB$RELATION_CONSTRAINTS, read a second time as UQ, gives that
    // constraint's table and index. Both are left joins, because primary and unique keys have no
    // such row and would drop out otherwise.
    const auto rows = tr.queryRows(
        QStringLiteral("SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME, "
                       "UQ.RDB$RELATION_NAME, UQ.RDB$INDEX_NAME, REF.RDB$UPDATE_RULE, REF.RDB$DELETE_RULE "
                       "FROM RDB$RELATION_CONSTRAINTS RC "
                       "LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
                       "LEFT JOIN RDB$RELATION_CONSTRAINTS UQ ON UQ.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ "
                       "WHERE RC.RDB$RELATION_NAME = :T AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')"),
        {{QStringLiteral("T"), table}});
    // Each of these constraints is backed by an index. The names are remembered here so that the
    // second query, which sees all indices of the table, does not list a key twice.
    QSet<QString> constraintIndices;
    for (const fb::Row& r : rows) {
        // Firebird numbers unnamed constraints INTEG_n in the order they are made, so the number
        // differs between databases that reached the same structure by different ways. Such a key
        // is shown without a name, as "PK (SCALEID)".
        QString name = r[0].toString().trimmed();
        if (name.startsWith(QLatin1String("INTEG_")))
            name.clear();
        const QString type = r[1].toString().trimmed();
        const QString index = r[2].toString().trimmed();
        constraintIndices.insert(index);
        const QString kind = type == QLatin1String("PRIMARY KEY") ? QStringLiteral("PK")
                             : type == QLatin1String("UNIQUE")    ? QStringLiteral("UQ")
                                                                  : QStringLiteral("FK");
        QString text = QStringLiteral("%1 %2(%3)").arg(kind, name.isEmpty() ? QString() : name + u' ', segmentsOf(tr, index));
        if (kind == QLatin1String("FK")) {
            // For a foreign key, column 3 is the target table and column 4 the index of the target
            // key, whose segments are the columns referred to. The result reads like "FK
            // JX_TERMSYNONYM_TERMID (TERMID) -> JX_TERM (TERMID)" followed by the actions, update
            // before delete.
            text += QStringLiteral(" -> %1 (%2)").arg(r[3].toString().trimmed(), segmentsOf(tr, r[4].toString().trimmed()));
            text += ruleText(QStringLiteral("UPDATE"), r[5].toString()) + ruleText(QStringLiteral("DELETE"), r[6].toString());
        }
        result.append(text);
    }
    const auto indices = tr.queryRows(
        QStringLiteral("SELECT RDB$INDEX_NAME, COALESCE(RDB$UNIQUE_FLAG, 0), COALESCE(RDB$INDEX_INACTIVE, 0) "
                       "FROM RDB$INDICES WHERE RDB$RELATION_NAME = :T"),
        {{QStringLiteral("T"), table}});
    for (const fb::Row& r : indices) {
        const QString index = r[0].toString().trimmed();
        if (constraintIndices.contains(index))
            continue;
        // What is left are indices made by CREATE INDEX. An inactive one is marked, so a step that
        // switches an index off and forgets it changes the text.
        result.append(QStringLiteral("%1INDEX %2 (%3)%4")
                          .arg(r[1].toInt() == 1 ? QStringLiteral("UNIQUE ") : QString(), index, segmentsOf(tr, index),
                               r[2].toInt() == 1 ? QStringLiteral(" INACTIVE") : QString()));
    }
    // Neither query has an ORDER BY, so the sort is what makes two results comparable. Expected
    // lists have to go through sorted() for the same reason.
    result.sort();
    return result;
}

QStringList triggersOf(fb::Transaction& tr, const QString& table)
{
    // Indexed by RDB$TRIGGER_TYPE, where 1 to 6 are the triggers for a single table event. Entry 0
    // only fills the gap, and a type outside the range, such as 17 for a trigger on insert or
    // update, is shown as "?".
    static const char* const events[] = {"?", "BEFORE INSERT", "AFTER INSERT", "BEFORE UPDATE",
                                         "AFTER UPDATE", "BEFORE DELETE", "AFTER DELETE"};
    QStringList result;
    // The system flag keeps out the triggers Firebird makes by itself for CHECK constraints and
    // for foreign keys with actions. Without it each cascade would add entries with generated
    // names.
    const auto rows = tr.queryRows(
        QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, COALESCE(RDB$TRIGGER_INACTIVE, 0) "
                       "FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = :T AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
        {{QStringLiteral("T"), table}});
    for (const fb::Row& r : rows) {
        const int type = r[1].toInt();
        result.append(QStringLiteral("%1 %2 %3%4")
                          .arg(r[0].toString().trimmed(), QString::fromLatin1(type >= 1 && type <= 6 ? events[type] : "?"))
                          .arg(r[2].toInt())
                          .arg(r[3].toInt() == 1 ? QStringLiteral(" INACTIVE") : QString()));
    }
    result.sort();
    return result;
}

QStringList userTables(fb::Transaction& tr)
{
    // Views share RDB$RELATIONS with the tables; a table has no view definition, which is how the
    // two are told apart.
    QStringList names = texts(tr, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"));
    names.sort();
    return names;
}

// The whole structure as one text, to compare databases with each other.
QString describeDatabase(fb::Database& db)
{
    // Works in a transaction of its own, so it shows what is committed and not the open changes of
    // another transaction. The text holds tables with their columns, keys and triggers, and the
    // exceptions. Views, procedures, CHECK constraints, trigger bodies and rows are not in it: a
    // test that cares about those has to compare them itself.
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    QStringList lines;
    for (const QString& table : userTables(tr)) {
        lines.append(u'[' + table + u']');
        lines += columnsOf(tr, table);
        lines += keysOf(tr, table);
        lines += triggersOf(tr, table);
    }
    lines += texts(tr, QStringLiteral("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS "
                                      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    return lines.join(u'\n');
}

// ---------------------------------------------------------------------------
// The structure steps 1 to 39 leave. Columns in order; keys and triggers as a set.

struct CreatedTable
{
    const char* name;
    // Entries are separated by a bar and written exactly as columnsOf builds them: the name, the
    // type, the default, then NN.
    const char* columns;
    // Written as keysOf builds them. The tests sort both sides, so the order here is free, but the
    // set has to be complete: a key too many in the database fails as well.
    const char* keys;
    const char* triggers;
};

// The texts are compared whole, so the names are given as the database has them, JX_EXPRERIMENT_BI
// and FK_JX_JX_TFZUN_TF included. A step added after 39 that touches one of these tables needs its
// row here changed to match the final structure.
const CreatedTable kCreatedTables[] = {
    {"JX_ZUNLINK", "RECID DINT NN|ZUNID DINT NN|PARENTID DINT NN",
     "PK PK_JX_ZUNLINK (RECID)|UQ UNQ1_JX_ZUNLINK (ZUNID,PARENTID)"
     "|FK JX_ZUNLINK_PARENT (PARENTID) -> ZUNDICT (ZID) ON DELETE CASCADE"
     "|FK JX_ZUNLINK_ZUN (ZUNID) -> ZUNDICT (ZID) ON DELETE CASCADE",
     "JX_ZUNLINK_BI BEFORE INSERT 0"},
    {"JX_CONTENTLINE", "CONTENTLINEID DINT NN|BASEID DINT NN|CONTENTLINENAME VARCHAR(100) NN",
     "PK (CONTENTLINEID)|FK JX_CONTENTLINE_BASE (BASEID) -> BASEDICT (BID) ON DELETE CASCADE",
     "JX_CONTENTLINE_BI BEFORE INSERT 0"},
    {"JX_KNOWLEDGE", "KNOWLEDGEID DINT NN|BASEID DINT NN|KNOWLEDGENAME VARCHAR(100) NN",
     "PK (KNOWLEDGEID)|FK JX_KNOWLEDGE_BASE (BASEID) -> BASEDICT (BID) ON DELETE CASCADE",
     "JX_KNOWLEDGE_BI BEFORE INSERT 0"},
    {"JX_MASTERINGLEVEL", "MASTERINGLEVELID DINT NN|MASTERINGLEVELNAME VARCHAR(100) NN", "PK (MASTERINGLEVELID)",
     "JX_MASTERINGLEVEL_BI BEFORE INSERT 0"},
    {"JX_ANSWERSYNONYM", "ANSWERSYNONYMID DINT NN|QUESTIONID DINT NN|ANSWERSYNONYMNAME VARCHAR(250) NN",
     "PK PK_JX_ANSWERSYNONYM (ANSWERSYNONYMID)"
     "|FK JX_ANSWERSYNONYM_QUESTIONID (QUESTIONID) -> JX_QUESTION (QID) ON DELETE CASCADE",
     "JX_ANSWERSYNONYM_BI BEFORE INSERT 0"},
    {"JX_TERM", "TERMID DINT NN|TERMNAME VARCHAR(50) NN|TERMDEFINITION BLOB -5 SEG 4096 NN|TERMBID DINT NN",
     "PK PK_JX_TERM (TERMID)|FK FK_JX_TERM_BASEID (TERMBID) -> BASEDICT (BID) ON DELETE CASCADE",
     "JX_TERM_BI BEFORE INSERT 0"},
    {"JX_TERMSYNONYM", "TSID DINT NN|TERMID DINT NN|TERMSYNONYM VARCHAR(50) NN",
     "PK PK_JX_TERMSYNONYM (TSID)|FK FK_JX_TERMSYNONYM_TERMID (TERMID) -> JX_TERM (TERMID) ON DELETE CASCADE",
     "JX_TERMSYNONYM_BI BEFORE INSERT 0"},
    {"JX_THEORYFRAGMENT",
     "TFID DINT NN|TFNAME VARCHAR(250) NN|TFTYPE DSMALLINT DEFAULT 0 NN|TFLEVELBASE DSMALLINT DEFAULT 1 NN"
     "|TFLEVELHIGH DSMALLINT DEFAULT 1 NN|TFLEVELDEEP DSMALLINT DEFAULT 1 NN|CONTENT BLOB -5 SEG 4096"
     "|CONTENT_THUMB BLOB -5 SEG 4096|BASEID DINT",
     "PK PK_JX_THEORYFRAGMENT (TFID)"
     "|FK FK_JX_THEORYFRAGMENT_BASEDICT (BASEID) -> BASEDICT (BID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_THEORYFRAGMENT_BI BEFORE INSERT 0"},
    {"JX_TFZUN", "TFZUNID DINT NN|TFID DINT NN|ZUNID DINT NN|TFORDER DINT NN",
     "PK PK_JX_TFZUN (TFZUNID)"
     "|FK FK_JX_JX_TFZUN_TF (TFID) -> JX_THEORYFRAGMENT (TFID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_JX_TFZUN_ZUN (ZUNID) -> ZUNDICT (ZID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_TFZUN_BI BEFORE INSERT 0"},
    {"JX_TESTSET", "TESTSETID DINT NN|BASEID DINT NN|TESTSETNAME VARCHAR(100) NN",
     "PK PK_JX_TESTSET (TESTSETID)|UQ UNQ1_JX_TESTSET (BASEID,TESTSETNAME)"
     "|FK JX_TESTSET_BASE (BASEID) -> BASEDICT (BID) ON DELETE CASCADE",
     "JX_TESTSET_BI BEFORE INSERT 0|JX_TESTSET_BD5 BEFORE DELETE 5"},
    {"JX_SCALE", "SCALEID DINT NN|SCALENAME VARCHAR(100) NN", "PK (SCALEID)|UQ UNQ1_JX_SCALE (SCALENAME)",
     "JX_SCALE_BI BEFORE INSERT 0"},
    {"JX_PAGETYPE", "PAGETYPEID DINT NN|TYPELISTNAME VARCHAR(100) NN|BASEID DINT NN",
     "PK PK_JX_PAGETYPE (PAGETYPEID)|UQ UNQ_JX_PAGETYPE_TYPEBID (TYPELISTNAME,BASEID)"
     "|FK FK_JX_PAGETYPE_BASEID (BASEID) -> BASEDICT (BID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_PAGETYPE_BI BEFORE INSERT 0"},
    {"JX_PAGE",
     "PID DINT NN|NAME VARCHAR(100) NN|PAGETYPE DINT NN|CONTENT BLOB -5 SEG 4096|PAGEORDER DINT NN"
     "|CONTENTTYPE DINT DEFAULT 0 NN",
     "PK PK_JX_PAGE (PID)"
     "|FK FK_JX_PAGE_PAGETYPE (PAGETYPE) -> JX_PAGETYPE (PAGETYPEID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_PAGE_BI BEFORE INSERT 0"},
    {"JX_LESSON", "LID DINT NN|NAME VARCHAR(128) NN|BASEID DINT NN|LORDER DINT NN",
     "PK PK_JX_LESSON (LID)|UQ UNQ1_JX_LESSON (BASEID,NAME)"
     "|FK FK_JX_LESSON_BASEID (BASEID) -> BASEDICT (BID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_LESSON_BI BEFORE INSERT 0"},
    {"JX_LESSONMATERIAL",
     "LMID DINT NN|NAME VARCHAR(128) NN|LESSONID DINT NN|LMTYPE DSMALLINT NN|LMORDER DINT NN|ZUNID DINT"
     "|PAGEID DINT|TFID DINT|TERMID DINT",
     "PK PK_JX_LESSONMATERIAL (LMID)|UQ UNQ1_JX_LESSONMATERIAL (LESSONID,NAME)"
     "|FK FK_JX_LESSONMATERIAL_LESSONID (LESSONID) -> JX_LESSON (LID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_LESSONMATERIAL_PAGEID (PAGEID) -> JX_PAGE (PID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_LESSONMATERIAL_TERMID (TERMID) -> JX_TERM (TERMID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_LESSONMATERIAL_TFID (TFID) -> JX_THEORYFRAGMENT (TFID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_LESSONMATERIAL_ZUNID (ZUNID) -> ZUNDICT (ZID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_LESSONMATERIAL_BI BEFORE INSERT 0"},
    {"JX_EXPERIMENT",
     "EXPID INTEGER NN|EXPTYPE INTEGER NN|INSTRUCTION BLOB -5 SEG 80 NN|SAFETYAID BLOB -5 SEG 80 NN"
     "|EXPERIMENT BLOB 0 SEG 80 NN|ENABLED SMALLINT DEFAULT 0 NN|BASEID INTEGER NN|EXPORDER INTEGER NN"
     "|NAME VARCHAR(128) NN|TRAINING SMALLINT DEFAULT 0 NN",
     "PK PK_JX_EXPERIMENT (EXPID)|UNIQUE INDEX JX_EXPERIMENT_NAME_BID_UNQ (BASEID,NAME)"
     "|FK FK_JX_EXPERIMENT_BASEDICT (BASEID) -> BASEDICT (BID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_EXPRERIMENT_BI BEFORE INSERT 0"},
    {"JX_EXPREPORT",
     "ERID INTEGER NN|REPORTTIME TIMESTAMP NN|EXPERIMENTID INTEGER NN|PERCENTAGE FLOAT|USERID INTEGER",
     "PK PK_JX_EXPREPORT (ERID)"
     "|FK FK_JX_EXPREPORT_EXPERIMENT (EXPERIMENTID) -> JX_EXPERIMENT (EXPID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_EXPREPORT_SCBOYDIC (USERID) -> SCBOYDIC (SCBOYCODE) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_EXPREPORT_BI BEFORE INSERT 0"},
    {"JX_EXPREPORTSTEP",
     "ERSID INTEGER NN|EXPREPORTID INTEGER NN|HINT BLOB 1 SEG 80 NN|DATATYPE INTEGER NN|DATA BLOB 0 SEG 80 NN"
     "|PERCENTAGE FLOAT|STEPORDER INTEGER NN",
     "PK PK_JX_EXPREPORTSTEP (ERSID)"
     "|FK FK_JX_EXPREPORTSTEP_EXPREPORT (EXPREPORTID) -> JX_EXPREPORT (ERID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_EXPREPORTSTEP_BI BEFORE INSERT 0"},
    {"JX_EXPERIMENTFILE",
     "EXPFILEID INTEGER NN|NAME VARCHAR(255) NN|CONTENT BLOB 0 SEG 80 NN|BASEID INTEGER NN|EXPERIMENTID INTEGER",
     "PK PK_JX_EXPERIMENTFILE (EXPFILEID)"
     "|FK FK_JX_EXPERIMENTFILE_BASEDICT (BASEID) -> BASEDICT (BID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_EXPERIMENTFILE_EXPERIMENT (EXPERIMENTID) -> JX_EXPERIMENT (EXPID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_EXPERIMENTFILE_BI BEFORE INSERT 0"},
    {"JX_DICTANT",
     "DICTID DINT NN|NAME VARCHAR(128) NN|BASEID DINT NN|DYEAR DSMALLINT|TASKREWRITEMODE BLOB -5 SEG 4096"
     "|TASKDICTANTMODE BLOB -5 SEG 4096|TASKPRAVKAMODE BLOB -5 SEG 4096|CONTENT BLOB -5 SEG 4096",
     "PK PK_JX_DICTANT (DICTID)"
     "|FK FK_JX_DICTANT_BASEID (BASEID) -> BASEDICT (BID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_DICTANT_BI BEFORE INSERT 0"},
    {"JX_DICTANTSOUND", "DSID DINT NN|DICTID DINT NN|NAME VARCHAR(128) NN|DSORDER DINT NN|CONTENT BLOB -5 SEG 4096 NN",
     "PK PK_JX_DICTANTSOUND (DSID)"
     "|FK FK_JX_DICTANTSOUND_DICTID (DICTID) -> JX_DICTANT (DICTID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_DICTANTSOUND_BI BEFORE INSERT 0"},
    {"JX_DICTANTRESULT",
     "DRID DINT NN|USERID DINT NN|DICTANTID DINT NN|DICTANTMODE DINT NN|PERCENTAGE FLOAT NN|RESULTTIME TIMESTAMP NN"
     "|RESULT BLOB -5 SEG 4096",
     "PK PK_JX_DICTANTRESULT (DRID)"
     "|FK FK_JX_DICTANTRESULT_SCBOYDIC (USERID) -> SCBOYDIC (SCBOYCODE) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_DICTANTRESULT_DICTANT (DICTANTID) -> JX_DICTANT (DICTID) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_DICTANTRESULT_BI BEFORE INSERT 0"},
    {"JX_SUBJECT", "SUBJID INTEGER NN|SUBJNAME VARCHAR(128) NN", "PK PK_JX_SUBJECT (SUBJID)",
     "JX_SUBJECT_BI BEFORE INSERT 0"},
    {"JX_LOG",
     "LID DINT NN|USERID DINT NN|MSGNO DINT|MSGTEXT BLOB 1 SEG 80|LOGTIME TIMESTAMP NN|OBJNAME VARCHAR(100)"
     "|SCHOOLID DINT",
     "PK PK_JX_LOG (LID)"
     "|FK FK_JX_LOG_USERID (USERID) -> USERDICT (USERID) ON UPDATE CASCADE ON DELETE SET NULL"
     "|FK FK_JX_LOG_SCHOOLID (SCHOOLID) -> SCHOOLDICT (CODE) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_LOG_BI BEFORE INSERT 0"},
    {"JX_PICKING", "PID DINT NN|PNAME VARCHAR(128) NN|PINDEX VARCHAR(128) NN", "PK PK_JX_PICKING (PID)",
     "JX_PICKING_BI BEFORE INSERT 0"},
    {"JX_PICKINGSCHOOL", "PSID DINT NN|PICKINGID DINT NN|SCHOOLID DINT NN",
     "PK PK_JX_PICKINGSCHOOL (PSID)"
     "|FK FK_JX_PICKINGSCHOOL_PICKING (PICKINGID) -> JX_PICKING (PID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_PICKINGSCHOOL_SCHOOL (SCHOOLID) -> SCHOOLDICT (CODE) ON UPDATE CASCADE ON DELETE CASCADE",
     "JX_PICKINGSCHOOL_BI BEFORE INSERT 0"},
    {"JX_PICKINGTEST", "PTID DINT NN|PICKINGID DINT NN|TESTID DINT NN|SETTINGSTESTID DINT",
     "PK PK_JX_PICKINGTEST (PTID)"
     "|FK FK_JX_PICKINGTEST_PICKING (PICKINGID) -> JX_PICKING (PID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_PICKINGTEST_TEST (TESTID) -> TARNEL (TID) ON UPDATE CASCADE ON DELETE CASCADE"
     "|FK FK_JX_PICKINGTEST_SETTINGSTEST (SETTINGSTESTID) -> TARNEL (TID) ON UPDATE CASCADE ON DELETE SET NULL",
     "JX_PICKINGTEST_BI BEFORE INSERT 0"},
};

// Tables of the starting state: their columns stay where they were (with the
// new types of the changed ones), the added ones follow in step order; the
// keys and triggers listed are there (among the older ones).
struct ChangedTable
{
    const char* name;
    // Each entry replaces the starting column of the same name, at the same position. A name that
    // the starting state does not have fails the test.
    const char* changed;
    const char* added;
    // These keys are looked up one by one, so further keys in the database pass. The triggers of
    // the next field are stricter: together with those of the starting state they have to be the
    // full set.
    const char* keys;
    const char* triggers;
};

// The added columns are one list over all steps, in the order the steps add them, and are expected
// behind the starting columns. A step that drops such a column and makes it again would move it to
// the end and fail here.
const ChangedTable kChangedTables[] = {
    {"BASEDICT", "", "SUBJID INTEGER",
     "FK FK_JX_BASEDICT_SUBJID (SUBJID) -> JX_SUBJECT (SUBJID) ON UPDATE CASCADE ON DELETE SET NULL",
     "BASEDICT_AI5 AFTER INSERT 5"},
    {"ZUNDICT", "", "THEORY BLOB -5 SEG 4096|ISSUM DSMALLINT DEFAULT 0 NN", "", ""},
    {"JX_QUESTION", "QUESTION BLOB -5 SEG 4096|ANSWER VARCHAR(250)",
     "PICTURE BLOB 0 SEG 4096|HINT BLOB -5 SEG 4096|SOLUTION BLOB -5 SEG 4096|JX_ORDER DINT|CONTENTLINEID DINT"
     "|KNOWLEDGEID DINT|MASTERINGLEVELID DINT|PARENTID DINT|ONLYFORCONTROL DSMALLINT DEFAULT 0 NN"
     "|OBLIGSUBQUEST DSMALLINT DEFAULT 0 NN|SOUND BLOB 0 SEG 4096|VARIANTARRANGE DSMALLINT DEFAULT 0 NN"
     "|FORKPARENTID DINT|FORKANSWERNO DSMALLINT|ENOUGHVARCOUNT DSMALLINT DEFAULT 0 NN"
     "|LOYALMARK DSMALLINT DEFAULT 0 NN|SUPPORTSCHEME DINT",
     "FK JX_QUESTION_CONTENTLINE (CONTENTLINEID) -> JX_CONTENTLINE (CONTENTLINEID) ON DELETE SET NULL"
     "|FK JX_QUESTION_KNOWLEDGE (KNOWLEDGEID) -> JX_KNOWLEDGE (KNOWLEDGEID) ON DELETE SET NULL"
     "|FK JX_QUESTION_MASTERINGLEVEL (MASTERINGLEVELID) -> JX_MASTERINGLEVEL (MASTERINGLEVELID) ON DELETE SET NULL"
     "|FK FK_QUESTION_PARENT (PARENTID) -> JX_QUESTION (QID) ON DELETE CASCADE"
     "|FK JX_QUESTION_FORKPARENT (FORKPARENTID) -> JX_QUESTION (QID) ON DELETE CASCADE"
     "|FK FK_QUESTION_SUPPORTSCHEME (SUPPORTSCHEME) -> JX_PAGE (PID) ON DELETE SET NULL",
     ""},
    {"JX_ANSWER", "VARIANT BLOB -5 SEG 4096", "RELATION BLOB -5 SEG 4096", "", ""},
    {"JX_HEADER", "HEADER BLOB -5 SEG 4096", "", "", ""},
    {"TARNEL", "",
     "ENABLED DSMALLINT DEFAULT 1 NN|SHOWCORRECTNESS DSMALLINT DEFAULT 1 NN|CALCULATOR DSMALLINT DEFAULT 0 NN"
     "|FIXEDORDER DSMALLINT DEFAULT 1 NN|TRAINING DSMALLINT DEFAULT 0 NN|TESTSETID DINT NN|SCALEID DINT"
     "|EDITBAN DINT DEFAULT 0 NN|VIEWBAN DINT DEFAULT 0 NN|BANOWNER DINT|ISTEST DINT DEFAULT 1 NN"
     "|DELRESULTBAN DINT DEFAULT 0 NN|ALLOWONCE DINT DEFAULT 0 NN|SRCTNAME VARCHAR(100)",
     "UQ UNQ_TARNEL (TNAME,BASEID)"
     "|FK TARNEL_TESTSET (TESTSETID) -> JX_TESTSET (TESTSETID) ON DELETE CASCADE"
     "|FK TARNEL_SCALEID (SCALEID) -> JX_SCALE (SCALEID) ON DELETE SET NULL"
     "|FK FK_TARNEL_BANOWNER (BANOWNER) -> USERDICT (USERID) ON UPDATE CASCADE ON DELETE SET NULL"
     "|FK FK_TEST_BASE (BASEID) -> BASEDICT (BID) ON DELETE CASCADE",
     "TARNEL_AD0 AFTER DELETE 0|TARNEL_AU0 AFTER UPDATE 0|TARNEL_BI5 BEFORE INSERT 5"},
    {"JX_TESTQUESTION", "", "JX_ORDER DINT DEFAULT 0 NN", "", ""},
    {"JX_GROUP", "", "JX_ORDER DINT DEFAULT 0 NN", "", ""},
    {"JX_GROUPQUESTION", "", "JX_ORDER DINT DEFAULT 0 NN", "", ""},
    {"MARKPERCENTS", "", "SCALEID DINT",
     "FK MARKPERCENTS_SCALEID (SCALEID) -> JX_SCALE (SCALEID) ON DELETE CASCADE"
     "|UQ UNQ_MARKPERCENTS_SCALE_MARK (SCALEID,MARK)",
     ""},
};

QStringList split(const char* text)
{
    // Empty parts are skipped so that a table with no entries gives an empty list. A list with one
    // empty text would be taken for a column or key without a name and fail the comparison.
    return QString::fromUtf8(text).split(u'|', Qt::SkipEmptyParts);
}

// Takes the list by value, so the caller's own list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// ---------------------------------------------------------------------------
// Databases and chains.

std::unique_ptr<testsupport::TempDatabase> startingState(const QString& extraScript = {})
{
    // Each call makes a separate database, so a test may change it freely. The caller owns it; the
    // tests declare it before their connection, and the connection is therefore destroyed first.
    auto tmp = std::make_unique<testsupport::TempDatabase>();
    // ENVIRONMENT_SQL has to be a macro that expands to a string literal, because QStringLiteral
    // accepts nothing else. The extra script runs after it and can rely on its tables.
    tmp->runScriptFile(QStringLiteral(ENVIRONMENT_SQL));
    if (!extraScript.isEmpty())
        tmp->runScript(extraScript);
    return tmp;
}

QStringList rows(fb::Database& db, const QString& sql, const fb::Params& params = {})
{
    // A short transaction for one query, ended without a commit. It suits SELECTs; a change made
    // through it would not be kept, and exec() is there for that.
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    return texts(tr, sql, params);
}

QString value(fb::Database& db, const QString& sql, const fb::Params& params = {})
{
    // The first row's text, or an empty text when there is no row, so a missing row and a null
    // value look alike. Where the difference matters the tests ask for COUNT(*), which gives "0"
    // in place of nothing.
    return rows(db, sql, params).value(0);
}

QStringList columnsOf(fb::Database& db, const QString& table)
{
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    return columnsOf(tr, table);
}

void exec(fb::Database& db, const QString& sql, const fb::Params& params = {})
{
    // Each statement is committed on its own. Firebird completes DDL at the commit, so a following
    // call can use what the one before it made, for example a trigger that raises the exception
    // created just before.
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    tr.execute(sql, params);
    guard.commit();
}

int storedVersion(fb::Database& db)
{
    // The version is kept as text under user 0. If the row is missing, value() gives an empty text
    // and toInt() makes it 0, which means that all steps are still to be run.
    return value(db, QStringLiteral("SELECT ValueStr FROM Preferences WHERE UserID = 0 AND KeyStr = 'JX.BASEVERSION'"))
        .toInt();
}

// Runs the steps up to LastStep above the stored version, the way the data
// module does: the user confirms once; ErrorBoxes are the error boxes
// expected on the way (each given by a part of its text).
bool runSteps(fb::Database& db, int lastStep, const QStringList& errorBoxes = {})
{
    // Registers the steps up to lastStep and lets RunBaseUpdates choose by the stored version
    // those that are due. Stopping early this way is how the tests below get a database of, say,
    // version 7, to alter it before step 8.
    RegisterJXUpdates(lastStep);
    const int version = storedVersion(db);
    bool ok = false;
    {
        testsupport::ScriptedPrompts prompts;
        // The confirmation is scripted just when a step is due. At the current version nothing is
        // asked, as RunningAgainDoesNothing shows, and a scripted answer would then have no
        // question to belong to.
        if (version < lastStep)
            prompts.answerMessage(ModalResult::Yes, QStringLiteral("Базу данных требуется обновить."));
        // The error boxes come after the confirmation and in the order given, each closed with OK.
        for (const QString& box : errorBoxes)
            prompts.answerMessage(ModalResult::OK, box);
        fb::Transaction tr(db);
        ok = RunBaseUpdates(version, tr);
    }
    // The list of steps is global. It is emptied here on success and on failure, so that the next
    // run registers its own steps on a clean list. The block above has ended the transaction and
    // the prompts by then.
    FreeBaseUpdates();
    return ok;
}

// The step refuses with the error boxes and leaves the database's structure
// and version as they were.
void expectStepRefused(fb::Database& db, int step, const QStringList& errorBoxes)
{
    // The database must stand at exactly step - 1 before the call. From a lower version the
    // earlier steps would run and commit, and the structure would differ for a reason that has
    // nothing to do with the refusal. Rows are not compared here, so callers check those that
    // matter to them.
    const QString structure = describeDatabase(db);
    EXPECT_FALSE(runSteps(db, step, errorBoxes));
    EXPECT_EQ(storedVersion(db), step - 1);
    EXPECT_EQ(describeDatabase(db), structure);
}

// Every row of every table of the starting state, in the columns the
// starting state has, texts of blobs read through the layer with the
// compressed rich-text filter registered.
QStringList dumpStartingTables(fb::Database& db, const QStringList& tables,
                               const QHash<QString, QStringList>& columns)
{
    // The seed rows are checked on their own, and so is the one value step 2 changes.
    static const QStringList seeded = {QStringLiteral("PREFERENCES"), QStringLiteral("PROGRESID"),
                                       QStringLiteral("RESDICT"), QStringLiteral("JX_QUESTIONFORM")};
    // The filter belongs to a connection and is needed once blobs have the compressed sub type.
    // With it the same SELECT gives the plain text before and after the conversion, so the two
    // dumps can be compared directly.
    RegisterZipBlobFilter(db, 0);
    QStringList result;
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    for (const QString& table : tables) {
        if (seeded.contains(table))
            continue;
        // The columns are those read before the update and not the present ones; otherwise each
        // column a step adds would make every row differ.
        QStringList names = columns.value(table);
        // Step 2 turns ISCORRECT of answer -2 in RowsScript from 0 to 1, so the column cannot be
        // equal before and after. ChainKeepsEveryRowAndText checks its values by themselves.
        if (table == QLatin1String("JX_ANSWER"))
            names.removeAll(QStringLiteral("ISCORRECT"));
        QStringList tableRows;
        for (QString& name : names)
            name = u'"' + name + u'"'; // LINKNAME has a column named VALUE
        // The names come from the system tables in their stored spelling, so putting them in
        // quotes is exact and also allows reserved words.
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), table);
        for (const fb::Row& row : tr.queryRows(sql)) {
            QStringList cells;
            // Bytes are decoded from code page 1251, so that Cyrillic blob texts compare as
            // characters and can be read in a failure message. Values of other kinds have a text
            // form already.
            for (const fb::Value& v : row.values())
                cells.append(v.kind() == fb::Value::Kind::Bytes ? os::fromCp1251(v.toBytes()) : v.toString());
            tableRows.append(table + u':' + cells.join(u'|'));
        }
        // The query has no ORDER BY and the steps rewrite rows, so the order in which they come
        // back may change. Sorting within each table leaves content as the one thing compared.
        tableRows.sort();
        result += tableRows;
    }
    return result;
}

// Names of the columns of the starting state, table by table (not computed ones).
QHash<QString, QStringList> startingColumns(fb::Database& db, const QStringList& tables)
{
    QHash<QString, QStringList> result;
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    // Computed columns are left out because they hold no data of their own; their value follows
    // from the others. The result goes to dumpStartingTables, which needs an entry for each table
    // it reads.
    for (const QString& table : tables)
        result[table] = texts(tr,
                              QStringLiteral("SELECT RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF "
                                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                             "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL "
                                             "ORDER BY RF.RDB$FIELD_POSITION"),
                              {{QStringLiteral("T"), table}});
    return result;
}

// ---------------------------------------------------------------------------
// One database brought from the starting state to version 39, shared by the
// tests that only read it or work in a transaction they roll back.

class UpdatedDatabase : public ::testing::Test
{
protected:
    // Prepares two databases once for all tests of the suite: s_start stays in the starting state
    // as the reference, and s_tmp goes through the chain. The result of the chain is stored and
    // not asserted here; ChainLeavesTheTestingTables asserts it. When the chain breaks, look at
    // that test first, because the others then run on an incomplete structure.
    static void SetUpTestSuite()
    {
        // The databases must outlive the single tests, so they are released into static pointers,
        // and TearDownTestSuite deletes them.
        s_start = startingState().release();
        {
            auto db = s_start->connect();
            s_startDescription = new QString(describeDatabase(*db));
        }
        s_tmp = startingState().release();
        auto db = s_tmp->connect();
        s_chainOk = runSteps(*db, TarnelLastUpdate);
        // Taken before the first test starts. RunningAgainDoesNothing compares against this text
        // to show that a second run leaves the structure alone.
        s_description = new QString(describeDatabase(*db));
    }
    static void TearDownTestSuite()
    {
        delete s_tmp;
        delete s_start;
        delete s_description;
        delete s_startDescription;
        s_tmp = s_start = nullptr;
        s_description = s_startDescription = nullptr;
    }

    // Each test gets its own connection and an open transaction that it must not commit: the rows
    // it adds have to vanish with it, because the next test uses the same database and the same
    // ids. db is declared before tr, since tr is built on it and has to be destroyed before it.
    UpdatedDatabase() : db(s_tmp->connect()), tr(*db) { tr.start(); }

    QStringList query(const QString& sql, const fb::Params& params = {}) { return texts(tr, sql, params); }
    // Gives the first value as an integer. Most uses are COUNT(*), but it also fetches a single
    // id, as for the second test set below.
    int count(const QString& sql, const fb::Params& params = {}) { return tr.queryValue(sql, params).toInt(); }

    // An engine error's message, or nothing when the statement passes.
    std::optional<QString> refusal(const QString& sql, const fb::Params& params = {})
    {
        // Firebird undoes a failed statement as a whole and leaves the transaction usable, so a
        // test can go on with the same tr after a refusal. Exceptions other than fb::Error are not
        // caught and fail the test.
        try {
            tr.execute(sql, params);
        } catch (const fb::Error& e) {
            return e.message();
        }
        return std::nullopt;
    }

    // A course with a topic and a unit, a test in its default set, a page
    // type and a page, with the given ids offset by Base.
    void addCourse(int base)
    {
        // With base -100 this writes course -100, topic -101, unit -102 and test -103, parents
        // first because of the foreign keys. Negative ids stay clear of those the key triggers
        // take from the generator, which are positive. Two courses in one test need bases at least
        // four apart.
        tr.execute(QStringLiteral("INSERT INTO BASEDICT (BID, BNAME) VALUES (?, 'Курс')"), fb::Params::positional({base}));
        tr.execute(QStringLiteral("INSERT INTO TOPICDICT (TID, TBASEID, TNAME) VALUES (?, ?, 'Тема')"),
                   fb::Params::positional({base - 1, base}));
        tr.execute(QStringLiteral("INSERT INTO ZUNDICT (ZID, ZTOPICID, ZNAME) VALUES (?, ?, 'Единица')"),
                   fb::Params::positional({base - 2, base - 1}));
        // TESTSETID is left out although the column takes no nulls: a BEFORE INSERT trigger puts
        // the course's default set there, so this insert depends on the set made together with the
        // course.
        tr.execute(QStringLiteral("INSERT INTO TARNEL (TID, BASEID, TNAME) VALUES (?, ?, 'Тест')"),
                   fb::Params::positional({base - 3, base}));
    }

    static testsupport::TempDatabase* s_start;
    static testsupport::TempDatabase* s_tmp;
    static QString* s_description;
    static QString* s_startDescription;
    static bool s_chainOk;
    std::unique_ptr<fb::Database> db;
    fb::Transaction tr;
};

testsupport::TempDatabase* UpdatedDatabase::s_start = nullptr;
testsupport::TempDatabase* UpdatedDatabase::s_tmp = nullptr;
QString* UpdatedDatabase::s_description = nullptr;
QString* UpdatedDatabase::s_startDescription = nullptr;
bool UpdatedDatabase::s_chainOk = false;

} // namespace

// ---------------------------------------------------------------------------
// The structure.

TEST_F(UpdatedDatabase, ChainLeavesTheTestingTables)
{
    // An assertion and not an expectation: after a broken chain the comparisons below would only
    // bury the cause under differences.
    ASSERT_TRUE(s_chainOk);
    EXPECT_EQ(storedVersion(*db), 39);

    auto startDb = s_start->connect();
    fb::Transaction start(*startDb);
    start.start();
    const QStringList before = userTables(start);

    // The full list is compared, so the test also fails when a step drops a starting table or
    // leaves a helper table behind.
    QStringList expectedTables = before;
    for (const CreatedTable& t : kCreatedTables)
        expectedTables.append(QString::fromLatin1(t.name));
    EXPECT_EQ(userTables(tr), sorted(expectedTables));

    for (const CreatedTable& t : kCreatedTables) {
        const QString name = QString::fromLatin1(t.name);
        SCOPED_TRACE(name.toStdString());
        // Columns are compared in their order, keys and triggers as sorted sets, because the
        // engine gives no meaning to the order of the latter.
        EXPECT_EQ(columnsOf(tr, name), split(t.columns));
        EXPECT_EQ(keysOf(tr, name), sorted(split(t.keys)));
        EXPECT_EQ(triggersOf(tr, name), sorted(split(t.triggers)));
    }

    for (const ChangedTable& t : kChangedTables) {
        const QString name = QString::fromLatin1(t.name);
        SCOPED_TRACE(name.toStdString());
        // The expectation is built from the untouched database: its columns, with the changed ones
        // replaced where they stand and the added ones appended. For JX_HEADER this swaps the text
        // of HEADER and adds nothing, so the conversion has to put the column back at its old
        // position.
        QStringList expected = columnsOf(start, name);
        for (const QString& changed : split(t.changed)) {
            const QString field = changed.section(u' ', 0, 0);
            auto it = std::find_if(expected.begin(), expected.end(),
                                   [&](const QString& c) { return c.section(u' ', 0, 0) == field; });
            // Stops before the assignment below, which would write through the end iterator if the
            // table had no such column.
            ASSERT_NE(it, expected.end()) << field.toStdString();
            *it = changed;
        }
        expected += split(t.added);
        EXPECT_EQ(columnsOf(tr, name), expected);

        const QStringList keys = keysOf(tr, name);
        for (const QString& key : split(t.keys))
            EXPECT_TRUE(keys.contains(key)) << key.toStdString() << "\n  among: " << keys.join(u'\n').toStdString();
        // Triggers of the starting state must survive the chain, so they are read from the
        // reference database and not repeated in the table of expectations.
        QStringList triggers = triggersOf(start, name) + split(t.triggers);
        EXPECT_EQ(triggersOf(tr, name), sorted(triggers));
    }
    // The lookup of single keys above cannot notice an index that should be gone, so the absence
    // of this one is checked separately. The unique key on SCALEID and MARK is among the keys
    // expected for the table.
    EXPECT_FALSE(keysOf(tr, QStringLiteral("MARKPERCENTS")).join(u' ').contains(QLatin1String("MARKPERCENTS_IDX1")));

    // The list has to hold this one exception and nothing else, so helper exceptions of a step
    // would show up here.
    EXPECT_EQ(query(QStringLiteral("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS "
                                   "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")),
              QStringList{QStringLiteral("CANTDELETETESTSET|Этот комплект не может быть удален.")});
}

TEST_F(UpdatedDatabase, ChainWritesTheSeedRowsAndMinimumBuilds)
{
    EXPECT_EQ(query(QStringLiteral("SELECT QUESTIONFORMID, QUESTIONFORMNAME FROM JX_QUESTIONFORM ORDER BY 1")),
              (QStringList{QStringLiteral("0|практика"), QStringLiteral("1|теория")}));
    EXPECT_EQ(query(QStringLiteral("SELECT PROGID, RESID FROM PROGRESID")), QStringList{QStringLiteral("JX_BUILD|11000")});
    EXPECT_EQ(query(QStringLiteral("SELECT RESID, RESUPID, RESNAME, AACTION, DEFACTION, EXIST FROM RESDICT ORDER BY RESID")),
              (QStringList{QStringLiteral("11000|10236|Quillon|VU|V|Y"), QStringLiteral("11001|11000|Учебные курсы|U||Y"),
                           QStringLiteral("11002|11000|Тестовые задания|U||Y"), QStringLiteral("11003|11000|Тесты|U||Y"),
                           QStringLiteral("11008|11000|Регистрационный журнал|U||Y")}));
    // The icon is checked by its size and by "BM", the signature at the start of a Windows bitmap,
    // which is enough to see that the bytes arrived whole. The count after it shows that no other
    // resource row received an icon.
    const QByteArray icon = tr.queryValue(QStringLiteral("SELECT RESICON FROM RESDICT WHERE RESID = 11000")).toBytes();
    EXPECT_EQ(icon.size(), 1078);
    EXPECT_TRUE(icon.startsWith("BM"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RESDICT WHERE RESICON IS NOT NULL")), 1);

    // The version stands in VALUESTR and the minimum builds in VALUEINT. The other cell is null
    // and reads as empty, hence the two bars together in "JX.BASEVERSION||39" and the bar at the
    // end of the others.
    EXPECT_EQ(query(QStringLiteral("SELECT KEYSTR, VALUEINT, VALUESTR FROM PREFERENCES WHERE USERID = 0 ORDER BY 1")),
              (QStringList{QStringLiteral("JX.BASEVERSION||39"), QStringLiteral("JX.JX_BUILD.MINBUILD|270|"),
                           QStringLiteral("JX.TARNEL.MINBUILD|55|"), QStringLiteral("JX_LEARN.MINBUILD|340|"),
                           QStringLiteral("TARNEL.MINBUILD|47|")}));
}

TEST_F(UpdatedDatabase, RunningAgainDoesNothing)
{
    // The full list of steps is registered, so nothing happens because of the stored version 39
    // and not because there is nothing to run.
    RegisterTarnelUpdates();
    {
        testsupport::ScriptedPrompts prompts; // any question would fail the test
        fb::Transaction other(*db);
        EXPECT_TRUE(RunBaseUpdates(storedVersion(*db), other));
    }
    FreeBaseUpdates();
    EXPECT_EQ(describeDatabase(*db), *s_description);
}

// ---------------------------------------------------------------------------
// Triggers and cascades of the resulting structure.

TEST_F(UpdatedDatabase, NewCourseGetsItsDefaultTestSetAndNewTestsGoThere)
{
    addCourse(-100);
    // The set gets the id of its course, here -100. Step 18 numbers the sets of existing courses
    // in the same way, so the two ways of making a default set agree.
    EXPECT_EQ(query(QStringLiteral("SELECT TESTSETID, TESTSETNAME FROM JX_TESTSET WHERE BASEID = -100")),
              QStringList{QStringLiteral("-100|Тесты по курсу")});
    EXPECT_EQ(query(QStringLiteral("SELECT TESTSETID FROM TARNEL WHERE TID = -103")), QStringList{QStringLiteral("-100")});

    // A key trigger fills an empty key from the shared generator.
    tr.execute(QStringLiteral("INSERT INTO JX_TESTSET (BASEID, TESTSETNAME) VALUES (-100, 'Второй')"));
    const int second = count(QStringLiteral("SELECT TESTSETID FROM JX_TESTSET WHERE TESTSETNAME = 'Второй'"));
    EXPECT_GT(second, 0);
    // The trigger that supplies the default set must keep a set that the insert names, so this
    // test has to stay in the second set.
    tr.execute(QStringLiteral("INSERT INTO TARNEL (TID, BASEID, TNAME, TESTSETID) VALUES (-104, -100, 'Т2', :S)"),
               {{QStringLiteral("S"), second}});
    EXPECT_EQ(count(QStringLiteral("SELECT TESTSETID FROM TARNEL WHERE TID = -104")), second);
}

TEST_F(UpdatedDatabase, DefaultTestSetIsProtectedWhileItsCourseExists)
{
    addCourse(-100);
    // The trigger JX_TESTSET_BD5 raises the exception before the delete. The count below shows
    // that test -103 is still there, although the foreign key from TARNEL would have deleted it
    // along with the set.
    const auto refused = refusal(QStringLiteral("DELETE FROM JX_TESTSET WHERE TESTSETID = -100"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QStringLiteral("Этот комплект не может быть удален."))) << refused->toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARNEL WHERE TID = -103")), 1);

    // Another set of the course can go, with its tests.
    tr.execute(QStringLiteral("INSERT INTO JX_TESTSET (TESTSETID, BASEID, TESTSETNAME) VALUES (-150, -100, 'Другой')"));
    tr.execute(QStringLiteral("INSERT INTO TARNEL (TID, BASEID, TNAME, TESTSETID) VALUES (-151, -100, 'В другом', -150)"));
    // Test -151 is not deleted directly; it goes through the cascade of TARNEL_TESTSET.
    EXPECT_FALSE(refusal(QStringLiteral("DELETE FROM JX_TESTSET WHERE TESTSETID = -150")).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARNEL WHERE TID = -151")), 0);
}

TEST_F(UpdatedDatabase, TestsTableFollowsRenamesAndDeletes)
{
    addCourse(-100);
    // TESTS has ids of its own, 1 and 2 here, which have nothing to do with test -103. The rows
    // are matched by name and course: row 1 fits both, row 2 has the same name in another course
    // and must stay as it is through the rename and the delete.
    tr.execute(QStringLiteral("INSERT INTO TESTS (TID, TNAME, TBASEID) VALUES (1, 'Тест', -100)"));
    tr.execute(QStringLiteral("INSERT INTO TESTS (TID, TNAME, TBASEID) VALUES (2, 'Тест', -999)"));
    tr.execute(QStringLiteral("UPDATE TARNEL SET TNAME = 'Новое имя' WHERE TID = -103"));
    EXPECT_EQ(query(QStringLiteral("SELECT TID, TNAME FROM TESTS ORDER BY TID")),
              (QStringList{QStringLiteral("1|Новое имя"), QStringLiteral("2|Тест")}));
    tr.execute(QStringLiteral("UPDATE TARNEL SET ENABLED = 0 WHERE TID = -103")); // no rename: TESTS untouched
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TESTS WHERE TNAME = 'Новое имя'")), 1);
    // The delete has to find row 1 under its new name, so it also shows that the rename before it
    // reached TESTS.
    tr.execute(QStringLiteral("DELETE FROM TARNEL WHERE TID = -103"));
    EXPECT_EQ(query(QStringLiteral("SELECT TID FROM TESTS")), QStringList{QStringLiteral("2")});
}

TEST_F(UpdatedDatabase, DeletingACourseDeletesItsMaterial)
{
    addCourse(-100);
    addCourse(-200); // stays
    // The order matters: each row refers to rows already there, the lesson material -115 to lesson
    // -114 and page -113, the page to its type -112. The last row links unit -102 to unit -202 of
    // the other course, so it must go although one of its ends stays.
    const QStringList inserts = {
        "INSERT INTO JX_TERM (TERMID, TERMNAME, TERMDEFINITION, TERMBID) VALUES (-110, 'Термин', :BLOB, -100)",
        "INSERT INTO JX_THEORYFRAGMENT (TFID, TFNAME, BASEID) VALUES (-111, 'Фрагмент', -100)",
        "INSERT INTO JX_TFZUN (TFID, ZUNID, TFORDER) VALUES (-111, -102, 1)",
        "INSERT INTO JX_PAGETYPE (PAGETYPEID, TYPELISTNAME, BASEID) VALUES (-112, 'Схемы', -100)",
        "INSERT INTO JX_PAGE (PID, NAME, PAGETYPE, PAGEORDER) VALUES (-113, 'Схема', -112, 1)",
        "INSERT INTO JX_LESSON (LID, NAME, BASEID, LORDER) VALUES (-114, 'Урок', -100, 1)",
        "INSERT INTO JX_LESSONMATERIAL (LMID, NAME, LESSONID, LMTYPE, LMORDER, PAGEID) VALUES (-115, 'М', -114, 1, 1, -113)",
        "INSERT INTO JX_EXPERIMENT (EXPID, EXPTYPE, INSTRUCTION, SAFETYAID, EXPERIMENT, BASEID, EXPORDER, NAME) "
        "VALUES (-116, 1, :BLOB, :BLOB, :BLOB, -100, 1, 'Опыт')",
        "INSERT INTO JX_DICTANT (DICTID, NAME, BASEID) VALUES (-117, 'Диктант', -100)",
        "INSERT INTO JX_ZUNLINK (ZUNID, PARENTID) VALUES (-102, -202)",
    };
    // The value is passed just to the statements that name it. One value serves a repeated :BLOB,
    // as in the experiment with its three required blobs.
    for (const QString& sql : inserts)
        tr.execute(sql, sql.contains(QLatin1String(":BLOB")) ? fb::Params{{QStringLiteral("BLOB"), QByteArray("x")}}
                                                             : fb::Params{});

    // This also needs the protection of the default set to give way: set -100 may be deleted here
    // because its course goes, while deleting the set alone is refused.
    tr.execute(QStringLiteral("DELETE FROM BASEDICT WHERE BID = -100"));
    // The tables without a WHERE must be empty, because addCourse puts nothing into them for
    // course -200. TARNEL and JX_TESTSET do have rows of that course, so they are counted by
    // course, and the two checks after the loop make sure that those rows are left.
    const char* const material[] = {
        "SELECT COUNT(*) FROM TARNEL WHERE BASEID = -100",  "SELECT COUNT(*) FROM JX_TESTSET WHERE BASEID = -100",
        "SELECT COUNT(*) FROM JX_TERM",                     "SELECT COUNT(*) FROM JX_THEORYFRAGMENT",
        "SELECT COUNT(*) FROM JX_TFZUN",                    "SELECT COUNT(*) FROM JX_PAGE",
        "SELECT COUNT(*) FROM JX_LESSON",                   "SELECT COUNT(*) FROM JX_LESSONMATERIAL",
        "SELECT COUNT(*) FROM JX_EXPERIMENT",               "SELECT COUNT(*) FROM JX_DICTANT",
        "SELECT COUNT(*) FROM JX_ZUNLINK",
    };
    for (const char* sql : material)
        EXPECT_EQ(count(QString::fromLatin1(sql)), 0) << sql;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARNEL WHERE BASEID = -200")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JX_TESTSET WHERE BASEID = -200")), 1);
}

TEST_F(UpdatedDatabase, DeletingAUnitDeletesItsLinks)
{
    addCourse(-100);
    tr.execute(QStringLiteral("INSERT INTO ZUNDICT (ZID, ZTOPICID, ZNAME) VALUES (-120, -101, 'Вторая')"));
    // Unit -102 is the parent in this link and -120 the child. The parent is deleted, so the row
    // has to go by the cascade on PARENTID; the course test above covers the cascade on ZUNID.
    tr.execute(QStringLiteral("INSERT INTO JX_ZUNLINK (ZUNID, PARENTID) VALUES (-120, -102)"));
    tr.execute(QStringLiteral("INSERT INTO JX_THEORYFRAGMENT (TFID, TFNAME, BASEID) VALUES (-111, 'Фрагмент', -100)"));
    tr.execute(QStringLiteral("INSERT INTO JX_TFZUN (TFID, ZUNID, TFORDER) VALUES (-111, -102, 1)"));
    tr.execute(QStringLiteral("INSERT INTO JX_TFZUN (TFID, ZUNID, TFORDER) VALUES (-111, -120, 1)"));
    tr.execute(QStringLiteral("DELETE FROM ZUNDICT WHERE ZID = -102"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JX_ZUNLINK")), 0);
    // The fragment was attached to both units. Just the row of the deleted unit disappears, and
    // the one of unit -120 keeps the fragment in use.
    EXPECT_EQ(query(QStringLiteral("SELECT ZUNID FROM JX_TFZUN")), QStringList{QStringLiteral("-120")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JX_THEORYFRAGMENT")), 1); // the fragment is the course's
}

TEST_F(UpdatedDatabase, DeletingAPageOrAUserClearsTheReferences)
{
    addCourse(-100);
    tr.execute(QStringLiteral("INSERT INTO JX_PAGETYPE (PAGETYPEID, TYPELISTNAME, BASEID) VALUES (-112, 'Схемы', -100)"));
    tr.execute(QStringLiteral("INSERT INTO JX_PAGE (PID, NAME, PAGETYPE, PAGEORDER) VALUES (-113, 'Схема', -112, 1)"));
    tr.execute(QStringLiteral("INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE, SUPPORTSCHEME) "
                              "VALUES (-130, -102, 'Вопрос', 'A', -113)"));
    tr.execute(QStringLiteral("INSERT INTO USERDICT (USERID, USERNAME) VALUES (7, 'Учитель')"));
    tr.execute(QStringLiteral("UPDATE TARNEL SET BANOWNER = 7, EDITBAN = 1 WHERE TID = -103"));

    tr.execute(QStringLiteral("DELETE FROM JX_PAGE WHERE PID = -113"));
    // The question survives the page and its reference becomes null, which gives the empty cell
    // after the bar in "-130|".
    EXPECT_EQ(query(QStringLiteral("SELECT QID, SUPPORTSCHEME FROM JX_QUESTION")), QStringList{QStringLiteral("-130|")});
    tr.execute(QStringLiteral("DELETE FROM USERDICT WHERE USERID = 7"));
    // The ban outlives the user who set it: BANOWNER becomes null and EDITBAN stays 1, hence "|1".
    EXPECT_EQ(query(QStringLiteral("SELECT BANOWNER, EDITBAN FROM TARNEL")), QStringList{QStringLiteral("|1")});
}

// ---------------------------------------------------------------------------
// Rows through the chain.

namespace {

// Starting-state rows: two courses, learning units with questions of plain
// rich text, answers, a header, tests with question lists and groups, results.
const QString RowsScript = QStringLiteral(R"(
INSERT INTO BASEDICT (BID, BNAME, BCODE) VALUES (-1, 'Алгебра', '-1');
INSERT INTO BASEDICT (BID, BNAME, BCODE) VALUES (-2, 'Физика', '-2');
INSERT INTO TOPICDICT (TID, TBASEID, TNAME) VALUES (-10, -1, 'Уравнения');
INSERT INTO ZUNDICT (ZID, ZTOPICID, ZNAME) VALUES (-100, -10, 'Линейные уравнения');
INSERT INTO ZUNDICT (ZID, ZTOPICID, ZNAME) VALUES (-101, -10, 'Без вопросов');
INSERT INTO JX_HEADER (HEADERID, BASEID, HEADERNAME, HEADER) VALUES (-50, -1, 'Общий', '{\rtf1\ansi Решите: «x + 1 = 2»}');
INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE, QFORMID, QLEVEL, HEADERID, ANSWER, QUESTION)
  VALUES (-1000, -100, 'Б вопрос', 'A', 0, 1, -50, NULL, '{\rtf1\ansi\ansicpg1251 Сколько будет 2+2? \''e0}');
INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE, QFORMID, QLEVEL, HEADERID, ANSWER, QUESTION)
  VALUES (-1001, -100, 'А вопрос', 'S', 0, 1, -50, NULL, 'Соедините пары');
INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE, QFORMID, QLEVEL, HEADERID, ANSWER, QUESTION)
  VALUES (-1002, -100, 'В вопрос', 'B', 1, 2, -50, 'ответ', NULL);
INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE, QFORMID, QLEVEL, HEADERID, ANSWER, QUESTION)
  VALUES (-1003, -100, 'Г вопрос', 'A', 0, 1, -50, NULL, '');
INSERT INTO JX_ANSWER (ANSWERID, QUESTIONID, NUM, ISCORRECT, VARIANT) VALUES (-1, -1000, 1, 0, 'Четыре');
INSERT INTO JX_ANSWER (ANSWERID, QUESTIONID, NUM, ISCORRECT, VARIANT) VALUES (-2, -1001, 1, 0, 'Левая|правая');
INSERT INTO JX_ANSWER (ANSWERID, QUESTIONID, NUM, ISCORRECT, VARIANT) VALUES (-3, -1001, 2, 0, NULL);
INSERT INTO TARNEL (TID, BASEID, TNAME, TTYPE, MAXTIME) VALUES (-7, -1, 'Тест по алгебре', 0, '00:20:00');
INSERT INTO TARNEL (TID, BASEID, TNAME, TTYPE) VALUES (-8, -2, 'Тест по физике', 1);
INSERT INTO JX_TESTQUESTION (TQID, TESTID, QUESTIONID) VALUES (-71, -7, -1001);
INSERT INTO JX_TESTQUESTION (TQID, TESTID, QUESTIONID) VALUES (-72, -7, -1002);
INSERT INTO JX_TESTQUESTION (TQID, TESTID, QUESTIONID) VALUES (-73, -7, -1003);
INSERT INTO JX_TESTQUESTION (TQID, TESTID, QUESTIONID) VALUES (-74, -7, -1000);
INSERT INTO JX_GROUP (GID, TESTID, GROUPNAME, QUESTIONCOUNT) VALUES (-80, -8, 'Группа Б', 1);
INSERT INTO JX_GROUP (GID, TESTID, GROUPNAME, QUESTIONCOUNT) VALUES (-81, -8, 'Группа А', 2);
INSERT INTO JX_GROUPQUESTION (GQID, GROUPID, QUESTIONID) VALUES (-90, -81, -1001);
INSERT INTO JX_GROUPQUESTION (GQID, GROUPID, QUESTIONID) VALUES (-91, -81, -1000);
INSERT INTO JX_GROUPQUESTION (GQID, GROUPID, QUESTIONID) VALUES (-92, -80, -1002);
INSERT INTO MARKPERCENTS (MARK, PERCENT) VALUES (5, 90);
INSERT INTO MARKPERCENTS (MARK, PERCENT) VALUES (4, 70);
INSERT INTO FORMDICT (FORMCODE, FORMNAME) VALUES (1, '5А');
INSERT INTO SCBOYDIC (SCBOYCODE, FORM, FIRSTNAME, NAME) VALUES (1, 1, 'Иванов', 'Пётр');
INSERT INTO TESTS (TID, TNAME, TBASEID) VALUES (1, 'Тест по алгебре', -1);
INSERT INTO TESTINFO (TIID, TIUSERID, TITESTID, TIQALL, TIQRIGHT, TIMARK) VALUES (1, 1, 1, 4, 3, 4);
INSERT INTO JX_RESULT (TESTINFOID, QUESTIONID, ANSWER, SUCCESSPERCENT) VALUES (1, -1002, 'ответ', 100);
INSERT INTO JX_USERCONFIG (UCID, USERID, KEYSTR, VALUESTR) VALUES (1, 1, 'K', 'V');
)");

} // namespace

TEST(UpdateSteps, ChainKeepsEveryRowAndText)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    QStringList tables;
    {
        fb::Transaction tr(*db);
        tr.start();
        tables = userTables(tr);
    }
    // The column names have to be read before the update, while the tables still have their
    // starting form. Both dumps use this one list.
    const auto columns = startingColumns(*db, tables);
    const QStringList before = dumpStartingTables(*db, tables, columns);
    // Two empty dumps would be equal too, so this makes sure that the comparison after the chain
    // has rows to compare.
    ASSERT_TRUE(before.size() > 30);

    ASSERT_TRUE(runSteps(*db, TarnelLastUpdate));
    EXPECT_EQ(dumpStartingTables(*db, tables, columns), before) << "rows changed";

    // The converted columns are of the compressed sub_type now and their
    // plain texts still read back, also Cyrillic and RTF escapes.
    RegisterZipBlobFilter(*db, 0);
    {
        fb::Transaction tr(*db);
        tr.start();
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT QUESTION FROM JX_QUESTION WHERE QID = -1000")).toBytes(),
                  os::toCp1251(QStringLiteral("{\\rtf1\\ansi\\ansicpg1251 Сколько будет 2+2? \\'e0}")));
        // An empty text and a null must stay different through the conversion: question -1003 was
        // stored with an empty text and gives empty bytes, and question -1002 without a text stays
        // null.
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT QUESTION FROM JX_QUESTION WHERE QID = -1003")).toBytes(), QByteArray());
        EXPECT_TRUE(tr.queryValue(QStringLiteral("SELECT QUESTION FROM JX_QUESTION WHERE QID = -1002")).isNull());
        // New texts written through the filter are stored compressed and read back.
        tr.execute(QStringLiteral("UPDATE JX_HEADER SET HEADER = :H WHERE HEADERID = -50"),
                   {{QStringLiteral("H"), os::toCp1251(QStringLiteral("{\\rtf1 Новый заголовок}"))}});
        EXPECT_EQ(os::fromCp1251(tr.queryValue(QStringLiteral("SELECT HEADER FROM JX_HEADER")).toBytes()),
                  QStringLiteral("{\\rtf1 Новый заголовок}"));
    }

    // Step 2: correct pairs of matching questions; units numbered from 1 in
    // the order QFORMID descending, QLEVEL, QTYPE, NAME.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT ANSWERID, ISCORRECT FROM JX_ANSWER ORDER BY ANSWERID DESC")),
              (QStringList{QStringLiteral("-1|0"), QStringLiteral("-2|1"), QStringLiteral("-3|0")}));
    // Traced for the four questions of unit -100: -1002 is the one with QFORMID 1 and comes first.
    // The others have form 0 and level 1, so the type decides: A for -1000 and -1003, then S for
    // -1001. Between the two of type A the name decides, "Б вопрос" before "Г вопрос". Question
    // -1001 is last although its name would sort first.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT QID, JX_ORDER FROM JX_QUESTION ORDER BY JX_ORDER")),
              (QStringList{QStringLiteral("-1002|1"), QStringLiteral("-1000|2"), QStringLiteral("-1003|3"),
                           QStringLiteral("-1001|4")}));
    // Step 26: test questions by QTYPE, HEADERID desc, QLEVEL, QID desc; groups by
    // name, each group's questions after it.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TQID, JX_ORDER FROM JX_TESTQUESTION ORDER BY JX_ORDER")),
              (QStringList{QStringLiteral("-74|1"), QStringLiteral("-73|2"), QStringLiteral("-72|3"),
                           QStringLiteral("-71|4")}));
    // The groups go by name, so "Группа А" with id -81 gets 1, although it was inserted after
    // "Группа Б" with id -80.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT GID, JX_ORDER FROM JX_GROUP ORDER BY JX_ORDER")),
              (QStringList{QStringLiteral("-81|1"), QStringLiteral("-80|2")}));
    // Numbering starts again at 1 in each group, so -91 and -92 both have 1. In group -81 the row
    // -91 holds question -1000 of type A and precedes -90 with question -1001 of type S.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT GQID, JX_ORDER FROM JX_GROUPQUESTION ORDER BY GROUPID, JX_ORDER")),
              (QStringList{QStringLiteral("-91|1"), QStringLiteral("-90|2"), QStringLiteral("-92|1")}));
    // Step 18: one default set per course, every test in its course's set.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TESTSETID, BASEID, TESTSETNAME FROM JX_TESTSET ORDER BY 1")),
              (QStringList{QStringLiteral("-2|-2|Тесты по курсу"), QStringLiteral("-1|-1|Тесты по курсу")}));
    // The set of each test equals its course, -2 for test -8 and -1 for test -7. ISTEST and
    // ENABLED were added by the steps, and these older rows must have received the default 1.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TID, TESTSETID, ISTEST, ENABLED FROM TARNEL ORDER BY TID")),
              (QStringList{QStringLiteral("-8|-2|1|1"), QStringLiteral("-7|-1|1|1")}));
}

TEST(UpdateSteps, ChainFromAnIntermediateVersionReachesTheSameStructure)
{
    // The reference goes through all steps in one run and holds no rows. The other database is
    // filled and stops at version 20 on the way, so equal texts show that the structure depends
    // neither on the data nor on where a run was interrupted.
    auto fresh = startingState();
    auto freshDb = fresh->connect();
    ASSERT_TRUE(runSteps(*freshDb, TarnelLastUpdate));

    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 20));
    EXPECT_EQ(storedVersion(*db), 20);
    ASSERT_TRUE(runSteps(*db, TarnelLastUpdate));
    EXPECT_EQ(storedVersion(*db), 39);
    EXPECT_EQ(describeDatabase(*db), describeDatabase(*freshDb));
}

TEST(UpdateSteps, PellumChainStopsAt32AndTarnelCompletesIt)
{
    // A test of a course that no longer exists: it keeps no test set until
    // step 36 removes it.
    auto tmp = startingState(RowsScript + QStringLiteral("INSERT INTO TARNEL (TID, BASEID, TNAME) VALUES (-9, -3, 'Сирота');"));
    auto db = tmp->connect();

    // Registered once just to count the steps. The list is freed again before runSteps, which
    // registers its own.
    RegisterPellumUpdates();
    EXPECT_EQ(BaseUpdates().size(), 32);
    FreeBaseUpdates();
    ASSERT_TRUE(runSteps(*db, PellumLastUpdate));
    EXPECT_EQ(storedVersion(*db), 32);
    // JX_SUBJECT belongs to the structure of version 39, so its absence shows that none of the
    // later steps ran along.
    EXPECT_FALSE(value(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'JX_SUBJECT'"))
                     .toInt());
    // Test -9 belongs to course -3, which does not exist, so there is no default set for it and
    // TESTSETID stays null. The column therefore has to allow nulls at this version.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TID, TESTSETID FROM TARNEL ORDER BY TID")),
              (QStringList{QStringLiteral("-9|"), QStringLiteral("-8|-2"), QStringLiteral("-7|-1")}));

    ASSERT_TRUE(runSteps(*db, TarnelLastUpdate));
    EXPECT_EQ(storedVersion(*db), 39);
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TID FROM TARNEL ORDER BY TID")),
              (QStringList{QStringLiteral("-8"), QStringLiteral("-7")}));
    // The column can refuse nulls now because the test without a set has been removed. Making it
    // NOT NULL with such a row still there would not hold.
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("TARNEL")).contains(QStringLiteral("TESTSETID DINT NN")));
}

// ---------------------------------------------------------------------------
// Single steps and their edge cases.

TEST(UpdateSteps, FailingConversionOfBlobsLeavesTheDatabaseAsItWas)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    // Stops right below the step under test, so that step 8 is the one step due and its failure
    // cannot be mixed up with another.
    ASSERT_TRUE(runSteps(*db, 7));
    exec(*db, QStringLiteral("CREATE EXCEPTION E_REFUSED 'изменение запрещено'"));
    exec(*db, QStringLiteral("CREATE TRIGGER HEADER_REFUSE FOR JX_HEADER BEFORE UPDATE AS BEGIN EXCEPTION E_REFUSED; END"));
    // The conversion also covers JX_QUESTION, while the refusing trigger sits on JX_HEADER. The
    // texts are kept here because expectStepRefused compares structure and version, not rows.
    const QStringList texts = rows(*db, QStringLiteral("SELECT QID, QUESTION FROM JX_QUESTION ORDER BY QID"));

    expectStepRefused(*db, 8, {QStringLiteral("Обновление 8.")});
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT QID, QUESTION FROM JX_QUESTION ORDER BY QID")), texts);

    // Nothing is left in the way of the next start.
    exec(*db, QStringLiteral("DROP TRIGGER HEADER_REFUSE"));
    // The same step has to pass once the trigger is gone. Helper columns or objects left by the
    // failed attempt would get in its way here.
    EXPECT_TRUE(runSteps(*db, 8));
    // Looks at the last column on purpose: HEADER was the last one before, and the converted
    // column has to be there again.
    EXPECT_EQ(columnsOf(*db, QStringLiteral("JX_HEADER")).last(), QStringLiteral("HEADER BLOB -5 SEG 4096"));
}

// Objects that use a converted column are made again from their source; one
// that cannot be made again stops the step with its name.
TEST(UpdateSteps, BlobConversionKeepsTheObjectsThatUseTheColumns)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 7));
    // The first view uses the converted column itself. The second reads just QID, but from the
    // first view, so it has to go before V_Q is dropped and come back after V_Q is there again.
    exec(*db, QStringLiteral("CREATE VIEW V_Q AS SELECT QID, QUESTION FROM JX_QUESTION"));
    exec(*db, QStringLiteral("CREATE VIEW V_Q_IDS (ID) AS SELECT QID FROM V_Q WHERE QID < 0"));
    // Dropping a view takes its privileges with it, so the grant comes back only if the step
    // restores it.
    exec(*db, QStringLiteral("GRANT SELECT ON V_Q TO PUBLIC"));
    exec(*db, QStringLiteral("CREATE TABLE Q_LOG (QID INTEGER, NOTE VARCHAR(20))"));
    exec(*db, QStringLiteral("CREATE TRIGGER Q_HINT_LOG FOR JX_QUESTION AFTER UPDATE AS BEGIN "
                             "INSERT INTO Q_LOG VALUES (NEW.QID, IIF(NEW.HINT IS NULL, 'без подсказки', 'подсказка')); END"));
    // The procedure reads SOLUTION, one of the converted columns. Its header has a NOT NULL
    // parameter and one with a default, which are easily lost when a header is put together again
    // from the system tables.
    exec(*db, QStringLiteral("CREATE PROCEDURE P_SOLVED (FROM_ID INTEGER NOT NULL, TAG VARCHAR(10) = 'всё') "
                             "RETURNS (N INTEGER, T VARCHAR(10)) AS BEGIN "
                             "SELECT COUNT(*) FROM JX_QUESTION WHERE QID >= :FROM_ID AND SOLUTION IS NULL INTO :N; "
                             "T = TAG; SUSPEND; END"));
    const QString procedureHeader = QStringLiteral(
        "SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, P.RDB$NULL_FLAG, P.RDB$DEFAULT_SOURCE, F.RDB$FIELD_TYPE, "
        "F.RDB$CHARACTER_LENGTH FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
        "WHERE P.RDB$PROCEDURE_NAME = 'P_SOLVED' ORDER BY 2, P.RDB$PARAMETER_NUMBER");
    // The header as the system tables describe it before the step: names, direction, null flags,
    // defaults, types and lengths. The same query at the end has to give the same rows.
    const QStringList header = rows(*db, procedureHeader);

    ASSERT_TRUE(runSteps(*db, 8));
    EXPECT_EQ(storedVersion(*db), 8);
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("JX_QUESTION")).contains(QStringLiteral("QUESTION BLOB -5 SEG 4096")));
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM V_Q")), value(*db, QStringLiteral("SELECT COUNT(*) FROM JX_QUESTION")));
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT ID FROM V_Q_IDS ORDER BY ID")),
              rows(*db, QStringLiteral("SELECT QID FROM JX_QUESTION WHERE QID < 0 ORDER BY QID")));
    // Exactly one row: the privilege is there again and was not granted twice.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = 'V_Q' "
                                        "AND RDB$USER = 'PUBLIC' AND RDB$PRIVILEGE = 'S'")),
              QStringLiteral("1"));
    exec(*db, QStringLiteral("DELETE FROM Q_LOG")); // the step's own copy of the columns fired it
    // Sets a column to its own value, which changes nothing but fires the trigger. The row in
    // Q_LOG then shows that the trigger was made again, is active and can read the converted HINT.
    exec(*db, QStringLiteral("UPDATE JX_QUESTION SET QLEVEL = QLEVEL WHERE QID = -1000"));
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT QID, NOTE FROM Q_LOG")),
              QStringList{QStringLiteral("-1000|") + value(*db, QStringLiteral(
                  "SELECT IIF(HINT IS NULL, 'без подсказки', 'подсказка') FROM JX_QUESTION WHERE QID = -1000"))});
    // The call leaves out TAG, so the second cell shows whether the default survived. The expected
    // count is asked from the table by the same condition and not written down as a number.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT N, T FROM P_SOLVED(-1001)")),
              QStringList{value(*db, QStringLiteral("SELECT COUNT(*) FROM JX_QUESTION WHERE QID >= -1001 AND SOLUTION IS NULL"))
                          + QStringLiteral("|всё")});
    EXPECT_EQ(rows(*db, procedureHeader), header);

    // A view the converted column no longer suits (a collation of a text).
    auto refused = startingState(RowsScript);
    // A new database is needed for the refusal, because the first one is past step 8 by now.
    auto refusedDb = refused->connect();
    ASSERT_TRUE(runSteps(*refusedDb, 7));
    exec(*refusedDb, QStringLiteral("CREATE VIEW V_Q AS SELECT QID, QUESTION FROM JX_QUESTION"));
    exec(*refusedDb, QStringLiteral("CREATE VIEW V_SORTED AS SELECT QID, QUESTION COLLATE PXW_CYRL AS Q FROM JX_QUESTION"));
    expectStepRefused(*refusedDb, 8, {QStringLiteral("\"V_SORTED\"")});
    // Both views must still be there, also V_Q, which could have been made again. The count is
    // needed because describeDatabase does not include views.
    EXPECT_EQ(value(*refusedDb, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('V_Q', 'V_SORTED')")),
              QStringLiteral("2"));
}

// The other kinds of objects that can use a converted column: kept when they
// can be made again, else named before anything changes.
TEST(UpdateSteps, BlobConversionKeepsComputedColumnsChecksAndBlobOutputsAndNamesTheRest)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 7));
    exec(*db, QStringLiteral("ALTER TABLE JX_QUESTION ADD HAS_HINT COMPUTED BY (IIF(HINT IS NULL, 0, 1))"));
    exec(*db, QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT CHK_SOLVED CHECK (SOLUTION IS NULL OR QID <> 0)"));
    // Here the converted column leaves the procedure through a text blob, so the returned texts
    // have to be the same after the column has changed its sub type.
    exec(*db, QStringLiteral("CREATE PROCEDURE P_TEXT RETURNS (ID INTEGER, Q BLOB SUB_TYPE 1) AS BEGIN "
                             "FOR SELECT QID, QUESTION FROM JX_QUESTION ORDER BY QID INTO :ID, :Q DO SUSPEND; END"));
    // Three queries whose results must not change: the values of the computed column, the source
    // of the CHECK constraint and the output of the procedure. The source is found through the
    // triggers by which Firebird implements a CHECK; their generated names are not selected,
    // because they may change.
    const QStringList kept = {
        QStringLiteral("SELECT QID, HAS_HINT FROM JX_QUESTION ORDER BY QID"),
        QStringLiteral("SELECT RC.RDB$RELATION_NAME, T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS CC "
                       "JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = CC.RDB$CONSTRAINT_NAME "
                       "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME "
                       "WHERE RC.RDB$CONSTRAINT_NAME = 'CHK_SOLVED'"),
        QStringLiteral("SELECT ID, Q FROM P_TEXT"),
    };
    QList<QStringList> before;
    for (const QString& sql : kept) {
        before << rows(*db, sql);
        // An empty result before the step would make the comparison after it worthless, so each
        // query has to return something first.
        ASSERT_FALSE(before.last().isEmpty()) << sql.toStdString();
    }
    ASSERT_TRUE(runSteps(*db, 8));
    EXPECT_EQ(storedVersion(*db), 8);
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(rows(*db, kept[i]), before[i]) << kept[i].toStdString();
    // HAS_HINT was added last, so it must still have the highest position in the table. Columns
    // that were made again and appended without being moved back would stand behind it.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'JX_QUESTION' "
                                        "AND RDB$FIELD_NAME = 'HAS_HINT' AND RDB$FIELD_POSITION = (SELECT MAX("
                                        "RDB$FIELD_POSITION) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'JX_QUESTION')")),
              QStringLiteral("1"))
        << "the computed column keeps its place";

    // Each case is an object that reads a converted column from inside a function, standing alone
    // or in a package. The package takes two statements, the header and then the body, and they
    // run in this order.
    const struct
    {
        const char* name;
        QStringList ddl;
    } refused[] = {
        {"F_HINTS", {QStringLiteral("CREATE FUNCTION F_HINTS RETURNS INTEGER AS BEGIN "
                                    "RETURN (SELECT COUNT(HINT) FROM JX_QUESTION); END")}},
        {"PK_Q", {QStringLiteral("CREATE PACKAGE PK_Q AS BEGIN FUNCTION SOLVED RETURNS INTEGER; END"),
                  QStringLiteral("CREATE PACKAGE BODY PK_Q AS BEGIN FUNCTION SOLVED RETURNS INTEGER AS BEGIN "
                                 "RETURN (SELECT COUNT(SOLUTION) FROM JX_QUESTION); END END")}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // A database per case, so that the box named by one object cannot be caused by the other.
        auto other = startingState(RowsScript);
        auto otherDb = other->connect();
        ASSERT_TRUE(runSteps(*otherDb, 7));
        for (const QString& sql : c.ddl)
            exec(*otherDb, sql);
        expectStepRefused(*otherDb, 8, {QStringLiteral("\"%1\"").arg(QLatin1String(c.name))});
    }
}

TEST(UpdateSteps, MissingBlobColumnStopsTheConversionWithItsName)
{
    auto tmp = startingState();
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 7));
    // THEORY is one of the columns step 8 converts. Dropping it after step 7 gives a database that
    // says version 7 but lacks a part of it, and the message has to name both the table and the
    // column.
    exec(*db, QStringLiteral("ALTER TABLE ZUNDICT DROP THEORY"));
    expectStepRefused(*db, 8, {QStringLiteral("Поле \"ZUNDICT.THEORY\" не найдено.")});
}

TEST(UpdateSteps, FailingTestSetStepLeavesTheDatabaseAsItWas)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 17));
    exec(*db, QStringLiteral("CREATE EXCEPTION E_REFUSED 'изменение запрещено'"));
    // Refuses just test -8, so test -7 may already have its set when the step fails. That change
    // has to be undone as well.
    exec(*db, QStringLiteral("CREATE TRIGGER TARNEL_REFUSE FOR TARNEL BEFORE UPDATE AS BEGIN "
                             "IF (NEW.TID = -8) THEN EXCEPTION E_REFUSED; END"));

    expectStepRefused(*db, 18, {QStringLiteral("Обновление 18.")});
    // The minimum build is a row and not structure, so expectStepRefused would not notice it if it
    // stayed behind.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM PREFERENCES WHERE KEYSTR = 'JX_LEARN.MINBUILD'")),
              QStringLiteral("0"));

    exec(*db, QStringLiteral("DROP TRIGGER TARNEL_REFUSE"));
    EXPECT_TRUE(runSteps(*db, 18));
    // The second attempt completes the work for both tests, each in the set with the id of its
    // course.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TID, TESTSETID FROM TARNEL ORDER BY TID")),
              (QStringList{QStringLiteral("-8|-2"), QStringLiteral("-7|-1")}));
}

TEST(UpdateSteps, TestSetStepOnExistingSetsOnlyFillsThem)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 18));
    // A course that came without its default set, and a test of it in another set.
    exec(*db, QStringLiteral("ALTER TRIGGER BASEDICT_AI5 INACTIVE"));
    // With the trigger switched off, course -3 gets no default set. Test -9 is then placed in set
    // -1, which belongs to course -1, so the step has one set to add and one test to move.
    exec(*db, QStringLiteral("INSERT INTO BASEDICT (BID, BNAME) VALUES (-3, 'Химия')"));
    exec(*db, QStringLiteral("ALTER TRIGGER BASEDICT_AI5 ACTIVE"));
    exec(*db, QStringLiteral("INSERT INTO TARNEL (TID, BASEID, TNAME, TESTSETID) VALUES (-9, -3, 'Химия 1', -1)"));
    // Sets the version back so that step 18 runs a second time, now on a database that has its
    // tables, keys and triggers already.
    exec(*db, QStringLiteral("UPDATE PREFERENCES SET VALUESTR = '17' WHERE KEYSTR = 'JX.BASEVERSION'"));
    // Taken after the trigger is active again; otherwise the INACTIVE mark would be part of the
    // text to compare with.
    const QString structure = describeDatabase(*db);

    ASSERT_TRUE(runSteps(*db, 18));
    EXPECT_EQ(describeDatabase(*db), structure);
    // Set -3 has been added, and the sets -1 and -2 are there once each: courses that have their
    // set must not get another.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TESTSETID, BASEID FROM JX_TESTSET ORDER BY 1")),
              (QStringList{QStringLiteral("-3|-3"), QStringLiteral("-2|-2"), QStringLiteral("-1|-1")}));
    EXPECT_EQ(value(*db, QStringLiteral("SELECT TESTSETID FROM TARNEL WHERE TID = -9")), QStringLiteral("-3"));
}

TEST(UpdateSteps, InactiveIndicesBecomeActive)
{
    auto tmp = startingState();
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 16));
    // One index made here on a table of the steps and one of the starting state are switched off.
    // The step therefore has to look for inactive indices and cannot go by a fixed list.
    exec(*db, QStringLiteral("CREATE INDEX JX_THEORYFRAGMENT_NAME ON JX_THEORYFRAGMENT (TFNAME)"));
    exec(*db, QStringLiteral("ALTER INDEX JX_THEORYFRAGMENT_NAME INACTIVE"));
    exec(*db, QStringLiteral("ALTER INDEX JX_USERCONFIG_USER INACTIVE"));
    ASSERT_TRUE(runSteps(*db, 17));
    // Counts over the whole database, so an index that the step itself left inactive would fail
    // the test too.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1")),
              QStringLiteral("0"));
}

TEST(UpdateSteps, TheoryFragmentsOfTheFirstFormAreGivenUp)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 13));
    // At version 13 the table still has the unit and the order in the fragment itself, as TFZUNID
    // and TFORDER. TFID is left out, so the key trigger has to supply it.
    exec(*db, QStringLiteral("INSERT INTO JX_THEORYFRAGMENT (TFZUNID, TFNAME, TFORDER, CONTENT) VALUES (-100, 'Ф', 1, :C)"),
         {{QStringLiteral("C"), QByteArray("x")}});
    ASSERT_TRUE(runSteps(*db, 14));
    // The rows of this form are dropped and not converted. The column CONTENT_THUMB checked next
    // shows that the table now has the new form.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM JX_THEORYFRAGMENT")), QStringLiteral("0"));
    EXPECT_TRUE(
        columnsOf(*db, QStringLiteral("JX_THEORYFRAGMENT")).contains(QStringLiteral("CONTENT_THUMB BLOB -5 SEG 4096")));

    // Without the table the step only creates it.
    exec(*db, QStringLiteral("DROP TABLE JX_THEORYFRAGMENT"));
    // Sets the version back to make step 14 run again, this time with the table gone.
    exec(*db, QStringLiteral("UPDATE PREFERENCES SET VALUESTR = '13' WHERE KEYSTR = 'JX.BASEVERSION'"));
    ASSERT_TRUE(runSteps(*db, 14));
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM JX_THEORYFRAGMENT")), QStringLiteral("0"));
}

TEST(UpdateSteps, TheoryFragmentsMoveToTheirUnitsAndCourses)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 21));
    // Two fragments in different units with different orders, so that mixed-up columns or rows
    // would show in the result.
    exec(*db, QStringLiteral("INSERT INTO JX_THEORYFRAGMENT (TFID, TFZUNID, TFNAME, TFORDER) VALUES (-60, -100, 'Ф1', 2)"));
    exec(*db, QStringLiteral("INSERT INTO JX_THEORYFRAGMENT (TFID, TFZUNID, TFNAME, TFORDER) VALUES (-61, -101, 'Ф2', 1)"));
    ASSERT_TRUE(runSteps(*db, 22));
    // The unit and the order are carried over to JX_TFZUN, one row per fragment: -60 keeps unit
    // -100 with order 2, and -61 keeps unit -101 with order 1.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TFID, ZUNID, TFORDER FROM JX_TFZUN ORDER BY TFID")),
              (QStringList{QStringLiteral("-61|-101|1"), QStringLiteral("-60|-100|2")}));
    // The course is not in the old row. It follows from the unit by way of its topic: units -100
    // and -101 are in topic -10, which belongs to course -1.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT TFID, BASEID FROM JX_THEORYFRAGMENT ORDER BY TFID")),
              (QStringList{QStringLiteral("-61|-1"), QStringLiteral("-60|-1")}));
    // The two columns must be gone from the fragment, so that the link table is the one place that
    // holds this relation.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                        "'JX_THEORYFRAGMENT' AND RDB$FIELD_NAME IN ('TFZUNID', 'TFORDER')")),
              QStringLiteral("0"));
}

TEST(UpdateSteps, ExperimentFilesMadeElsewhereLeaveExperimentsAlone)
{
    auto tmp = startingState();
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 24));
    // A table of the right name with a single column stands for one made by other means. The step
    // must take it as it is: it adds no columns to it and leaves the other tables alone, yet the
    // version moves on to 25.
    exec(*db, QStringLiteral("CREATE TABLE JX_EXPERIMENTFILE (EXPFILEID INTEGER NOT NULL PRIMARY KEY)"));
    const QString structure = describeDatabase(*db);
    ASSERT_TRUE(runSteps(*db, 25));
    EXPECT_EQ(describeDatabase(*db), structure);
    EXPECT_EQ(storedVersion(*db), 25);
}

TEST(UpdateSteps, LessonNamesAreWidenedWithTheirUniqueKeys)
{
    auto tmp = startingState(RowsScript);
    auto db = tmp->connect();
    ASSERT_TRUE(runSteps(*db, 28));
    // A lesson from before the change, to see that its name survives while the column and its
    // unique key are rebuilt.
    exec(*db, QStringLiteral("INSERT INTO JX_LESSON (LID, NAME, BASEID, LORDER) VALUES (-1, 'Урок', -1, 1)"));
    ASSERT_TRUE(runSteps(*db, 29));
    // Fills the widened column to its last character. The letter is Cyrillic, so the limit has to
    // hold for 128 characters of that kind and not just for Latin ones.
    const QString longName(128, QChar(u'ж'));
    exec(*db, QStringLiteral("INSERT INTO JX_LESSON (LID, NAME, BASEID, LORDER) VALUES (-2, :N, -1, 2)"),
         {{QStringLiteral("N"), longName}});
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT NAME FROM JX_LESSON ORDER BY LORDER")),
              (QStringList{QStringLiteral("Урок"), longName}));
    bool refused = false;
    try {
        // Repeats the name of lesson -1 in the same course under the new id -3, so the primary key
        // has no reason to refuse and the error can come from the unique key on course and name.
        exec(*db, QStringLiteral("INSERT INTO JX_LESSON (LID, NAME, BASEID, LORDER) VALUES (-3, 'Урок', -1, 3)"));
    } catch (const fb::Error&) {
        refused = true;
    }
    EXPECT_TRUE(refused) << "the unique key on course and name is back";
}
