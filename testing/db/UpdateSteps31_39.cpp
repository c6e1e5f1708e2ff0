// Steps 31 to 39: dictations, question forms, subjects, test bans, the
// testing log and selections of tests for schools, tests and theory
// fragments tied to their courses; and the registration of the steps.

#include "UpdateSteps.h"

#include "UpdateStepDdl.h"

using namespace jxddl;

// Rebuilds the dictation tables from scratch, so dictations, sounds and results stored in earlier
// versions of them are lost. The new tables are created parent first, because a foreign key can
// only name a table that already exists.
void TBaseUpdate_31::DoUpdate()
{
    // Children come before their parent: results and sounds hold foreign keys to JX_DICTANT, and
    // Firebird refuses to drop a table that another table's constraint still depends on. The
    // second name in each pair is the key column used to probe for the table.
    const std::pair<const char*, const char*> tables[] = {
        {"JX_DICTANTRESULT", "DRID"}, {"JX_DICTANTSOUND", "DSID"}, {"JX_DICTANT", "DICTID"}};
    for (const auto& [table, key] : tables) {
        // Finding the key column is taken as the sign that the table exists, so a database that
        // never had dictations goes straight on to the creation below.
        if (FieldExists(QString::fromLatin1(table), QString::fromLatin1(key)))
            ExecSQL(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
    }
    // The drops are committed before the same table names are created again.
    CommitAndReconnect();

    // The three task texts and the content may be NULL, while the course is required. Deleting a
    // course removes its dictations and, through the cascades of the two tables below, their
    // sounds and results as well.
    ExecSQL(QStringLiteral("CREATE TABLE JX_DICTANT (\n"
                           "  DICTID          DINT NOT NULL,\n"
                           "  NAME            VARCHAR(128) NOT NULL,\n"
                           "  BASEID          DINT NOT NULL,\n"
                           "  DYEAR           DSMALLINT,\n"
                           "  TASKREWRITEMODE BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                           "  TASKDICTANTMODE BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                           "  TASKPRAVKAMODE  BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                           "  CONTENT         BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                           "  CONSTRAINT PK_JX_DICTANT PRIMARY KEY (DICTID),\n"
                           "  CONSTRAINT FK_JX_DICTANT_BASEID FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_DICTANT"), QStringLiteral("DICTID"));
    // Unlike the dictation's own blobs, the sound's CONTENT is required: a row cannot be inserted
    // first and given its data later.
    ExecSQL(QStringLiteral("CREATE TABLE JX_DICTANTSOUND (\n"
                           "  DSID    DINT NOT NULL,\n"
                           "  DICTID  DINT NOT NULL,\n"
                           "  NAME    VARCHAR(128) NOT NULL,\n"
                           "  DSORDER DINT NOT NULL,\n"
                           "  CONTENT BLOB SUB_TYPE -5 SEGMENT SIZE 4096 NOT NULL,\n"
                           "  CONSTRAINT PK_JX_DICTANTSOUND PRIMARY KEY (DSID),\n"
                           "  CONSTRAINT FK_JX_DICTANTSOUND_DICTID FOREIGN KEY (DICTID) REFERENCES JX_DICTANT (DICTID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_DICTANTSOUND"), QStringLiteral("DSID"));
    // USERID here points to SCBOYDIC by SCBOYCODE, not to USERDICT as the USERID of JX_LOG does,
    // so the two columns must not be joined with each other. A result disappears with either its
    // SCBOYDIC row or its dictation.
    ExecSQL(QStringLiteral("CREATE TABLE JX_DICTANTRESULT (\n"
                           "  DRID        DINT NOT NULL,\n"
                           "  USERID      DINT NOT NULL,\n"
                           "  DICTANTID   DINT NOT NULL,\n"
                           "  DICTANTMODE DINT NOT NULL,\n"
                           "  PERCENTAGE  FLOAT NOT NULL,\n"
                           "  RESULTTIME  TIMESTAMP NOT NULL,\n"
                           "  RESULT      BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                           "  CONSTRAINT PK_JX_DICTANTRESULT PRIMARY KEY (DRID),\n"
                           "  CONSTRAINT FK_JX_DICTANTRESULT_SCBOYDIC FOREIGN KEY (USERID) REFERENCES SCBOYDIC (SCBOYCODE) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT FK_JX_DICTANTRESULT_DICTANT FOREIGN KEY (DICTANTID) REFERENCES JX_DICTANT (DICTID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_DICTANTRESULT"), QStringLiteral("DRID"));
}

// Makes sure that question forms 0 and 1 exist. Each id is looked up separately, so the step can
// run on an empty, half filled or complete table: with only row 0 present, the count for 0 is 1
// and nothing happens, the count for 1 is 0 and that row is inserted.
void TBaseUpdate_32::DoUpdate()
{
    // The names are Cyrillic literals and therefore go through fromUtf8 below; fromLatin1, which
    // serves for the ASCII table names elsewhere, would garble them.
    const std::pair<int, const char*> forms[] = {{0, "практика"}, {1, "теория"}};
    for (const auto& [id, name] : forms) {
        const fb::Params key{{QStringLiteral("ID"), id}};
        // Only the id decides. A row that already has the id keeps its name, even when it differs
        // from the one listed here.
        if (QueryInt(QStringLiteral("SELECT COUNT(*) FROM JX_QUESTIONFORM WHERE QUESTIONFORMID = :ID"), key) == 0)
            ExecSQL(QStringLiteral("INSERT INTO JX_QUESTIONFORM (QUESTIONFORMID, QUESTIONFORMNAME) VALUES (:ID, :NAME)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), QString::fromUtf8(name)}});
    }
}

// Adds the subjects and lets each course point to one. There is no test for existing objects, so
// the step expects a database without JX_SUBJECT and without BASEDICT.SUBJID.
void TBaseUpdate_33::DoUpdate()
{
    ExecSQL(QStringLiteral("CREATE TABLE JX_SUBJECT (\n"
                           "  SUBJID   INTEGER NOT NULL,\n"
                           "  SUBJNAME VARCHAR(128) NOT NULL,\n"
                           "  CONSTRAINT PK_JX_SUBJECT PRIMARY KEY (SUBJID)\n"
                           ")"));
    // The column allows NULL for two reasons: courses already stored have no subject yet, and the
    // constraint below has to be able to clear it.
    ExecSQL(QStringLiteral("ALTER TABLE BASEDICT ADD SUBJID INTEGER"));
    // Deleting a subject keeps its courses and only empties their SUBJID; renumbering a subject
    // carries over to them.
    ExecSQL(QStringLiteral("ALTER TABLE BASEDICT ADD CONSTRAINT FK_JX_BASEDICT_SubjID FOREIGN KEY (SUBJID) "
                           "REFERENCES JX_SUBJECT (SUBJID) ON DELETE SET NULL ON UPDATE CASCADE"));
    CreateKeyTrigger(*this, QStringLiteral("JX_SUBJECT"), QStringLiteral("SUBJID"));
}

void TBaseUpdate_34::DoUpdate()
{
    // The two bans are required but default to 0, so existing tests and inserts that don't mention
    // them need no value. BANOWNER stays optional because a test without a ban has no owner to
    // name.
    ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD EDITBAN DINT DEFAULT 0 NOT NULL, ADD VIEWBAN DINT DEFAULT 0 NOT NULL, "
                           "ADD BANOWNER DINT"));
    // When the owner is deleted only BANOWNER is cleared; EDITBAN and VIEWBAN keep their values,
    // so a ban can outlast the user who is recorded for it.
    ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD CONSTRAINT FK_TARNEL_BanOwner FOREIGN KEY (BANOWNER) "
                           "REFERENCES USERDICT (USERID) ON UPDATE CASCADE ON DELETE SET NULL"));
}

