// The service window against real databases: what it shows of a base, the
// latest dictionary change, the caption change and the maintenance pass.

#include "admin/data/BaseService.h"
#include "admin/users/MainData.h"

#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"
#include "testsupport/TextFit.h"

#include "platform/fb/Transaction.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using os::ModalResult;
using testsupport::ScriptedPrompts;
using testsupport::TempDatabase;

namespace {

// Each test writes rows into a temporary database made from this schema, opens a TBaseServiceForm
// on it and compares the window's texts with those rows. The helpers work over connections of
// their own and commit at once, so the rows are in place before a form is opened on them, and what
// is read back afterwards is what the form has committed. Boxes and inputs are answered by a
// ScriptedPrompts object, which has to exist before the form call that raises them.
const char* const kEnvironment = R"(
CREATE TABLE PREFERENCES (USERID INTEGER NOT NULL, KEYSTR VARCHAR(128) NOT NULL, VALUEINT INTEGER,
  VALUESTR VARCHAR(1024), CONSTRAINT PK_PREFERENCES PRIMARY KEY (USERID, KEYSTR));
CREATE TABLE SYSTABLES (SYSTABLEID INTEGER NOT NULL, TABLENAME CHAR(31));
)";

class BaseServiceTest : public ::testing::Test
{
protected:
    BaseServiceTest() : base(QString::fromUtf8(kEnvironment))
    {
        // The reset comes first, so that the settings start from a blank state whatever test ran
        // before; the destructor resets again for the tests that follow.
        ResetAdmState();
        InitProgramSettings();
    }
    ~BaseServiceTest() override { ResetAdmState(); }

    void exec(const QString& sql, const fb::Params& params = {})
    {
        auto db = base.connect();
        // Declared after the connection and so destroyed before it: the transaction must not
        // outlive its database.
        fb::Transaction tr(*db);
        tr.start();
        tr.execute(sql, params);
        tr.commit();
    }
    QString value(const QString& sql)
    {
        auto db = base.connect();
        fb::Transaction tr(*db);
        tr.start();
        const auto v = tr.queryOptionalValue(sql);
        tr.commit();
        return v ? (v->isNull() ? QStringLiteral("<null>") : v->toString()) : QStringLiteral("<none>");
    }
    // The text comes before the integer, in the order of the column list below. A version kept as
    // a number is passed with {} for the text, and user 0 is the default because the window reads
    // that user's rows.
    void pref(const QString& key, const fb::Value& str, const fb::Value& integer = {}, int user = 0)
    {
        exec("INSERT INTO PREFERENCES (USERID, KEYSTR, VALUESTR, VALUEINT) VALUES (?, ?, ?, ?)",
             fb::Params::positional({user, key, str, integer}));
    }
    // Builds a new form on every call, so each call shows the base as it stands at that moment.
    // The check is an EXPECT because the ASSERT macros can't be used in a function that returns a
    // value. The prompts end with this function: a test that expects a box later needs its own.
    std::unique_ptr<TBaseServiceForm> open()
    {
        auto form = std::make_unique<TBaseServiceForm>();
        ScriptedPrompts none;
        EXPECT_TRUE(form->OpenBase(base.path()));
        return form;
    }

    TempDatabase base;
};

TEST_F(BaseServiceTest, ABaseWithoutPreferencesIsRefused)
{
    // The table is PREFS, so the file is a valid database that merely lacks PREFERENCES.
    TempDatabase other("CREATE TABLE PREFS (KEYSTR VARCHAR(10));");
    TBaseServiceForm form;
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Выбранная база не является базой данных Orrery.");
    EXPECT_FALSE(form.OpenBase(other.path()));
    EXPECT_FALSE(form.db.isConnected());
}

