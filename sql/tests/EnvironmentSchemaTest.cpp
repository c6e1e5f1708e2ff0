// The starting state of the environment database: what the programs read
// from it must be there, and what their own structure updates add must not
// (an update that adds an existing column or drops a missing constraint
// fails on a fresh database).

#include "platform/fb/Fb.h"
#include "testsupport/TempDatabase.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>
#include <utility>
#include <vector>

using namespace fb;

namespace {

struct TableColumns
{
    const char* table;
    std::vector<const char*> columns;
};

// Every table and column the testing client, its data module and the
// synchronisation read or write in the base dictionaries, the core testing
// tables and the result tables (the columns the update steps add are not
// here: they are not there yet).
const std::vector<TableColumns> kReadByTheTestingSide = {
    {"PREFERENCES", {"USERID", "KEYSTR", "VALUEINT", "VALUESTR"}},
    {"SCHOOLDICT", {"CODE", "SHORTNAME", "UPDATEDATE", "S_NAIMENOVANIE", "S_NOMER", "S_VID", "S_TIP"}},
    {"FORMDICT", {"FORMCODE", "FORMNAME", "FORMNUM", "FORMSTEP", "SCHOOL"}},
    {"SCBOYDIC",
     {"SCBOYCODE", "FORM", "FIRSTNAME", "NAME", "LASTNAME", "UNAME", "UPASSWORD", "ULOCKED", "S_SEX",
      "S_BIRTHDAY", "ISOLDSCBOY", "S_DATA_PRIEMA", "SCHOOL"}},
    {"FORMGROUPDICT", {"FGID", "FGNAME"}},
    {"FORMGROUPS", {"FGID", "FID"}},
    {"USERGROUPDICT", {"UGID", "UGNAME"}},
    {"USERGROUPS", {"UGID", "UID"}},
    {"USERFILES", {"RECID", "USERID", "BASEID", "FILENAME", "FCONT"}},
    {"TREE", {"NODEID", "NODENAME", "ZUNID", "NODETYPE", "PARENTID", "ORDERNO"}},
    {"DICTLIST", {"DICTID", "FROMDB", "CODEFIELD", "NAMEFIELD", "DICTSHORTNAME"}},
    {"USERDICT", {"USERID"}},
    {"ACCDICT", {"USERID", "RESID", "AACTION"}},
    {"RESDICT", {"RESID", "RESUPID", "RESNAME", "AACTION", "DEFACTION", "EXIST", "RESICON"}},
    {"PROGRESID", {"PROGID", "RESID"}},
    {"BASEDICT", {"BID", "BNAME", "BCODE"}},
    {"TOPICDICT", {"TID", "TBASEID", "TNAME", "JX_ORDER"}},
    {"ZUNDICT", {"ZID", "ZTOPICID", "ZNAME", "ZORDER", "JX_ORDER"}},
    {"JX_QUESTION",
     {"QID", "ZUNID", "QFORMID", "QLEVEL", "QTYPE", "NAME", "ANSWER", "ANSWERHINT", "HEADERID",
      "QUESTION", "IGNORESPACES", "CASESENSITIVE"}},
    {"JX_ANSWER", {"ANSWERID", "QUESTIONID", "NUM", "VARIANT", "ISCORRECT"}},
    {"JX_HEADER", {"HEADERID", "HEADER"}},
    {"JX_QUESTIONFORM", {"QUESTIONFORMID", "QUESTIONFORMNAME"}},
    {"TARNEL", {"TID", "TNAME", "BASEID", "TTYPE", "TYEAR", "MAXTIME"}},
    {"JX_TESTQUESTION", {"TQID", "TESTID", "QUESTIONID"}},
    {"JX_GROUP", {"GID", "TESTID", "GROUPNAME", "QUESTIONCOUNT"}},
    {"JX_GROUPQUESTION", {"GQID", "GROUPID", "QUESTIONID"}},
    {"MARKPERCENTS", {"MARK", "PERCENT"}},
    {"JX_USERCONFIG", {}},
    {"TESTS", {"TID", "TNAME", "TFILENAME", "TBASEID"}},
    {"TESTINFO", {"TIID", "TIUSERID", "TITESTID", "TIDATE", "TIEXECTIME", "TIQALL", "TIQRIGHT", "TIMARK"}},
    {"TESTRESULT", {"TRTESTINFOID", "TRZUNID", "TRPERCENT"}},
    {"ZUNRESULT", {"ZRUSERID", "ZRZUNID", "ZRPERCENT", "ZRDATE"}},
    {"JX_RESULT", {"TESTINFOID", "QUESTIONID", "ANSWER", "SUCCESSPERCENT"}},
};

// Every table and column the administration programs (the user manager and
// the data manager) read or write before any of their own updates ran.
// PERSDICT and DELETEDRECS are read only when present and stay out.
const std::vector<TableColumns> kReadByTheAdministrationSide = {
    {"PREFERENCES", {"USERID", "KEYSTR", "VALUEINT", "VALUESTR", "VALUEBLOB"}},
    {"USERDICT", {"USERID", "USERNAME", "USERPASS", "DESCRIPTION"}},
    {"ACCDICT", {"USERID", "RESID", "AACTION", "ADDINFO"}},
    {"RESDICT", {"RESID", "RESUPID", "RESICON", "RESNAME", "AACTION", "DEFACTION", "EXIST"}},
    {"PROGRESID", {"PROGID", "RESID"}},
    {"EDITFLAG", {"FLAGID", "FLAGVALUE"}},
    {"TTDICT", {"TTCODE", "TTDATA"}},
    {"SYSTABLES",
     {"SYSTABLEID", "TABLENAME", "VIEW_NAME", "VIEW_INFO", "NAME", "NAME3", "FIELDCODE", "FIELDNAME", "FIELDNAME2",
      "FIELDSORT", "INHERIT_FROM", "ADDOBJECTS", "HASCARD", "NAMESEND"}},
    {"LINKNAME", {"SECTION", "PARAM", "VALUE"}},
};

// Added by the programs themselves when they first run.
const std::vector<std::pair<const char*, const char*>> kAddedByThePrograms = {
    {"ZUNDICT", "THEORY"},         {"ZUNDICT", "ISSUM"},          {"JX_ANSWER", "RELATION"},
    {"JX_QUESTION", "PICTURE"},    {"JX_QUESTION", "HINT"},       {"JX_QUESTION", "JX_ORDER"},
    {"JX_QUESTION", "PARENTID"},   {"JX_QUESTION", "CONTENTLINEID"},
    {"JX_QUESTION", "SUPPORTSCHEME"},
    {"TARNEL", "ENABLED"},         {"TARNEL", "TRAINING"},        {"TARNEL", "TESTSETID"},
    {"TARNEL", "SCALEID"},         {"TARNEL", "ISTEST"},          {"TARNEL", "ALLOWONCE"},
    {"JX_TESTQUESTION", "JX_ORDER"}, {"JX_GROUP", "JX_ORDER"},    {"JX_GROUPQUESTION", "JX_ORDER"},
    {"MARKPERCENTS", "SCALEID"},   {"BASEDICT", "SUBJID"},
    {"USERDICT", "PARENTID"},      {"FORMDICT", "FORMINDEX"},     {"SCBOYDIC", "WEB_COUNTER"},
};

// The testing tables that exist before the update steps; every other JX_
// table is theirs.
const QSet<QString> kCoreTestingTables = {
    "JX_QUESTION", "JX_ANSWER", "JX_HEADER", "JX_QUESTIONFORM", "JX_TESTQUESTION",
    "JX_GROUP", "JX_GROUPQUESTION", "JX_RESULT", "JX_USERCONFIG",
};

class EnvironmentSchema : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_tmp = new testsupport::TempDatabase();
        s_tmp->runScriptFile(QStringLiteral(ENVIRONMENT_SQL));
    }
    static void TearDownTestSuite()
    {
        delete s_tmp;
        s_tmp = nullptr;
    }

    // Every test works in one transaction that is rolled back at its end.
    EnvironmentSchema() : db(s_tmp->connect()), tr(*db) { tr.start(); }

    QSet<QString> userTables()
    {
        QSet<QString> names;
        for (const Row& r : tr.queryRows(QStringLiteral(
                 "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0")))
            names.insert(r[0].toString());
        return names;
    }

    QSet<QString> columnsOf(const QString& table)
    {
        QSet<QString> names;
        for (const Row& r : tr.queryRows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                        "WHERE RDB$RELATION_NAME = :T"),
                                         {{"T", table}}))
            names.insert(r[0].toString());
        return names;
    }

    int count(const QString& sql, const Params& params = {}) { return tr.queryValue(sql, params).toInt(); }

    // A course with one topic and one learning unit; returns the unit's id.
    int addCourseMaterial()
    {
        tr.execute("INSERT INTO BASEDICT (BID, BNAME, BCODE) VALUES (-1, 'Физика', '-1')");
        tr.execute("INSERT INTO TOPICDICT (TID, TBASEID, TNAME, JX_ORDER) VALUES (-2, -1, 'Механика', 1)");
        tr.execute("INSERT INTO ZUNDICT (ZID, ZTOPICID, ZNAME, ZORDER, JX_ORDER) "
                   "VALUES (-3, -2, 'Скорость', 1, 1)");
        return -3;
    }

    // A pupil of the class 5А (made on first use); returns the pupil's code.
    int addPupil(const QString& surname, const QString& name)
    {
        tr.execute("UPDATE OR INSERT INTO FORMDICT (FORMCODE, FORMNAME, FORMNUM) VALUES (1, '5А', 5) "
                   "MATCHING (FORMCODE)");
        tr.execute("INSERT INTO SCBOYDIC (FORM, FIRSTNAME, NAME, LASTNAME) VALUES (1, :F, :N, 'Сергеевич')",
                   {{"F", surname}, {"N", name}});
        return tr.queryValue("SELECT MAX(SCBOYCODE) FROM SCBOYDIC").toInt();
    }

    // Tables and columns of the list that the database lacks.
    QStringList missingOf(const std::vector<TableColumns>& list)
    {
        const QSet<QString> tables = userTables();
        QStringList missing;
        for (const TableColumns& t : list) {
            const QString table = QString::fromLatin1(t.table);
            if (!tables.contains(table)) {
                missing << table;
                continue;
            }
            const QSet<QString> columns = columnsOf(table);
            for (const char* c : t.columns) {
                if (!columns.contains(QString::fromLatin1(c)))
                    missing << table + QLatin1Char('.') + QString::fromLatin1(c);
            }
        }
        return missing;
    }

    static testsupport::TempDatabase* s_tmp;
    std::unique_ptr<Database> db;
    Transaction tr;
};

