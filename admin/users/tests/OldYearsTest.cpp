// Archived years: the year list beside the current database, the choice of
// a year and the password reset of an archived year's database.

#include "AdmTestSupport.h"

#include "admin/users/OldYears.h"
#include "admin/users/SelBase.h"
#include "admin/users/SrvData.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/SqlScript.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>

using admtest::AdmTest;
using os::ModalResult;

namespace {

// Each test works on three files in one folder: the current database db, the year list
// OldYears.fdb and, where a test needs it, an archived year named after its code. The helpers open
// a connection of their own for a single call, so the routines under test meet the files as a
// separate program would leave them.
class OldYearsTest : public AdmTest
{
protected:
    OldYearsTest()
    {
        // The three users stand for three outcomes of the reset: 0 has a password to copy, 5 has
        // NULL to copy, and 7 is unknown to the archive until the failure case adds him there.
        db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (0, 'Админ', '<|-current0')");
        db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (5, 'Пятый', NULL)");
        db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (7, 'Седьмой', 'p7')");
        years = create("OldYears.fdb", "CREATE GENERATOR BASEGEN;"
                                      "CREATE TABLE OLDYEARS (YEARID INTEGER NOT NULL PRIMARY KEY, YEARCODE VARCHAR(9));");
    }
    // The runner is static and outlives the test, while its lambda may hold references to the
    // test's locals, so it is cleared here.
    ~OldYearsTest() override { TSelBaseForm::setModalRunner(nullptr); }

    // A database in the current database's folder.
    fb::ConnectParams create(const QString& file, const QString& script)
    {
        // Everything but the file name is taken over from the current database, so the new file is
        // reached in the same way.
        fb::ConnectParams p = db.params();
        p.databaseName = QDir(db.dir()).filePath(file);
        fb::Database::create(p, 8192, false);
        fb::Database d(p);
        d.connect();
        fb::SqlScript::run(d, script);
        return p;
    }
    void addYear(const QString& code)
    {
        // The ids follow the order of insertion, not the order of the years, which lets a test
        // tell the two sortings apart.
        exec(years, "INSERT INTO OLDYEARS (YEARID, YEARCODE) VALUES (GEN_ID(BASEGEN, 1), :C)", {{"C", code}});
    }
    static void exec(const fb::ConnectParams& p, const QString& sql, const fb::Params& params = {})
    {
        // The change is committed before the call returns, so connections opened later see it.
        fb::Database d(p);
        d.connect();
        fb::Transaction t(d);
        fb::TransactionGuard g(t);
        t.execute(sql, params);
        g.commit();
    }
    static QStringList users(const fb::ConnectParams& p)
    {
        fb::Database d(p);
        d.connect();
        fb::Transaction t(d);
        fb::TransactionGuard g(t);
        QStringList rows;
        // COALESCE keeps a NULL password apart from an empty one. A row reads id|name|password,
        // and a password may contain the bar itself: user 0 of the current database gives
        // 0|Админ|<|-current0.
        for (const fb::Row& r : t.queryRows("SELECT UserID, UserName, COALESCE(UserPass, '<null>') FROM UserDict ORDER BY UserID"))
            rows << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
        return rows;
    }