TEST_F(BaseServiceTest, ShowsTheBase)
{
    pref("COMMON.BASECAPT", "Гимназия");
    pref("COMMON.BASECOUNTRY", "ru");
    pref("COMMON.BASECOUNTRY", "BY", {}, 5); // another user's row counts for nothing
    pref("COMMON.BASETYPE", "tradeschool");
    // The version is in VALUEINT here and in VALUESTR for the other programs; the list shows both
    // kinds.
    pref("COMMON.ADM.BASEVERSION", {}, 12);
    pref("LIB.BASEVERSION", "0");
    pref("JX.BASEVERSION", {});
    pref("JX_LEARN.BASEVERSION", "3.1");
    auto form = open();
    EXPECT_EQ(form->eBase->text(), "Гимназия");
    EXPECT_EQ(form->lName->path(), base.path());
    EXPECT_EQ(form->lCountry->text(), "Для Российской Федерации");
    EXPECT_EQ(form->lType->text(), "Для учреждений системы ПТО");
    EXPECT_EQ(form->lLevel->text(), "Уровень ОУ");
    EXPECT_EQ(form->lLastChange->text(), "Последнее изменение справочников: нет данных");
    // Four version rows were written, but the one with "0" and the one without a value are left
    // out. An ASSERT, because item() returns null for a missing row and the next lines dereference
    // it.
    ASSERT_EQ(form->gVersions->rowCount(), 2);
    EXPECT_EQ(form->gVersions->item(0, 0)->text(), "Tesseran");
    EXPECT_EQ(form->gVersions->item(0, 1)->text(), "12");
    EXPECT_EQ(form->gVersions->item(1, 0)->text(), "Galdrin 2");
    EXPECT_EQ(form->gVersions->item(1, 1)->text(), "3.1");
}

// At its opening size the window shows the school's name from its start and
// whole, and every other text.
TEST_F(BaseServiceTest, ShowsItsTextsWhole)
{
    pref("COMMON.BASECAPT", "Демонстрационная школа");
    pref("COMMON.BASECOUNTRY", "ru");
    pref("JX_LEARN.BASEVERSION", "3.1");
    auto form = open();
    form->show();
    // A line edit scrolls to its cursor, so a cursor left at the end of a long name would hide its
    // beginning.
    EXPECT_EQ(form->eBase->cursorPosition(), 0);
    EXPECT_TRUE(textfit::showsWhole(form.get()));
}

TEST_F(BaseServiceTest, LevelAndLabels)
{
    // Each temporary form is gone at the end of its statement, so none is open when the next exec
    // changes the tables.
    EXPECT_EQ(open()->lLevel->text(), "Уровень ОУ");
    EXPECT_EQ(open()->lCountry->text(), "Страна не указана"); // no lone "?" under the file
    exec("CREATE TABLE PERSDICT (PERSID INTEGER)");
    EXPECT_EQ(open()->lLevel->text(), "Уровень ОУ");
    // The table alone left the level at the school; it is the OLDID column that makes it a
    // district. A stored COMMON.BASELEVEL then overrides what the tables suggest, and a code
    // without a caption is shown in capitals.
    exec("ALTER TABLE PERSDICT ADD OLDID INTEGER");
    EXPECT_EQ(open()->lLevel->text(), "Уровень района");
    pref("COMMON.BASELEVEL", "city");
    EXPECT_EQ(open()->lLevel->text(), "Уровень города");
    exec("UPDATE PREFERENCES SET VALUESTR = 'region' WHERE KEYSTR = 'COMMON.BASELEVEL'");
    EXPECT_EQ(open()->lLevel->text(), "REGION");

    EXPECT_EQ(CountryLabel("by"), "Для Республики Беларусь");
    EXPECT_EQ(CountryLabel("UK"), "Для Украины");
    // A base that names no country, or one of no known code, says so in words.
    EXPECT_EQ(CountryLabel(""), "Страна не указана");
    // The code is trimmed and put in capitals before it goes into the text: " kz" becomes "KZ".
    EXPECT_EQ(CountryLabel(" kz"), "Для страны с кодом \"KZ\"");
    EXPECT_EQ(TypeLabel(""), "Для учреждений системы общего среднего образования");
    EXPECT_EQ(TypeLabel("preschool"), "Для дошкольных образовательных учреждений");
    EXPECT_EQ(TypeLabel("college"), "COLLEGE");
}

