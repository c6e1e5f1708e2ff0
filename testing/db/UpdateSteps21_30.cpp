// Steps 21 to 30: lessons, theory fragments per learning unit, experiments
// and their files, the order of test questions and groups, support schemes
// and the longer lesson names.

#include "UpdateSteps.h"

#include "UpdateStepDdl.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

using namespace jxddl;

namespace {

// Gives the rows that Select returns for Owner the numbers 1, 2, 3 … in their
// order, by Update (parameters ORDER and ID). Select returns the key second.
void numberRows(fb::Query& select, fb::Query& update, int owner)
{
    // Select takes the owner by position, so its parameter may have any name, while Update must
    // use exactly ORDER and ID. Both queries belong to the caller and are used again for the next
    // owner.
    select.setParam(0, owner);
    select.execute();
    // The keys are read to the end before the first update, so that the cursor is finished when
    // the rows it ran over are changed.
    QList<int> keys;
    while (select.next())
        keys.append(select.field(1).toInt());
    // If the select returns keys 40, 12 and 33, these rows get 1, 2 and 3. An owner without rows
    // leads to no update at all.
    int n = 0;
    for (int key : keys) {
        update.setParam(QStringLiteral("ORDER"), ++n);
        update.setParam(QStringLiteral("ID"), key);
        update.execute();
    }
}

} // namespace