void TBaseUpdate_35::DoUpdate()
{
    // ISTEST may already be there; then only the UPDATE below touches it.
    if (!FieldExists(QStringLiteral("TARNEL"), QStringLiteral("ISTEST"))) {
        ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD ISTEST DINT DEFAULT 1 NOT NULL"));
        // The new column has to be committed before a data statement can use it, as Firebird makes
        // schema changes effective at commit.
        CommitAndReconnect();
    }
    // Runs whether or not the column is new, so any other value stored in ISTEST is overwritten
    // and all rows present at this moment become 1.
    ExecSQL(QStringLiteral("UPDATE TARNEL SET ISTEST = 1"));

    // MSGNO and MSGTEXT are both optional, so an entry may carry a number, a text, both or
    // neither, but it must have a time. Blob subtype 1 is Firebird's text type; the negative
    // subtype of the dictation blobs is a user-defined one.
    ExecSQL(QStringLiteral("CREATE TABLE JX_LOG (\n"
                           "  LID     DINT NOT NULL,\n"
                           "  USERID  DINT NOT NULL,\n"
                           "  MSGNO   DINT,\n"
                           "  MSGTEXT BLOB SUB_TYPE 1 SEGMENT SIZE 80,\n"
                           "  LOGTIME TIMESTAMP NOT NULL,\n"
                           "  CONSTRAINT PK_JX_LOG PRIMARY KEY (LID),\n"
                           "  CONSTRAINT FK_JX_LOG_USERID FOREIGN KEY (USERID) REFERENCES USERDICT (USERID) "
                           "ON DELETE SET NULL ON UPDATE CASCADE\n"
                           ")"));
    // The head table of a selection comes first because both link tables below refer to it;
    // deleting a selection empties them of its rows.
    ExecSQL(QStringLiteral("CREATE TABLE JX_PICKING (\n"
                           "  PID    DINT NOT NULL,\n"
                           "  PNAME  VARCHAR(128) NOT NULL,\n"
                           "  PINDEX VARCHAR(128) NOT NULL,\n"
                           "  CONSTRAINT PK_JX_PICKING PRIMARY KEY (PID)\n"
                           ")"));
    // Only PSID is unique. The table itself accepts the same selection and school twice, so code
    // that fills it has to look for duplicates if they matter.
    ExecSQL(QStringLiteral("CREATE TABLE JX_PICKINGSCHOOL (\n"
                           "  PSID      DINT NOT NULL,\n"
                           "  PICKINGID DINT NOT NULL,\n"
                           "  SCHOOLID  DINT NOT NULL,\n"
                           "  CONSTRAINT PK_JX_PICKINGSCHOOL PRIMARY KEY (PSID),\n"
                           "  CONSTRAINT FK_JX_PICKINGSCHOOL_PICKING FOREIGN KEY (PICKINGID) REFERENCES JX_PICKING (PID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT FK_JX_PICKINGSCHOOL_SCHOOL FOREIGN KEY (SCHOOLID) REFERENCES SCHOOLDICT (CODE) "
                           "ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    // The two links to TARNEL behave differently on deletion. For a row with TESTID 5 and
    // SETTINGSTESTID 9, deleting test 9 leaves the row with a NULL settings test, while deleting
    // test 5 removes the row.
    ExecSQL(QStringLiteral("CREATE TABLE JX_PICKINGTEST (\n"
                           "  PTID           DINT NOT NULL,\n"
                           "  PICKINGID      DINT NOT NULL,\n"
                           "  TESTID         DINT NOT NULL,\n"
                           "  SETTINGSTESTID DINT,\n"
                           "  CONSTRAINT PK_JX_PICKINGTEST PRIMARY KEY (PTID),\n"
                           "  CONSTRAINT FK_JX_PICKINGTEST_PICKING FOREIGN KEY (PICKINGID) REFERENCES JX_PICKING (PID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT FK_JX_PICKINGTEST_TEST FOREIGN KEY (TESTID) REFERENCES TARNEL (TID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT FK_JX_PICKINGTEST_SETTINGSTEST FOREIGN KEY (SETTINGSTESTID) REFERENCES TARNEL (TID) "
                           "ON DELETE SET NULL ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_LOG"), QStringLiteral("LID"), {}, true);
    CreateKeyTrigger(*this, QStringLiteral("JX_PICKING"), QStringLiteral("PID"), {}, true);
    CreateKeyTrigger(*this, QStringLiteral("JX_PICKINGSCHOOL"), QStringLiteral("PSID"), {}, true);
    CreateKeyTrigger(*this, QStringLiteral("JX_PICKINGTEST"), QStringLiteral("PTID"), {}, true);
}

// Ties each test that names a course to an existing one, then uses that to make the test set
// required.
void TBaseUpdate_36::DoUpdate()
{
    // Where the constraint exists there can be no orphaned tests, so neither the cleanup nor the
    // ALTER is needed.
    if (!ConstraintExists(QStringLiteral("FK_TEST_BASE"))) {
        // The constraint cannot be created while a test names a missing course, so such tests are
        // deleted, together with their JX_PICKINGTEST rows through the cascade. A NULL BASEID is
        // not matched by NOT IN as long as BASEDICT has rows, and the foreign key accepts it too.
        ExecSQL(QStringLiteral("DELETE FROM TARNEL WHERE BASEID NOT IN (SELECT BID FROM BASEDICT)"));
        CommitAndReconnect();
        // There is no ON UPDATE CASCADE here, unlike the other foreign keys of these steps:
        // changing the BID of a course that still has tests is refused.
        ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD CONSTRAINT FK_TEST_BASE FOREIGN KEY (BASEID) "
                               "REFERENCES BASEDICT (BID) ON DELETE CASCADE"));
    }
    // Step 18 leaves the test set optional while tests of vanished courses
    // are there; they are gone now.
    SetNotNullWhenFilled(*this, QStringLiteral("TARNEL"), QStringLiteral("TESTSETID"));
}