    fb::ConnectParams years;
};

TEST_F(OldYearsTest, TheYearListAndTheChoice)
{
    QString path = "unchanged";
    {
        // OldYears.fdb exists here but lists no year, which is answered with a message instead of
        // the form.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Нет архивов прошлых лет.\rОни появляются в результате перевода года.");
        EXPECT_FALSE(ChooseOldYear(path));
    }
    addYear("20082009");
    ASSERT_TRUE(ChooseOldYear(path)); // one year: no question
    // The path is built from the code alone; no file 20082009.fdb is created in this test.
    EXPECT_EQ(path, QDir(db.dir()).filePath("20082009.fdb"));

    // Added out of order: 2010-2011 gets id 2 and 2009-2010 id 3. The expected list runs from the
    // latest year to the earliest, which sorting by id would not give in either direction.
    addYear("20102011");
    addYear("20092010");
    QStringList shown;
    QStringList cut;
    TSelBaseForm::setModalRunner([&](TSelBaseForm& form) {
        form.show();
        cut = textfit::findCutTexts(&form);
        // The last column of the grid carries the readable year, so its cells are read through the
        // model.
        for (int row = 0; row < form.DBGrid1->model()->rowCount(); ++row)
            shown << form.DBGrid1->model()->index(row, form.DBGrid1->model()->columnCount() - 1).data().toString();
        // Row 1 is the middle year. Confirming the first row instead would give 20102011.fdb and
        // fail the check of the path.
        form.DBGrid1->selectRow(1);
        form.bOk->click();
        return form.result();
    });
    ASSERT_TRUE(ChooseOldYear(path));
    EXPECT_EQ(shown, (QStringList{"2010-2011 учебный год", "2009-2010 учебный год", "2008-2009 учебный год"}));
    EXPECT_TRUE(textfit::whole(cut));
    EXPECT_EQ(path, QDir(db.dir()).filePath("20092010.fdb"));

    TSelBaseForm::setModalRunner([](TSelBaseForm&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(ChooseOldYear(path));

    // No archive database at all: the same words, not the engine's error.
    ASSERT_TRUE(QFile::remove(years.databaseName));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Нет архивов прошлых лет.");
    EXPECT_FALSE(ChooseOldYear(path));
}

TEST_F(OldYearsTest, AnEmptyListCannotBeConfirmed)
{
    // SelectBase is called directly, because ChooseOldYear meets an empty list with a message and
    // does not get as far as the form.
    TdmSrv srv;
    ASSERT_TRUE(srv.OpenYears());
    srv.qOldYears.open();
    TSelBaseForm::setModalRunner([](TSelBaseForm& form) {
        EXPECT_FALSE(form.bOk->isEnabled());
        // A click on a disabled button does nothing, but a double click on the grid goes past the
        // button, so its handler has to refuse an empty choice too.
        form.bOk->click();
        emit form.DBGrid1->doubleClicked(QModelIndex());
        return form.result();
    });
    EXPECT_FALSE(SelectBase(srv.qOldYears));

    TOldYearsForm window;
    window.OpenYears();
    EXPECT_FALSE(window.aResetPasswords->isEnabled());
    window.show();
    EXPECT_TRUE(textfit::showsWhole(&window));
}

TEST_F(OldYearsTest, ResetCopiesTheCurrentUsersAllOrNothing)
{
    addYear("20092010");
    // Users 0 and 5 are also in the current database, 9 is not, and the current user 7 is missing
    // here.
    const fb::ConnectParams year = create("20092010.fdb",
        "CREATE TABLE USERDICT (USERID INTEGER NOT NULL PRIMARY KEY, USERNAME VARCHAR(50) NOT NULL, USERPASS VARCHAR(255));"
        "INSERT INTO USERDICT VALUES (0, 'Старый', 'x0');"
        "INSERT INTO USERDICT VALUES (5, 'Пятый было', 'x5');"
        "INSERT INTO USERDICT VALUES (9, 'Ушедший', 'x9');");
    const QStringList before = users(year);

    TOldYearsForm window;
    window.OpenYears();
    ASSERT_TRUE(window.aResetPasswords->isEnabled());

    // A failure half way leaves the archive as it was.
    exec(year, "CREATE EXCEPTION E_TEST 'отказ'");
    // The trigger fails only for the row that takes the current name of user 7, so the other rows
    // can be updated without an error and must be rolled back with it.
    exec(year, "CREATE TRIGGER T_FAIL FOR USERDICT BEFORE UPDATE AS BEGIN "
               "IF (NEW.USERNAME = 'Седьмой') THEN EXCEPTION E_TEST; END");
    // The reset changes only users the archive already has, so without this row the trigger would
    // not be reached. The insert itself does not fire it.
    exec(year, "INSERT INTO USERDICT VALUES (7, 'Седьмой было', NULL)");
    const QStringList withSeven = users(year);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Для существующих пользователей");
        EXPECT_THROW(window.aResetPasswordsExecute(), fb::Error);
    }
    // The exception leaves the routine, yet its connection to the archive must be closed by then.
    EXPECT_FALSE(window.dbOld.isConnected());
    EXPECT_EQ(users(year), withSeven);

    // Without the trigger and row 7 the archive equals the list in before again, which the answer
    // No is then checked against.
    exec(year, "DROP TRIGGER T_FAIL");
    exec(year, "DELETE FROM USERDICT WHERE USERID = 7");
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, "Выполнить операцию?");
        window.aResetPasswordsExecute();
        EXPECT_EQ(users(year), before);
        prompts.answerMessage(ModalResult::Yes);
        prompts.answerMessage(ModalResult::OK, "Операция завершена.");
        window.aResetPasswordsExecute();
    }
    EXPECT_FALSE(window.dbOld.isConnected());
    // Current users take their name and password; the others lose theirs;
    // nobody is added.
    EXPECT_EQ(users(year), (QStringList{"0|Админ|<|-current0", "5|Пятый|<null>", "9|Ушедший|<null>"}));
}

} // namespace