TEST_F(BaseServiceTest, LatestDictionaryChange)
{
    // SYSTABLES names prefixes, matched without regard to case: 'pupil' covers PUPILDICT and
    // "PUPIL x". STAFFDICT has no UPDATETIME and must not break the search, and OTHERDICT has no
    // prefix listed, so its 2012 date is ignored. DELETEDRECS counts without being listed. The
    // latest of what remains is 2 March 2010.
    base.runScript(R"(
CREATE TABLE PUPILDICT (ID INTEGER, UPDATETIME TIMESTAMP);
CREATE TABLE "PUPIL x" (ID INTEGER, UPDATETIME TIMESTAMP);
CREATE TABLE STAFFDICT (ID INTEGER);
CREATE TABLE OTHERDICT (ID INTEGER, UPDATETIME TIMESTAMP);
CREATE TABLE DELETEDRECS (ID INTEGER, UPDATETIME TIMESTAMP);
INSERT INTO SYSTABLES VALUES (1, 'pupil');
INSERT INTO SYSTABLES VALUES (2, 'STAFF');
INSERT INTO PUPILDICT VALUES (1, '2010-03-01 10:00:00');
INSERT INTO PUPILDICT VALUES (2, NULL);
INSERT INTO "PUPIL x" VALUES (1, '2010-03-02 11:12:13');
INSERT INTO OTHERDICT VALUES (1, '2012-01-01 00:00:00');
INSERT INTO DELETEDRECS VALUES (1, '2009-01-01 00:00:00');
)");
    EXPECT_EQ(open()->lLastChange->text().toStdString(), "Последнее изменение справочников: 02.03.2010 11:12:13");
    exec("INSERT INTO DELETEDRECS VALUES (2, '2011-05-06 07:08:09')");
    EXPECT_EQ(open()->lLastChange->text(), "Последнее изменение справочников: 06.05.2011 07:08:09");
}

TEST_F(BaseServiceTest, CaptionChange)
{
    pref("COMMON.BASECAPT", "Моя", {}, 5);
    auto form = open();
    EXPECT_EQ(form->eBase->text(), "");
    {
        ScriptedPrompts prompts;
        // User 0 has no caption row yet, so this change has to insert one; the next change has to
        // update it.
        prompts.answerInput("Лицей № 1");
        form->eBaseEditButtons0Click();
    }
    EXPECT_EQ(form->eBase->text(), "Лицей № 1");
    EXPECT_EQ(value("SELECT VALUESTR FROM PREFERENCES WHERE USERID = 0 AND KEYSTR = 'COMMON.BASECAPT'"), "Лицей № 1");
    EXPECT_EQ(value("SELECT VALUESTR FROM PREFERENCES WHERE USERID = 5"), "Моя");
    {
        ScriptedPrompts prompts;
        prompts.answerInput("Лицей № 2");
        form->eBaseEditButtons0Click();
    }
    // LIST joins the values with commas, so a second row for user 0 would show up here.
    EXPECT_EQ(value("SELECT LIST(VALUESTR) FROM PREFERENCES WHERE USERID = 0"), "Лицей № 2");

    // A caption the column cannot hold: the error, and nothing changes.
    ScriptedPrompts prompts;
    // 2000 characters against the 1024 of VALUESTR.
    prompts.answerInput(QString(2000, 'x')).answerMessage(ModalResult::OK);
    form->eBaseEditButtons0Click();
    // Entry 0 is the input, entry 1 the box that followed it.
    EXPECT_EQ(prompts.shown().at(1).message.type, os::MsgType::Error);
    EXPECT_EQ(form->eBase->text(), "Лицей № 2");
    EXPECT_EQ(value("SELECT LIST(VALUESTR) FROM PREFERENCES WHERE USERID = 0"), "Лицей № 2");
}

TEST_F(BaseServiceTest, MaintenanceRecomputesTheStatistics)
{
    base.runScript("CREATE TABLE T (ID INTEGER); CREATE INDEX T_ID ON T (ID);");
    for (int i = 0; i < 50; ++i)
        exec("INSERT INTO T (ID) VALUES (?)", fb::Params::positional({i}));
    // The index was made on an empty table, and inserts alone don't refresh its statistics.
    EXPECT_EQ(value("SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'T_ID'"), "0");
    auto form = open();
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Профилактика завершена.");
    form->bRunClick();
    // Selectivity is one over the number of distinct keys: 50 different values give 1/50 = 0.02.
    // The value is read over another connection, so the maintenance must have committed it.
    EXPECT_NEAR(value("SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'T_ID'").toDouble(), 0.02, 1e-6);
}

} // namespace