// Extends tests and log entries. The two flags default to 0 so that existing tests get a value,
// while the name and school columns stay optional for rows written before them.
void TBaseUpdate_37::DoUpdate()
{
    AddField(QStringLiteral("TARNEL"), QStringLiteral("DELRESULTBAN"), QStringLiteral("DINT DEFAULT 0 NOT NULL"));
    AddField(QStringLiteral("TARNEL"), QStringLiteral("ALLOWONCE"), QStringLiteral("DINT DEFAULT 0 NOT NULL"));
    AddField(QStringLiteral("TARNEL"), QStringLiteral("SRCTNAME"), QStringLiteral("VARCHAR(100)"));
    AddField(QStringLiteral("JX_LOG"), QStringLiteral("OBJNAME"), QStringLiteral("VARCHAR(100)"));
    AddField(QStringLiteral("JX_LOG"), QStringLiteral("SCHOOLID"), QStringLiteral("DINT"));
    // Existing entries have a NULL SCHOOLID, which satisfies the constraint. Deleting a school
    // also deletes the log entries that name it.
    ExecSQL(QStringLiteral("ALTER TABLE JX_LOG ADD CONSTRAINT FK_JX_LOG_SCHOOLID FOREIGN KEY (SCHOOLID) "
                           "REFERENCES SCHOOLDICT (CODE) ON DELETE CASCADE ON UPDATE CASCADE"));
}