testsupport::TempDatabase* EnvironmentSchema::s_tmp = nullptr;

TEST_F(EnvironmentSchema, HoldsEveryTableAndColumnTheTestingSideReads)
{
    const QStringList missing = missingOf(kReadByTheTestingSide);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1String(", ")).toStdString();

    // The domains and generators the update steps and the data modules use.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME IN ('DINT', 'DSMALLINT')"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME IN ('BASEGEN', 'DICT_GEN')"), 2);
}

TEST_F(EnvironmentSchema, HoldsWhatTheAdministrationProgramsRead)
{
    const QStringList missing = missingOf(kReadByTheAdministrationSide);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1String(", ")).toStdString();
    const QSet<QString> tables = userTables();
    EXPECT_FALSE(tables.contains(QStringLiteral("PERSDICT")));
    EXPECT_FALSE(tables.contains(QStringLiteral("DELETEDRECS")));

    // The automatic archive's lock row relies on this key.
    QStringList key;
    for (const Row& r : tr.queryRows(QStringLiteral(
             "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
             "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
             "WHERE C.RDB$RELATION_NAME = 'PREFERENCES' AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
             "ORDER BY S.RDB$FIELD_POSITION")))
        key << r[0].toString();
    EXPECT_EQ(key, (QStringList{QStringLiteral("USERID"), QStringLiteral("KEYSTR")}));
}

