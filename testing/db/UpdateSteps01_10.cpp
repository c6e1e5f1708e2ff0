// Steps 1 to 10: question pictures, hints and solutions, the test triggers
// on TESTS, learning-unit links, question order, content lines, composite
// questions, compressed rich text and answer synonyms.

#include "UpdateSteps.h"

#include "UpdateStepDdl.h"
#include "common/WaitDialog.h"
#include "common/mDialogs.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

using namespace jxddl;

namespace {

// TextBlob is sub type 1, text, and RawBlob is sub type 0, plain bytes. The four columns added
// here as TextBlob (RELATION, HINT, SOLUTION and THEORY) are all in the list that step 8 turns
// into sub type -5, while PICTURE and SOUND stay raw.
const QString TextBlob = QStringLiteral("BLOB SUB_TYPE 1 SEGMENT SIZE 4096");
const QString RawBlob = QStringLiteral("BLOB SUB_TYPE 0 SEGMENT SIZE 4096");

} // namespace

// Extends questions and answers, ties the TESTS table to TARNEL through two triggers and makes the
// link table between learning units. The trigger part runs only if it has not been done yet,
// whereas JX_ZUNLINK is created without a check and so must not exist beforehand.
void TBaseUpdate_01::DoUpdate()
{
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("PICTURE"), RawBlob);
    AddField(QStringLiteral("JX_ANSWER"), QStringLiteral("RELATION"), TextBlob);
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("HINT"), TextBlob);
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("SOLUTION"), TextBlob);

    // TARNEL_AU0 is the last object made in this block, so its presence stands for the whole
    // block: the new unique constraint and both triggers. A statement added here belongs before
    // the creation of TARNEL_AU0, or the test no longer proves that it ran.
    if (QueryInt(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TARNEL_AU0'")) == 0) {
        // A test's name is unique within its course only.
        ExecSQL(QStringLiteral("ALTER TABLE TARNEL DROP CONSTRAINT UNQ_TARNEL"));
        // With the pair as the key, courses 1 and 2 may both have a test of the same name, but
        // course 1 may not have it twice. The triggers below rely on this, since they find the
        // rows of one test by name and course together.
        ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD CONSTRAINT UNQ_TARNEL UNIQUE (TNAME, BASEID)"));
        // Results refer to TESTS by name and course: keep it in step.
        ExecSQL(QStringLiteral("CREATE TRIGGER TARNEL_AD0 FOR TARNEL\n"
                               "ACTIVE AFTER DELETE POSITION 0\n"
                               "AS\n"
                               "BEGIN\n"
                               "  DELETE FROM Tests WHERE (TName = OLD.TName) AND (TBaseID = OLD.BaseID);\n"
                               "END"));
        // Renaming a test carries the new name over to its rows in Tests, which are found by the
        // old name and the course. An update that leaves the name as it was skips the statement,
        // so changes to other columns cost nothing there.
        ExecSQL(QStringLiteral("CREATE TRIGGER TARNEL_AU0 FOR TARNEL\n"
                               "ACTIVE AFTER UPDATE POSITION 0\n"
                               "AS\n"
                               "BEGIN\n"
                               "  IF (NEW.TName <> OLD.TName) THEN\n"
                               "    UPDATE Tests SET TName = NEW.TName\n"
                               "    WHERE (TName = OLD.TName) AND (TBaseID = OLD.BaseID);\n"
                               "END"));
    }

    // Both columns point to ZUNDICT, so a row joins one unit to a parent unit, and a unit may have
    // several parents. The unique pair stops the same link being stored twice, and deleting either
    // unit removes the link but not the unit at its other end.
    ExecSQL(QStringLiteral("CREATE TABLE JX_ZUNLINK (\n"
                           "  RECID    DINT NOT NULL,\n"
                           "  ZUNID    DINT NOT NULL,\n"
                           "  PARENTID DINT NOT NULL,\n"
                           "  CONSTRAINT PK_JX_ZUNLINK PRIMARY KEY (RECID),\n"
                           "  CONSTRAINT UNQ1_JX_ZUNLINK UNIQUE (ZUNID, PARENTID),\n"
                           "  CONSTRAINT JX_ZUNLINK_PARENT FOREIGN KEY (PARENTID) REFERENCES ZUNDICT (ZID) "
                           "ON DELETE CASCADE,\n"
                           "  CONSTRAINT JX_ZUNLINK_ZUN FOREIGN KEY (ZUNID) REFERENCES ZUNDICT (ZID) ON DELETE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_ZUNLINK"), QStringLiteral("RECID"));
}