// Changes no table structure: it hands three minimum build numbers to RaiseMinBuild, each under
// its own key, so the numbers are independent of one another.
void TBaseUpdate_38::DoUpdate()
{
    RaiseMinBuild(QStringLiteral("JX.JX_BUILD.MINBUILD"), 270);
    RaiseMinBuild(QStringLiteral("JX.TARNEL.MINBUILD"), 55);
    RaiseMinBuild(QStringLiteral("JX_LEARN.MINBUILD"), 340);
}

// Gives theory fragments the same bond to their course that step 36 gives tests. Nothing follows
// the constraint here, so the step can simply return when it is present.
void TBaseUpdate_39::DoUpdate()
{
    if (ConstraintExists(QStringLiteral("FK_JX_THEORYFRAGMENT_BASEDICT")))
        return;
    // Fragments of missing courses would make the ALTER below fail; they are deleted and committed
    // first.
    ExecSQL(QStringLiteral("DELETE FROM JX_THEORYFRAGMENT WHERE BASEID NOT IN (SELECT BID FROM BASEDICT)"));
    CommitAndReconnect();
    ExecSQL(QStringLiteral("ALTER TABLE JX_THEORYFRAGMENT ADD CONSTRAINT FK_JX_THEORYFRAGMENT_BASEDICT FOREIGN KEY (BASEID) "
                           "REFERENCES BASEDICT (BID) ON DELETE CASCADE ON UPDATE CASCADE"));
}