// Makes lessons and the materials they are built from. JX_LESSONMATERIAL refers to tables of
// earlier steps (pages from 20, terms from 11, fragments from 14), so this step cannot be moved
// ahead of them. Names are unique among the lessons of a course and among the materials of a
// lesson.
void TBaseUpdate_21::DoUpdate()
{
    // Names are made 128 characters long by step 29.
    ExecSQL(QStringLiteral("CREATE TABLE JX_LESSON (\n"
                           "  LID    DINT NOT NULL,\n"
                           "  NAME   VARCHAR(100) NOT NULL,\n"
                           "  BASEID DINT NOT NULL,\n"
                           "  LORDER DINT NOT NULL,\n"
                           "  CONSTRAINT PK_JX_LESSON PRIMARY KEY (LID),\n"
                           "  CONSTRAINT FK_JX_LESSON_BASEID FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT UNQ1_JX_LESSON UNIQUE (BASEID, NAME)\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_LESSON"), QStringLiteral("LID"));
    // The four references ZUNID, PAGEID, TFID and TERMID are nullable, so a material can fill just
    // the one it needs; LMTYPE is required, but no constraint ties it to them. Deleting a page,
    // term, fragment or unit deletes the materials that use it, and the lesson itself remains.
    ExecSQL(QStringLiteral(
        "CREATE TABLE JX_LESSONMATERIAL (\n"
        "  LMID     DINT NOT NULL,\n"
        "  NAME     VARCHAR(100) NOT NULL,\n"
        "  LESSONID DINT NOT NULL,\n"
        "  LMTYPE   DSMALLINT NOT NULL,\n"
        "  LMORDER  DINT NOT NULL,\n"
        "  ZUNID    DINT,\n"
        "  PAGEID   DINT,\n"
        "  TFID     DINT,\n"
        "  TERMID   DINT,\n"
        "  CONSTRAINT PK_JX_LESSONMATERIAL PRIMARY KEY (LMID),\n"
        "  CONSTRAINT UNQ1_JX_LESSONMATERIAL UNIQUE (LESSONID, NAME),\n"
        "  CONSTRAINT FK_JX_LESSONMATERIAL_LESSONID FOREIGN KEY (LESSONID) REFERENCES JX_LESSON (LID) "
        "ON DELETE CASCADE ON UPDATE CASCADE,\n"
        "  CONSTRAINT FK_JX_LESSONMATERIAL_PAGEID FOREIGN KEY (PAGEID) REFERENCES JX_PAGE (PID) "
        "ON DELETE CASCADE ON UPDATE CASCADE,\n"
        "  CONSTRAINT FK_JX_LESSONMATERIAL_TERMID FOREIGN KEY (TERMID) REFERENCES JX_TERM (TERMID) "
        "ON DELETE CASCADE ON UPDATE CASCADE,\n"
        "  CONSTRAINT FK_JX_LESSONMATERIAL_TFID FOREIGN KEY (TFID) REFERENCES JX_THEORYFRAGMENT (TFID) "
        "ON DELETE CASCADE ON UPDATE CASCADE,\n"
        "  CONSTRAINT FK_JX_LESSONMATERIAL_ZUNID FOREIGN KEY (ZUNID) REFERENCES ZUNDICT (ZID) "
        "ON DELETE CASCADE ON UPDATE CASCADE\n"
        ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_LESSONMATERIAL"), QStringLiteral("LMID"));
}

// Turns the single unit stored in a fragment into rows of a link table. The order counts: make the
// table and BASEID, commit, copy the links, work out the course, and drop the old columns last,
// because both data statements still read TFZUNID.
void TBaseUpdate_22::DoUpdate()
{
    // TFZUNID means two things here. In JX_TFZUN it is the key of the link row, while in
    // JX_THEORYFRAGMENT it is the unit the fragment belonged to; the unit in the new table is
    // ZUNID.
    if (!FieldExists(QStringLiteral("JX_TFZUN"), QStringLiteral("TFZUNID"))) {
        ExecSQL(QStringLiteral("CREATE TABLE JX_TFZUN (\n"
                               "  TFZUNID DINT NOT NULL,\n"
                               "  TFID    DINT NOT NULL,\n"
                               "  ZUNID   DINT NOT NULL,\n"
                               "  TFORDER DINT NOT NULL,\n"
                               "  CONSTRAINT PK_JX_TFZUN PRIMARY KEY (TFZUNID),\n"
                               "  CONSTRAINT FK_JX_JX_TFZUN_TF FOREIGN KEY (TFID) REFERENCES JX_THEORYFRAGMENT (TFID) "
                               "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                               "  CONSTRAINT FK_JX_JX_TFZUN_ZUN FOREIGN KEY (ZUNID) REFERENCES ZUNDICT (ZID) "
                               "ON DELETE CASCADE ON UPDATE CASCADE\n"
                               ")"));
        CreateKeyTrigger(*this, QStringLiteral("JX_TFZUN"), QStringLiteral("TFZUNID"));
        // Stays nullable, since the rows get their course only by the UPDATE below.
        ExecSQL(QStringLiteral("ALTER TABLE JX_THEORYFRAGMENT ADD BASEID DINT"));
    }
    // Makes the new table, its key trigger and BASEID usable for the statements below. The insert
    // gives no TFZUNID although that key is NOT NULL, so it depends on the trigger to supply one.
    Transaction()->commitRetaining();

    // A fragment now belongs to its course and is linked to any number of units.
    ExecSQL(QStringLiteral("insert into JX_TFZUN (TFID, ZUNID, TFORDER) SELECT TFID, TFZUNID, TFORDER FROM JX_THEORYFRAGMENT"));
    // The course is found through the old unit: fragment to unit, unit to topic, topic to course.
    // A fragment of unit 9 thus gets the TBASEID of the topic that unit 9 belongs to. If no topic
    // is found, BASEID becomes null.
    ExecSQL(QStringLiteral("UPDATE JX_THEORYFRAGMENT TF SET BASEID = (SELECT TBASEID FROM TOPICDICT T INNER JOIN ZUNDICT Z "
                           "ON (T.TID = Z.ZTOPICID) WHERE ZID = TF.TFZUNID)"));
    // Last use of the old columns was above; from here on a fragment's units and its position in
    // each are found in JX_TFZUN alone.
    ExecSQL(QStringLiteral("ALTER TABLE JX_THEORYFRAGMENT DROP TFZUNID"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_THEORYFRAGMENT DROP TFORDER"));
}

// Builds three levels: experiment, report of a run, and steps of the report. Deleting an
// experiment removes its reports and their steps. The keys to BASEDICT and SCBOYDIC have no delete
// rule yet, so a course with experiments or a user with reports cannot be deleted until step 27
// changes them.
void TBaseUpdate_23::DoUpdate()
{
    // The defaults of SAFETYAID and EXPERIMENT and the required USERID of a
    // report are given up again in step 25.
    ExecSQL(QStringLiteral("CREATE TABLE JX_EXPERIMENT (\n"
                           "  EXPID       INTEGER NOT NULL,\n"
                           "  EXPTYPE     INTEGER NOT NULL,\n"
                           "  INSTRUCTION BLOB SUB_TYPE -5 NOT NULL,\n"
                           "  SAFETYAID   BLOB SUB_TYPE -5 DEFAULT '' NOT NULL,\n"
                           "  EXPERIMENT  BLOB SUB_TYPE 0 DEFAULT '' NOT NULL,\n"
                           "  ENABLED     SMALLINT DEFAULT 0 NOT NULL,\n"
                           "  BASEID      INTEGER NOT NULL,\n"
                           "  EXPORDER    INTEGER NOT NULL,\n"
                           "  NAME        VARCHAR(128) NOT NULL,\n"
                           "  TRAINING    SMALLINT DEFAULT 0 NOT NULL,\n"
                           "  CONSTRAINT PK_JX_EXPERIMENT PRIMARY KEY (EXPID),\n"
                           "  CONSTRAINT FK_JX_EXPERIMENT_BASEDICT FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID)\n"
                           ")"));
    // Experiment names are unique within a course, so two courses may use the same one.
    ExecSQL(QStringLiteral("CREATE UNIQUE INDEX JX_EXPERIMENT_NAME_BID_UNQ ON JX_EXPERIMENT (BASEID, NAME)"));
    // The trigger name is passed here explicitly. Its spelling is part of the database, so a
    // statement that alters or drops the trigger has to repeat it letter by letter.
    CreateKeyTrigger(*this, QStringLiteral("JX_EXPERIMENT"), QStringLiteral("EXPID"), QStringLiteral("JX_EXPRERIMENT_BI"));
    ExecSQL(QStringLiteral("CREATE TABLE JX_EXPREPORT (\n"
                           "  ERID         INTEGER NOT NULL,\n"
                           "  REPORTTIME   TIMESTAMP NOT NULL,\n"
                           "  EXPERIMENTID INTEGER NOT NULL,\n"
                           "  PERCENTAGE   FLOAT,\n"
                           "  USERID       INTEGER NOT NULL,\n"
                           "  CONSTRAINT PK_JX_EXPREPORT PRIMARY KEY (ERID),\n"
                           "  CONSTRAINT FK_JX_EXPREPORT_EXPERIMENT FOREIGN KEY (EXPERIMENTID) "
                           "REFERENCES JX_EXPERIMENT (EXPID) ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT FK_JX_EXPREPORT_SCBOYDIC FOREIGN KEY (USERID) REFERENCES SCBOYDIC (SCBOYCODE)\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_EXPREPORT"), QStringLiteral("ERID"));
    // PERCENTAGE may be null, so a step can be stored without a result, but DATA and HINT are
    // required.
    ExecSQL(QStringLiteral("CREATE TABLE JX_EXPREPORTSTEP (\n"
                           "  ERSID       INTEGER NOT NULL,\n"
                           "  EXPREPORTID INTEGER NOT NULL,\n"
                           "  HINT        BLOB SUB_TYPE 1 NOT NULL,\n"
                           "  DATATYPE    INTEGER NOT NULL,\n"
                           "  DATA        BLOB SUB_TYPE 0 NOT NULL,\n"
                           "  PERCENTAGE  FLOAT,\n"
                           "  STEPORDER   INTEGER NOT NULL,\n"
                           "  CONSTRAINT PK_JX_EXPREPORTSTEP PRIMARY KEY (ERSID),\n"
                           "  CONSTRAINT FK_JX_EXPREPORTSTEP_EXPREPORT FOREIGN KEY (EXPREPORTID) "
                           "REFERENCES JX_EXPREPORT (ERID) ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_EXPREPORTSTEP"), QStringLiteral("ERSID"));
}

// Step 20 makes JX_PAGETYPE without TYPENAME, so for a table made there nothing happens. The check
// is for tables that do have the column; an unconditional drop would fail on the others.
void TBaseUpdate_24::DoUpdate()
{
    if (FieldExists(QStringLiteral("JX_PAGETYPE"), QStringLiteral("TYPENAME")))
        ExecSQL(QStringLiteral("ALTER TABLE JX_PAGETYPE DROP TYPENAME"));
}

// The files table marks the whole step as done: if it exists, the changes to reports and
// experiments below are skipped as well.
void TBaseUpdate_25::DoUpdate()
{
    // Another program may have made the files table and these changes already.
    if (FieldExists(QStringLiteral("JX_EXPERIMENTFILE"), QStringLiteral("EXPFILEID")))
        return;
    // A file always has a course, while its experiment is optional, so a file can serve a course
    // without being tied to one experiment. Deleting the course or the named experiment removes
    // the file.
    ExecSQL(QStringLiteral("CREATE TABLE JX_EXPERIMENTFILE (\n"
                           "  EXPFILEID    INTEGER NOT NULL,\n"
                           "  NAME         VARCHAR(255) NOT NULL,\n"
                           "  CONTENT      BLOB SUB_TYPE 0 NOT NULL,\n"
                           "  BASEID       INTEGER NOT NULL,\n"
                           "  EXPERIMENTID INTEGER,\n"
                           "  CONSTRAINT PK_JX_EXPERIMENTFILE PRIMARY KEY (EXPFILEID),\n"
                           "  CONSTRAINT FK_JX_EXPERIMENTFILE_BASEDICT FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT FK_JX_EXPERIMENTFILE_EXPERIMENT FOREIGN KEY (EXPERIMENTID) "
                           "REFERENCES JX_EXPERIMENT (EXPID) ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_EXPERIMENTFILE"), QStringLiteral("EXPFILEID"));
    // Allows a report without a user. The foreign key to SCBOYDIC stays, as it checks only values
    // that are not null.
    DropNotNull(*this, QStringLiteral("JX_EXPREPORT"), QStringLiteral("USERID"));
    // Step 23 declared both columns NOT NULL with a default. Without the default, an insert into
    // JX_EXPERIMENT has to supply them itself.
    DropDefault(*this, QStringLiteral("JX_EXPERIMENT"), QStringLiteral("SAFETYAID"));
    DropDefault(*this, QStringLiteral("JX_EXPERIMENT"), QStringLiteral("EXPERIMENT"));
    CommitAndReconnect();
}

// Gives test questions, groups and the questions inside groups a stored order, starting from the
// sorting by type, header, level and key written into the queries. Numbers start at 1 within each
// owner, so the default 0 marks a row that has not been numbered.
void TBaseUpdate_26::DoUpdate()
{
    for (const char* table : {"JX_TESTQUESTION", "JX_GROUP", "JX_GROUPQUESTION"})
        AddField(QString::fromLatin1(table), QStringLiteral("JX_ORDER"), QStringLiteral("DINT DEFAULT 0 NOT NULL"));
    // The queries below name JX_ORDER in their text and can only be prepared once the new columns
    // are committed.
    Transaction()->commitRetaining();

    fb::Transaction& tr = *Transaction();
    // The tests are collected once because two passes go over them, first for their direct
    // questions and then for their groups.
    QList<int> tests;
    for (const fb::Row& row : tr.queryRows(QStringLiteral("SELECT TID FROM TARNEL")))
        tests.append(row[0].toInt());

    // The second column must be the key, as numberRows reads field 1. QID at the end of the
    // sorting settles ties between questions of equal type, header and level, so the result does
    // not depend on how the rows are stored.
    fb::Query testQuestions(tr, QStringLiteral(
        "SELECT TQ.JX_ORDER AS TESTQUESTORDER, TQ.TQID FROM JX_TESTQUESTION TQ INNER JOIN JX_QUESTION Q "
        "ON (TQ.QUESTIONID = Q.QID) WHERE TQ.TESTID = :TESTID ORDER BY QTYPE ASC, HEADERID DESC, QLEVEL ASC, QID DESC"));
    fb::Query setTestQuestion(tr, QStringLiteral("UPDATE JX_TESTQUESTION SET JX_ORDER = :ORDER WHERE TQID = :ID"));
    // The two prepared queries are run again for each test with new parameters, which saves
    // preparing them per test.
    for (int test : tests)
        numberRows(testQuestions, setTestQuestion, test);

    fb::Query groups(tr, QStringLiteral(
        "SELECT G.JX_ORDER AS TESTGROUPORDER, G.GID FROM JX_GROUP G WHERE TESTID = :TESTID ORDER BY GROUPNAME"));
    fb::Query setGroup(tr, QStringLiteral("UPDATE JX_GROUP SET JX_ORDER = :ORDER WHERE GID = :ID"));
    fb::Query groupQuestions(tr, QStringLiteral(
        "SELECT GQ.JX_ORDER AS GROUPQUESTORDER, GQ.GQID FROM JX_GROUPQUESTION GQ INNER JOIN JX_QUESTION Q "
        "ON (GQ.QUESTIONID = Q.QID) WHERE GQ.GROUPID = :GROUPID ORDER BY QTYPE ASC, HEADERID DESC, QLEVEL ASC, QID DESC"));
    fb::Query setGroupQuestion(tr, QStringLiteral("UPDATE JX_GROUPQUESTION SET JX_ORDER = :ORDER WHERE GQID = :ID"));
    // The groups are numbered here and not by numberRows, because their keys are needed again for
    // the questions inside. A test with group A of two questions and group B of three gets groups
    // 1 and 2, with questions 1, 2 in A and 1, 2, 3 in B.
    for (int test : tests) {
        groups.setParam(0, test);
        groups.execute();
        // Read completely before the updates begin, for the same reason as in numberRows.
        QList<int> groupIds;
        while (groups.next())
            groupIds.append(groups.field(1).toInt());
        int n = 0;
        for (int group : groupIds) {
            setGroup.setParam(QStringLiteral("ORDER"), ++n);
            setGroup.setParam(QStringLiteral("ID"), group);
            setGroup.execute();
            numberRows(groupQuestions, setGroupQuestion, group);
        }
    }
}

// The delete rule of a foreign key cannot be altered in place, so each key is dropped and added
// again under the same name. Afterwards a deleted course takes its experiments along, and these
// take their reports and steps through the cascades of step 23.
void TBaseUpdate_27::DoUpdate()
{
    ExecSQL(QStringLiteral("ALTER TABLE JX_EXPERIMENT DROP CONSTRAINT FK_JX_EXPERIMENT_BASEDICT"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_EXPERIMENT ADD CONSTRAINT FK_JX_EXPERIMENT_BASEDICT FOREIGN KEY (BASEID) "
                           "REFERENCES BASEDICT (BID) ON DELETE CASCADE ON UPDATE CASCADE "
                           "USING INDEX FK_JX_EXPERIMENT_BASEDICT"));
    // Deleting a user now deletes that user's reports. Reports with a null USERID, possible since
    // step 25, belong to nobody and are not affected.
    ExecSQL(QStringLiteral("ALTER TABLE JX_EXPREPORT DROP CONSTRAINT FK_JX_EXPREPORT_SCBOYDIC"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_EXPREPORT ADD CONSTRAINT FK_JX_EXPREPORT_SCBOYDIC FOREIGN KEY (USERID) "
                           "REFERENCES SCBOYDIC (SCBOYCODE) ON DELETE CASCADE ON UPDATE CASCADE "
                           "USING INDEX FK_JX_EXPREPORT_SCBOYDIC"));
}

// A question can name a page as its support scheme. Deleting that page clears the reference and
// keeps the question, so SUPPORTSCHEME has to stay nullable. Existing pages take 0 as their
// CONTENTTYPE.
void TBaseUpdate_28::DoUpdate()
{
    AddField(QStringLiteral("JX_PAGE"), QStringLiteral("CONTENTTYPE"), QStringLiteral("DINT DEFAULT 0 NOT NULL"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD SUPPORTSCHEME DINT"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT FK_QUESTION_SUPPORTSCHEME FOREIGN KEY (SUPPORTSCHEME) "
                           "REFERENCES JX_PAGE (PID) ON DELETE SET NULL"));
}

// Both names go from 100 to 128 characters, the length that experiment names have had since step
// 23. They are also part of the unique constraints made in step 21, so the keys of those indices
// grow as well.
void TBaseUpdate_29::DoUpdate()
{
    WidenVarchar(*this, QStringLiteral("JX_LESSON"), QStringLiteral("NAME"), 128);
    WidenVarchar(*this, QStringLiteral("JX_LESSONMATERIAL"), QStringLiteral("NAME"), 128);
    RaiseMinBuild(QStringLiteral("JX.JX_BUILD.MINBUILD"), 213);
    CommitAndReconnect();
}

// The schema after this step is the same as after step 29.
void TBaseUpdate_30::DoUpdate()
{
    // Only the version is recorded.
}