// Adds the theory text and gives existing questions a stored order within their unit. The new
// order column has to be committed before the numbering, which prepares a statement that uses it.
void TBaseUpdate_02::DoUpdate()
{
    // The object lives until the method returns or throws, so it also spans the numbering loop,
    // which runs one update per question.
    WaitDialogScope wait(QStringLiteral("Обновление базы данных."));

    AddField(QStringLiteral("ZUNDICT"), QStringLiteral("THEORY"), TextBlob);
    // Every filled variant of a matching question is a pair, and pairs are correct.
    ExecSQL(QStringLiteral("UPDATE jx_Answer A SET   A.IsCorrect = 1 WHERE   (A.Variant IS NOT NULL) AND   EXISTS(    "
                           "SELECT 1 FROM jx_Question Q     WHERE Q.QType = 'S' AND Q.QID = A.QuestionID)"));
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("JX_ORDER"), QStringLiteral("DINT"));
    // Firebird carries out DDL at commit, so without this the UPDATE prepared next would not find
    // JX_ORDER. The retaining form keeps the transaction usable for the statements that follow.
    Transaction()->commitRetaining();

    fb::Query setOrder(*Transaction(), QStringLiteral("UPDATE jx_Question SET jx_Order = :N WHERE QID = :QID"));
    // The key is selected twice because the loops read the second member of the returned pair.
    // This holds for the question list below too.
    for (const auto& unit : QueryList(QStringLiteral("SELECT ZID, ZID FROM ZunDict"), 0)) {
        const auto questions = QueryList(
            QStringLiteral("SELECT QID, QID FROM jx_Question WHERE ZunID = ? ORDER BY QFormID DESC, QLevel, QType, Name"),
            unit.second);
        // Counting restarts for each unit: three questions in one unit get 1, 2 and 3, and the
        // next unit begins at 1 again. A question whose ZunID is null matches no unit and is not
        // numbered.
        int n = 0;
        for (const auto& question : questions) {
            setOrder.setParam(QStringLiteral("N"), ++n);
            setOrder.setParam(QStringLiteral("QID"), question.second);
            setOrder.execute();
        }
    }
}

void TBaseUpdate_03::DoUpdate()
{
    // The column is NOT NULL on a table that may already have rows, so the default is needed to
    // give those rows a value.
    AddField(QStringLiteral("ZUNDICT"), QStringLiteral("ISSUM"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
}

// The three dictionary tables come first, then the question columns, then the foreign keys, since
// a key can only refer to a table that exists. Content lines and knowledge belong to a course and
// go with it; mastering levels have no BASEID and are shared by the courses.
void TBaseUpdate_04::DoUpdate()
{
    ExecSQL(QStringLiteral("CREATE TABLE JX_CONTENTLINE (\n"
                           "  CONTENTLINEID   DINT NOT NULL PRIMARY KEY,\n"
                           "  BASEID          DINT NOT NULL,\n"
                           "  CONTENTLINENAME VARCHAR(100) NOT NULL,\n"
                           "  CONSTRAINT JX_CONTENTLINE_BASE FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_CONTENTLINE"), QStringLiteral("CONTENTLINEID"));
    ExecSQL(QStringLiteral("CREATE TABLE JX_KNOWLEDGE (\n"
                           "  KNOWLEDGEID   DINT NOT NULL PRIMARY KEY,\n"
                           "  BASEID        DINT NOT NULL,\n"
                           "  KNOWLEDGENAME VARCHAR(100) NOT NULL,\n"
                           "  CONSTRAINT JX_KNOWLEDGE_BASE FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_KNOWLEDGE"), QStringLiteral("KNOWLEDGEID"));
    ExecSQL(QStringLiteral("CREATE TABLE JX_MASTERINGLEVEL (\n"
                           "  MASTERINGLEVELID   DINT NOT NULL PRIMARY KEY,\n"
                           "  MASTERINGLEVELNAME VARCHAR(100) NOT NULL\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_MASTERINGLEVEL"), QStringLiteral("MASTERINGLEVELID"));

    // The columns stay nullable because the keys below use ON DELETE SET NULL: removing a
    // dictionary entry clears the reference and keeps the question. NOT NULL here would make such
    // a delete fail.
    ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONTENTLINEID DINT, ADD KNOWLEDGEID DINT, "
                           "ADD MASTERINGLEVELID DINT"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT JX_QUESTION_CONTENTLINE FOREIGN KEY (CONTENTLINEID) "
                           "REFERENCES JX_CONTENTLINE (CONTENTLINEID) ON DELETE SET NULL"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT JX_QUESTION_KNOWLEDGE FOREIGN KEY (KNOWLEDGEID) "
                           "REFERENCES JX_KNOWLEDGE (KNOWLEDGEID) ON DELETE SET NULL"));
    ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT JX_QUESTION_MASTERINGLEVEL FOREIGN KEY "
                           "(MASTERINGLEVELID) REFERENCES JX_MASTERINGLEVEL (MASTERINGLEVELID) ON DELETE SET NULL"));
}