// Maps a step number to a new step object owned by the caller. A new step class needs its own case
// here: without one, RegisterJXUpdates passes over its number without any message.
std::unique_ptr<TJXBaseUpdate> CreateJXUpdate(int Number)
{
    switch (Number) {
    case 1: return std::make_unique<TBaseUpdate_01>();
    case 2: return std::make_unique<TBaseUpdate_02>();
    case 3: return std::make_unique<TBaseUpdate_03>();
    case 4: return std::make_unique<TBaseUpdate_04>();
    case 5: return std::make_unique<TBaseUpdate_05>();
    case 6: return std::make_unique<TBaseUpdate_06>();
    case 7: return std::make_unique<TBaseUpdate_07>();
    case 8: return std::make_unique<TBaseUpdate_08>();
    case 9: return std::make_unique<TBaseUpdate_09>();
    case 10: return std::make_unique<TBaseUpdate_10>();
    case 11: return std::make_unique<TBaseUpdate_11>();
    case 12: return std::make_unique<TBaseUpdate_12>();
    case 13: return std::make_unique<TBaseUpdate_13>();
    case 14: return std::make_unique<TBaseUpdate_14>();
    case 15: return std::make_unique<TBaseUpdate_15>();
    case 16: return std::make_unique<TBaseUpdate_16>();
    case 17: return std::make_unique<TBaseUpdate_17>();
    case 18: return std::make_unique<TBaseUpdate_18>();
    case 19: return std::make_unique<TBaseUpdate_19>();
    case 20: return std::make_unique<TBaseUpdate_20>();
    case 21: return std::make_unique<TBaseUpdate_21>();
    case 22: return std::make_unique<TBaseUpdate_22>();
    case 23: return std::make_unique<TBaseUpdate_23>();
    case 24: return std::make_unique<TBaseUpdate_24>();
    case 25: return std::make_unique<TBaseUpdate_25>();
    case 26: return std::make_unique<TBaseUpdate_26>();
    case 27: return std::make_unique<TBaseUpdate_27>();
    case 28: return std::make_unique<TBaseUpdate_28>();
    case 29: return std::make_unique<TBaseUpdate_29>();
    case 30: return std::make_unique<TBaseUpdate_30>();
    case 31: return std::make_unique<TBaseUpdate_31>();
    case 32: return std::make_unique<TBaseUpdate_32>();
    case 33: return std::make_unique<TBaseUpdate_33>();
    case 34: return std::make_unique<TBaseUpdate_34>();
    case 35: return std::make_unique<TBaseUpdate_35>();
    case 36: return std::make_unique<TBaseUpdate_36>();
    case 37: return std::make_unique<TBaseUpdate_37>();
    case 38: return std::make_unique<TBaseUpdate_38>();
    case 39: return std::make_unique<TBaseUpdate_39>();
    default: return nullptr;
    }
}

// Creates steps 1 to LastStep in ascending order and hands ownership of each to TBaseVerUpdate. A
// LastStep of 0 registers nothing; one of 41 registers 39 steps, as CreateJXUpdate returns null
// for 40 and 41.
void RegisterJXUpdates(int LastStep)
{
    for (int n = 1; n <= LastStep; ++n) {
        if (auto step = CreateJXUpdate(n))
            TBaseVerUpdate::Register(std::move(step));
    }
}

// Both entry points start at step 1 and differ only in their last step. Each call makes new
// objects, so calling both passes the shared steps to Register twice.
void RegisterTarnelUpdates()
{
    RegisterJXUpdates(TarnelLastUpdate);
}

void RegisterPellumUpdates()
{
    RegisterJXUpdates(PellumLastUpdate);
}