TEST_F(EnvironmentSchema, LeavesOutWhatTheProgramsAddThemselves)
{
    QStringList present;
    for (const auto& [table, column] : kAddedByThePrograms) {
        if (columnsOf(QString::fromLatin1(table)).contains(QString::fromLatin1(column)))
            present << QString::fromLatin1(table) + QLatin1Char('.') + QString::fromLatin1(column);
    }
    for (const QString& table : userTables()) {
        if (table.startsWith(QLatin1String("JX_")) && !kCoreTestingTables.contains(table))
            present << table;
    }
    EXPECT_TRUE(present.isEmpty()) << present.join(QLatin1String(", ")).toStdString();
}

TEST_F(EnvironmentSchema, HoldsWhatTheUpdateStepsDrop)
{
    // The first step drops UNQ_TARNEL and the scales step MARKPERCENTS_IDX1;
    // both statements fail when the object is missing.
    tr.execute("ALTER TABLE TARNEL DROP CONSTRAINT UNQ_TARNEL");
    tr.execute("DROP INDEX MARKPERCENTS_IDX1");
    tr.rollback();
    tr.start();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UNQ_TARNEL'"), 1);
}

TEST_F(EnvironmentSchema, PupilsGetTheirKeyAndDisplayNameFromTheDatabase)
{
    // The synchronisation files pupils under the school's own row, inserts
    // them without a key and reads the display name back; new pupils are
    // current pupils.
    EXPECT_EQ(count("SELECT FIRST 1 CODE FROM SCHOOLDICT"), 1);
    const int code = addPupil(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
    EXPECT_GT(code, 0);
    const Row r = tr.queryRow("SELECT UNAME, ISOLDSCBOY FROM SCBOYDIC WHERE SCBOYCODE = :C", {{"C", code}});
    EXPECT_EQ(r[0].toString(), QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(r[1].toInt(), 0);

    // The longest names still fit the 61 characters the pupil lists show.
    const int longest = addPupil(QString(30, QChar(0x0416)), QString(30, QChar(0x0416)));
    EXPECT_EQ(tr.queryValue("SELECT CHAR_LENGTH(UNAME) FROM SCBOYDIC WHERE SCBOYCODE = :C", {{"C", longest}})
                  .toInt(),
              61);
}

TEST_F(EnvironmentSchema, QuestionListRowsGetTheirKeyFromTheDatabase)
{
    // The course import writes the question lists of tests and groups
    // without keys.
    const int zun = addCourseMaterial();
    tr.execute("INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE) VALUES (-10, :Z, 'Q1', 'B')", {{"Z", zun}});
    tr.execute("INSERT INTO TARNEL (TID, BASEID, TNAME, TTYPE) VALUES (-20, -1, 'Тест', 1)");
    tr.execute("INSERT INTO JX_GROUP (GID, TESTID, GROUPNAME, QUESTIONCOUNT) VALUES (-30, -20, 'Г', 1)");
    tr.execute("INSERT INTO JX_TESTQUESTION (TESTID, QUESTIONID) VALUES (-20, -10)");
    tr.execute("INSERT INTO JX_GROUPQUESTION (GROUPID, QUESTIONID) VALUES (-30, -10)");
    EXPECT_GT(tr.queryValue("SELECT TQID FROM JX_TESTQUESTION").toInt(), 0);
    EXPECT_GT(tr.queryValue("SELECT GQID FROM JX_GROUPQUESTION").toInt(), 0);
}

TEST_F(EnvironmentSchema, ResultRowsKeepWhatTheTestRunStores)
{
    const int zun = addCourseMaterial();
    const int pupil = addPupil(QStringLiteral("Петрова"), QStringLiteral("Анна"));
    tr.execute("INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE) VALUES (-10, :Z, 'Q1', 'B')", {{"Z", zun}});

    // One TESTS row per test name and course: the second insert of a pair
    // fails, so the storage finds the first row again.
    tr.execute("INSERT INTO TESTS (TID, TNAME, TFILENAME, TBASEID) VALUES (1, 'Тест', '-20', -1)");
    EXPECT_THROW(tr.execute("INSERT INTO TESTS (TID, TNAME, TFILENAME, TBASEID) VALUES (2, 'Тест', '-20', -1)"),
                 Error);
    tr.execute("INSERT INTO TESTS (TID, TNAME, TFILENAME, TBASEID) VALUES (3, 'Тест', '-21', -5)");

    tr.execute("INSERT INTO TESTINFO (TIID, TIUSERID, TITESTID, TIDATE, TIEXECTIME, TIQALL, TIQRIGHT) "
               "VALUES (4, :U, 1, '06.09.2008', '00:12:30', 10, 7)",
               {{"U", pupil}});
    tr.execute("UPDATE TestInfo SET TIMark = 9 WHERE TIID = 4");
    const Value mark = tr.queryValue("SELECT TIMARK FROM TESTINFO WHERE TIID = 4");
    EXPECT_TRUE(mark.isInteger());
    EXPECT_EQ(mark.toInt(), 9);

    // The answer of 250 Cyrillic characters and a percentage with two decimals.
    const QString answer(250, QChar(0x0429));
    tr.execute("INSERT INTO jx_Result (TestInfoID, QuestionID, Answer, SuccessPercent) VALUES (4, -10, :A, 66.67)",
               {{"A", answer}});
    const Row r = tr.queryRow("SELECT ANSWER, SUCCESSPERCENT FROM JX_RESULT WHERE TESTINFOID = 4");
    EXPECT_EQ(r[0].toString(), answer);
    EXPECT_EQ(r[1].toNumeric(), (Numeric{6667, -2}));

    // Removing the pupil takes the attempt and its answers along.
    tr.execute("DELETE FROM SCBOYDIC WHERE SCBOYCODE = :U", {{"U", pupil}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM JX_RESULT"), 0);
}

TEST_F(EnvironmentSchema, DeletingACourseTakesItsMaterialAlong)
{
    const int zun = addCourseMaterial();
    tr.execute("INSERT INTO JX_HEADER (HEADERID, BASEID, HEADERNAME) VALUES (-4, -1, 'Заголовок')");
    tr.execute("INSERT INTO JX_QUESTION (QID, ZUNID, NAME, QTYPE, HEADERID) VALUES (-10, :Z, 'Q1', 'A', -4)",
               {{"Z", zun}});
    tr.execute("INSERT INTO JX_ANSWER (ANSWERID, QUESTIONID, NUM, ISCORRECT) VALUES (-11, -10, 1, 1)");

    tr.execute("DELETE FROM BASEDICT WHERE BID = -1");
    EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM TOPICDICT) + (SELECT COUNT(*) FROM ZUNDICT) + "
                    "(SELECT COUNT(*) FROM JX_HEADER) + (SELECT COUNT(*) FROM JX_QUESTION) + "
                    "(SELECT COUNT(*) FROM JX_ANSWER) FROM RDB$DATABASE"),
              0);
}

TEST_F(EnvironmentSchema, OnePreferenceRowPerUserAndKey)
{
    // The automatic archive locks by inserting its key row uncommitted: a
    // second insert of the same key must fail.
    tr.execute("INSERT INTO Preferences (UserID, KeyStr) VALUES (0, 'COMMON.AUTOARCSTART')");
    EXPECT_THROW(tr.execute("INSERT INTO Preferences (UserID, KeyStr) VALUES (0, 'COMMON.AUTOARCSTART')"), Error);
    tr.execute("INSERT INTO Preferences (UserID, KeyStr, ValueInt) VALUES (5, 'COMMON.AUTOARCSTART', 1)");
}

} // namespace