void TBaseUpdate_05::DoUpdate()
{
    // Column and foreign key form one unit under this check, so a PARENTID that is already there
    // is taken to have its key. The key points back to JX_QUESTION, and deleting a parent question
    // deletes its sub-questions at any depth.
    if (!FieldExists(QStringLiteral("JX_QUESTION"), QStringLiteral("PARENTID"))) {
        ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD PARENTID DINT"));
        ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT FK_QUESTION_PARENT FOREIGN KEY (PARENTID) "
                               "REFERENCES JX_QUESTION (QID) ON DELETE CASCADE"));
    }
    // The defaults decide how existing tests behave after the update: enabled, showing correctness
    // and in fixed order, but without the calculator.
    AddField(QStringLiteral("TARNEL"), QStringLiteral("ENABLED"), QStringLiteral("DSMALLINT DEFAULT 1 NOT NULL"));
    AddField(QStringLiteral("TARNEL"), QStringLiteral("SHOWCORRECTNESS"), QStringLiteral("DSMALLINT DEFAULT 1 NOT NULL"));
    AddField(QStringLiteral("TARNEL"), QStringLiteral("CALCULATOR"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
    AddField(QStringLiteral("TARNEL"), QStringLiteral("FIXEDORDER"), QStringLiteral("DSMALLINT DEFAULT 1 NOT NULL"));
}

void TBaseUpdate_06::DoUpdate()
{
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("ONLYFORCONTROL"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
}

void TBaseUpdate_07::DoUpdate()
{
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("OBLIGSUBQUEST"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
}

// Works in two passes: first it makes sure that all the listed columns exist, then it converts
// them in one call. A missing column therefore stops the step before any blob has been touched.
void TBaseUpdate_08::DoUpdate()
{
    // Rich texts are stored compressed from here on (the zip blob filter).
    const QList<BlobColumn> columns = {
        {QStringLiteral("JX_QUESTION"), QStringLiteral("QUESTION")},
        {QStringLiteral("JX_QUESTION"), QStringLiteral("HINT")},
        {QStringLiteral("JX_QUESTION"), QStringLiteral("SOLUTION")},
        {QStringLiteral("JX_ANSWER"), QStringLiteral("VARIANT")},
        {QStringLiteral("JX_ANSWER"), QStringLiteral("RELATION")},
        {QStringLiteral("JX_HEADER"), QStringLiteral("HEADER")},
        {QStringLiteral("ZUNDICT"), QStringLiteral("THEORY")},
    };
    for (const BlobColumn& column : columns) {
        // The system tables hold unquoted names in upper case, hence toUpper. The domain name
        // itself is not used further; an empty result means that the column does not exist.
        const QString domain = QueryValue(
            QStringLiteral("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :TABLE_NAME "
                           "and RDB$FIELD_NAME = :FIELD_NAME "),
            {{QStringLiteral("TABLE_NAME"), column.table.toUpper()},
             {QStringLiteral("FIELD_NAME"), column.field.toUpper()}});
        if (domain.trimmed().isEmpty()) {
            Err(FieldNotFound.arg(column.table, column.field));
            os::Abort();
        }
    }
    // Negative sub types are the range Firebird leaves to the user. Later steps declare new rich
    // text columns as -5 from the start, for example TERMDEFINITION in step 11, so the number must
    // be the same everywhere.
    ChangeBlobSubType(*this, columns, -5);
}

void TBaseUpdate_09::DoUpdate()
{
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("SOUND"), RawBlob);
    // Firebird lets a VARCHAR grow this way but refuses to make it shorter than it is. Step 10
    // gives synonyms the same 250 characters, so a synonym can be as long as the answer.
    ExecSQL(QStringLiteral("alter table jx_Question alter Answer type varchar(250)"));
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("VARIANTARRANGE"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
}

// Synonyms are kept one per row and belong to a question, which takes them with it when it is
// deleted.
void TBaseUpdate_10::DoUpdate()
{
    ExecSQL(QStringLiteral("CREATE TABLE JX_ANSWERSYNONYM (\n"
                           "  ANSWERSYNONYMID   DINT NOT NULL,\n"
                           "  QUESTIONID        DINT NOT NULL,\n"
                           "  ANSWERSYNONYMNAME VARCHAR(250) NOT NULL,\n"
                           "  CONSTRAINT PK_JX_ANSWERSYNONYM PRIMARY KEY (ANSWERSYNONYMID),\n"
                           "  CONSTRAINT JX_ANSWERSYNONYM_QUESTIONID FOREIGN KEY (QUESTIONID) "
                           "REFERENCES JX_QUESTION (QID) ON DELETE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_ANSWERSYNONYM"), QStringLiteral("ANSWERSYNONYMID"));
}
