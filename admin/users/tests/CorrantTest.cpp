// The user manager: its window over an environment database (the rights tree,
// the boxes, the write-back to ACCDICT, the users tab and its dialogs) and
// the program block with its structure step.

#include "AdmTestSupport.h"

#include "admin/users/Actions.h"
#include "admin/users/AddFields.h"
#include "admin/users/AddUser.h"
#include "admin/users/ChPass.h"
#include "admin/users/Corrant.h"
#include "admin/users/CorrantMainForm.h"
#include "admin/users/CorrantUpdate.h"
#include "admin/users/Login.h"
#include "admin/users/OldYears.h"
#include "admin/users/SelBase.h"
#include "admin/users/SrvData.h"
#include "common/mFuncs.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include "platform/fb/DataSetModel.h"
#include "platform/fb/Database.h"
#include "platform/fb/SqlScript.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"
#include "testing/db/BaseVerUpdate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTreeWidget>

using admtest::AdmTest;
using admtest::EnvironmentDatabase;
using os::ModalResult;

namespace {

// Users 0, 3, 4 and 5 (who shares 3's rights); resources 1 > {4, 10 (no
// delete), 20 (not installed), 30 ("Reserved")}; system tables 5 (a card
// of two fields), 6 and 8; rights rows on what the window shows and on what
// it hides.
class CorrantWindowTest : public AdmTest
{
protected:
    // Fills the database but opens no window: tests may still change rows or Adm first, and open()
    // then builds the window from what it finds.
    CorrantWindowTest()
    {
        RegisterAddObjClasses();
        Adm.ProgramID = "Corrant";
        dm->BaseLevel = "SCHOOL";
        db.exec("ALTER TABLE UserDict ADD ParentID DINT");
        // ON DELETE SET NULL lets a user whose rights others share be deleted: those others stay,
        // with a NULL ParentID, and so stand on their own rights again.
        db.exec("ALTER TABLE UserDict ADD CONSTRAINT USERDICT_PARENTID FOREIGN KEY (ParentID) "
                "REFERENCES UserDict (UserID) ON DELETE SET NULL");
        // User 3 has to be inserted before user 5, whose ParentID 3 would otherwise break the
        // foreign key just added.
        for (const char* user : {"0, 'Администратор', NULL", "3, 'Завуч', NULL", "4, 'Учитель', NULL",
                                 "5, 'Повар', 3"})
            db.exec(QStringLiteral("INSERT INTO UserDict (UserID, UserName, ParentID) VALUES (%1)").arg(user));
        // The values are ResID, ResUpID, ResName, AAction, DefAction, Exist. 'VIU' for 10 leaves
        // out D, and the NULL at the end of 20 is what makes it not installed.
        const char* resources[] = {
            "1, NULL, 'Программы', 'VIUD', 'V', '1'", "4, 1, 'Таблицы', 'V', 'V', '1'",
            "10, 1, 'Отчёты', 'VIU', 'V', '1'",       "20, 1, 'Скрытый', 'VIUD', 'V', NULL",
            "30, 1, 'Reserved', 'VIUD', 'V', '1'",
        };
        for (const char* r : resources)
            db.exec(QStringLiteral("INSERT INTO ResDict (ResID, ResUpID, ResName, AAction, DefAction, Exist) "
                                   "VALUES (%1)")
                        .arg(r));
        // The card's fields become tree nodes under their table. The tests reach table 5 as
        // resource 6000000 and table 8 as 9000000, so the number is (table id + 1) * 1000000; a
        // field adds its place in the card, which makes NAME 6000001 and NOTES 6000002.
        TAddManObj card(nullptr);
        TAField::CreateField(&card, 0, 1, "NAME", "Название")->Name = "AF1";
        TAField* notes = TAField::CreateField(&card, 0, 1, "NOTES", "Примечание");
        notes->Name = "AF2";
        notes->DefAccess = 1;
        db.exec("INSERT INTO SYSTABLES (SYSTABLEID, TABLENAME, NAME, ADDOBJECTS) VALUES (5, 'SUBJECTS', 'Предметы', :A)",
                {{"A", WriteXComponent(card)}});
        db.exec("INSERT INTO SYSTABLES (SYSTABLEID, TABLENAME, NAME) VALUES (6, 'CLASSES', 'Классы')");
        db.exec("INSERT INTO SYSTABLES (SYSTABLEID, TABLENAME, NAME) VALUES (8, 'CIRCLES', 'Кружки')");
        // The values are UserID, ResID, AAction, AddInfo. They are deliberately in a shorter form
        // than the window writes: after a save 'VIU' reads 'VIU_' and 'NOTES;' has grown to three
        // lines, so the expected lists show which rows were rewritten and which were left alone.
        const char* rows[] = {
            "3, 10, 'VIU', NULL",         "4, 20, 'V', NULL",           // a hidden resource
            "4, 100, 'V', NULL",          "5, 10, 'V', NULL",           // no node; one who shares
            "4, 6000000, 'VIUD', 'NOTES;'",
        };
        for (const char* r : rows)
            db.exec(QStringLiteral("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (%1)").arg(r));
    }
    // The window goes first, while what InitAddFields() set up for it is still there. Both steps
    // undo open().
    ~CorrantWindowTest() override
    {
        form.reset();
        DoneAddFields();
    }

    // Has to come after a test's changes to the tables and to Adm, as the tree and the lists are
    // built here. On a second call the new window is constructed before the assignment destroys
    // the old one.
    void open()
    {
        InitAddFields();
        form = std::make_unique<TMainForm>();
        form->FormCreate();
        form->pc1->setCurrentWidget(form->tsAccess);
    }
    // Goes from resource number to node index to tree item, and makes the item current as a click
    // would. FindResourceNode() gives -1 for a resource the tree doesn't show, so pass only one
    // that has a node.
    void selectNode(int resID) { form->tvAcc->setCurrentItem(form->nodeItem(form->rights().FindResourceNode(resID))); }
    // Finds the user by the whole text of the first column. The ASSERT leaves only this helper:
    // after a failure the test itself goes on with the user selected before.
    void selectUser(const QString& name)
    {
        const auto items = form->lvUser->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        form->lvUser->setCurrentItem(items[0]);
    }
    QStringList accDict() const
    {
        // COALESCE is needed because joining a NULL AddInfo would turn the whole line into NULL;
        // '-' stands for it. The sort makes the lists comparable as they are.
        return db.column("SELECT UserID || '/' || ResID || '/' || AAction || '/' || COALESCE(AddInfo, '-') "
                         "FROM AccDict ORDER BY UserID, ResID");
    }
    // For a window with changes to save: it expects the box that reports the save. A test that
    // changed nothing calls FormCloseQuery() itself, since no box comes then.
    void close()
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, corrant::SavedText);
        EXPECT_TRUE(form->FormCloseQuery());
    }

    std::unique_ptr<TMainForm> form;
};

TEST_F(CorrantWindowTest, TreeListAndBoxes)
{
    open();
    // The tree: installed resources, the tables in use under the resource 4.
    QTreeWidgetItem* top = form->tvAcc->topLevelItem(0);
    ASSERT_EQ(form->tvAcc->topLevelItemCount(), 1);
    EXPECT_EQ(top->text(0), "Программы");
    // Of the four children of resource 1 two are left: 20 is out because its Exist is NULL, and 30
    // because of its name "Reserved".
    ASSERT_EQ(top->childCount(), 2);
    QTreeWidgetItem* tables = top->child(0);
    EXPECT_EQ(tables->text(0), "Таблицы");
    ASSERT_EQ(tables->childCount(), 3);
    EXPECT_EQ(tables->child(0)->text(0), "Предметы");
    EXPECT_EQ(tables->child(0)->childCount(), 2);
    EXPECT_EQ(tables->child(2)->text(0), "Кружки");
    // The users list: who shares another's rights is not in it.
    QStringList users;
    for (int i = 0; i < form->lvUser->topLevelItemCount(); ++i)
        users << form->lvUser->topLevelItem(i)->text(0);
    EXPECT_EQ(users, (QStringList{"Администратор", "Завуч", "Учитель"}));

    // A resource without delete: "---" under "У" and cbD disabled.
    selectNode(10);
    selectUser("Завуч");
    const QTreeWidgetItem* zav = form->lvUser->currentItem();
    // Column 1 follows cbI, as the click further down shows. Column 3 has "---" rather than "Нет"
    // because the resource doesn't offer the action at all, which is different from an action
    // offered and not granted.
    EXPECT_EQ((QStringList{zav->text(1), zav->text(2), zav->text(3), zav->text(4)}),
              (QStringList{"Да", "Да", "---", "Да"}));
    EXPECT_FALSE(form->cbD->isEnabled());
    EXPECT_TRUE(form->cbI->isEnabled());
    EXPECT_EQ(form->cbAll->checkState(), Qt::Checked);
    EXPECT_EQ(form->etPath->text(), "Отчёты");
    // A partial choice grays "Всё сразу".
    form->cbI->click();
    EXPECT_EQ(form->cbAll->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(zav->text(1), "Нет");
    EXPECT_TRUE(form->Modified);

    // The account 0 shows what can be granted; his boxes stay disabled.
    selectUser("Администратор");
    const QTreeWidgetItem* admin = form->lvUser->currentItem();
    // User 0 has no row in AccDict, so this "Да" comes from the resource's own actions and not
    // from stored rights.
    EXPECT_EQ(admin->text(1), "Да");
    EXPECT_FALSE(form->cbI->isEnabled());
    EXPECT_FALSE(form->cbAll->isEnabled());

    // A card field: update brings view; clearing view clears update.
    selectNode(6000002);
    EXPECT_EQ(form->etPath->text(), "Таблицы\\Предметы\\Примечание");
    selectUser("Учитель");
    EXPECT_TRUE(form->cbV->isChecked()); // his ADDINFO line 1
    EXPECT_TRUE(form->cbU->isChecked());
    // The two boxes depend on each other in one direction each: without view there can be no
    // update, so clearing cbV clears cbU, and checking cbU checks cbV again.
    form->cbV->click();
    EXPECT_FALSE(form->cbU->isChecked());
    form->cbU->click();
    EXPECT_TRUE(form->cbV->isChecked());
    EXPECT_FALSE(form->cbI->isEnabled()); // fields grant update and view only
}

TEST_F(CorrantWindowTest, OneChangeWritesExactlyItsRows)
{
    open();
    selectNode(6000001);
    selectUser("Завуч");
    // One click does it: clearing view takes update away with it.
    form->cbV->click(); // NAME: neither update nor view
    close();
    // ADDINFO has three lines, each closed by CR LF. A field with full access is named in the
    // first (NOTES of user 4), one with neither view nor update in the third (NAME of user 3); a
    // field left at its default is in none. 'VIU' becomes 'VIU_', an underscore holding the place
    // of the missing D. The rows 4/20 and 4/100, which have no node, keep their bare 'V', and the
    // row of user 5 is gone because he shares the rights of user 3.
    EXPECT_EQ(accDict(), (QStringList{"3/10/VIU_/-", "3/6000000/VIUD/\r\n\r\nNAME;\r\n", "4/20/V/-",
                                      "4/100/V/-", "4/6000000/VIUD/NOTES;\r\n\r\n\r\n"}));
}

TEST_F(CorrantWindowTest, HiddenRightsSurviveInRegulationMode)
{
    // Must be set before open(), because the mode decides which tables get a node when the tree is
    // built.
    Adm.RegulationMode = true; // table 8 is out of use
    db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (3, 9000000, 'V')");
    open();
    // Confirms that the row just inserted really is a hidden one. Without this the test would pass
    // just as well if table 8 were shown.
    EXPECT_EQ(form->rights().FindResourceNode(9000000), -1);
    selectNode(10);
    selectUser("Учитель");
    // Grants what resource 10 offers and no more, so the row written for user 4 is 'VIU_' without
    // D.
    form->cbAll->click();
    close();
    // The hidden 3/9000000 keeps its bare 'V', while shown rows are rewritten in the padded form.
    // User 3 gets no row for table 5 here, as nothing was changed for him there.
    EXPECT_EQ(accDict(), (QStringList{"3/10/VIU_/-", "3/9000000/V/-", "4/10/VIU_/-", "4/20/V/-", "4/100/V/-",
                                      "4/6000000/VIUD/NOTES;\r\n\r\n\r\n"}));
}

TEST_F(CorrantWindowTest, ClosingWithoutChangeAndTheSysTableRows)
{
    open();
    // Taken after open(), so the comparison covers the closing alone.
    const QStringList before = accDict();
    {
        // No answer is scripted, so a box of any kind fails the test: an unchanged window closes
        // without a question or a report.
        testsupport::ScriptedPrompts none;
        EXPECT_TRUE(form->FormCloseQuery());
    }
    EXPECT_EQ(accDict(), before);
    // The fixture inserts no resource number above 30, so these rows were added when the window
    // was created. They don't depend on which tables are in use: there are 49 of them against
    // three tables.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM ResDict WHERE ResID >= 1000000"), "49");
    EXPECT_EQ(db.value("SELECT ResName FROM ResDict WHERE ResID = 49000000"), "SysTable49");
    // A second window over the same database must find the 49 rows and add none. The old window is
    // released first so that the two never exist together.
    form.reset();
    form = std::make_unique<TMainForm>();
    form->FormCreate();
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM ResDict WHERE ResID >= 1000000"), "49");
}

TEST_F(CorrantWindowTest, EveryRightsColumnShowsWithoutScrolling)
{
    open();
    form->resize(640, 480); // the smallest the window gets
    form->show();
    selectNode(10);
    // The column widths are settled while the pending show and resize events are handled; read
    // earlier, the header would give sizes from before the layout.
    QCoreApplication::processEvents();
    const QHeaderView* header = form->lvUser->header();
    ASSERT_EQ(header->count(), 5);
    // The right edge of the last column, its left position plus its width, has to lie within the
    // visible part of the list.
    EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4), form->lvUser->viewport()->width());
    EXPECT_GE(header->sectionSize(0), header->sectionSize(1)) << "the names take the room";
    EXPECT_FALSE(form->lvUser->horizontalScrollBar()->isVisible());
}

TEST_F(CorrantWindowTest, WithoutResourceFourTablesStandAtTheTop)
{
    // Has to precede open(), which reads the resources. The four top items are then resource 1 and
    // the three tables, and "Отчёты" moves up to be the first child of resource 1.
    db.exec("DELETE FROM ResDict WHERE ResID = 4");
    open();
    ASSERT_EQ(form->tvAcc->topLevelItemCount(), 4);
    EXPECT_EQ(form->tvAcc->topLevelItem(1)->text(0), "Предметы");
    EXPECT_EQ(form->tvAcc->topLevelItem(0)->child(0)->text(0), "Отчёты");
}

TEST_F(CorrantWindowTest, AFailedWriteKeepsTheWindowOpen)
{
    open();
    selectNode(10);
    selectUser("Учитель");
    form->cbI->click();
    db.exec("CREATE EXCEPTION E_NO_RIGHTS 'Сегодня права не меняются'");
    // The trigger stops inserts into AccDict at the server, so the failure comes in the middle of
    // the save and not from a check in the window.
    db.exec("CREATE TRIGGER T_NO_RIGHTS FOR AccDict BEFORE INSERT AS BEGIN EXCEPTION E_NO_RIGHTS; END");
    // The click above has changed the window only, so this is still the state before the save.
    // That it matches afterwards means the whole write was rolled back: even the row of user 5,
    // which a successful save drops, is still there.
    const QStringList before = accDict();
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Сегодня права не меняются");
    EXPECT_FALSE(form->FormCloseQuery());
    // The flag has to survive the failure, or the window would take the change for saved and let
    // it go at the next close.
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(accDict(), before);
}

// A name longer than the list stores is refused in words before the server,
// and a user the database refuses brings the dialog back with what was typed.
TEST_F(CorrantWindowTest, ARefusedNewUserKeepsTheDialogAndWhatWasTyped)
{
    open();
    form->pc1->setCurrentWidget(form->tsUsers);
    db.exec("CREATE EXCEPTION E_NO_USERS 'Новых пользователей сегодня не добавляют'");
    // Refuses exactly 'СТОРОЖ', so the same dialog can succeed in the second round with "Сторож2".
    db.exec("CREATE TRIGGER T_NO_USERS FOR UserDict BEFORE INSERT AS BEGIN "
            "IF (NEW.UserName = 'СТОРОЖ') THEN EXCEPTION E_NO_USERS; END");
    const QString longName(300, QChar(u'я'));
    QStringList names; // the name the dialog opens with, each round
    // Stands in for the modal loop and runs once for each time the dialog opens. The first round
    // tries a name of 300 characters against the limit of 50, which the dialog refuses without
    // closing, then a name the server refuses; the second round gives one that is accepted.
    TAddUserForm::setModalRunner([&](TAddUserForm& f) {
        names << f.etName->text();
        if (names.size() == 1) {
            EXPECT_EQ(f.nameLength(), 50);
            f.etName->setText(longName);
            f.btnOk->click();
            EXPECT_NE(f.result(), QDialog::Accepted);
            EXPECT_EQ(f.etName->text(), longName);
            f.etName->setText("СТОРОЖ");
        } else {
            f.etName->setText("Сторож2");
        }
        // Shared by both rounds. In the first the dialog accepts the name, closes, and the refusal
        // comes only from the insert that follows.
        f.btnOk->click();
        return f.result();
    });
    {
        testsupport::ScriptedPrompts prompts;
        // The boxes are answered in the order they come: the length check inside the open dialog,
        // then the server's refusal after it has closed.
        prompts.answerMessage(ModalResult::OK, adduser::NameTooLongText.arg(50).arg(300));
        prompts.answerMessage(ModalResult::OK, "Пользователь не добавлен. Новых пользователей сегодня не добавляют");
        form->btnAddUserClick();
        ASSERT_EQ(prompts.shown().size(), 2);
        // The box shows the exception's text in words; the name of the exception belongs in the
        // details only.
        EXPECT_TRUE(prompts.shown()[1].message.details.contains("E_NO_USERS"))
            << prompts.shown()[1].message.details.toStdString();
    }
    // The runner holds references to names and longName, so it must not outlive this test.
    TAddUserForm::setModalRunner(nullptr);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[1], "СТОРОЖ"); // what was typed comes back
    // Counts both names: 1 means the accepted one was added and nothing of the refused one stayed.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM UserDict WHERE UserName IN ('СТОРОЖ', 'Сторож2')"), "1");
}

TEST_F(CorrantWindowTest, UsersTab)
{
    open();
    form->pc1->setCurrentWidget(form->tsUsers);

    // Add: a name taken (in other letters) and different passwords are refused.
    int round = 0;
    // One opening of the dialog goes through all three attempts. After the mismatch only the
    // second password is corrected, so the name and the choice of rights must have been kept.
    TAddUserForm::setModalRunner([&round](TAddUserForm& f) {
        f.etName->setText("завуч");
        f.btnOk->click();
        EXPECT_NE(f.result(), QDialog::Accepted);
        f.etName->setText("Библиотекарь");
        f.cbAs->setCurrentIndex(f.cbAs->findText("Учитель"));
        f.etPass1->setText("книга");
        f.etPass2->setText("книги");
        f.btnOk->click();
        EXPECT_NE(f.result(), QDialog::Accepted);
        f.etPass2->setText("книга");
        f.btnOk->click();
        ++round;
        return f.result();
    });
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, adduser::NameTakenText);
        prompts.answerMessage(ModalResult::OK, adduser::PasswordMismatchText);
        form->btnAddUserClick();
    }
    TAddUserForm::setModalRunner(nullptr);
    // One round shows that the two refusals came while the dialog stayed open, not by opening it
    // again.
    EXPECT_EQ(round, 1);
    const QString parent = db.value("SELECT ParentID FROM UserDict WHERE UserName = 'Библиотекарь'");
    EXPECT_EQ(parent, "4");
    const QString stored = db.value("SELECT UserPass FROM UserDict WHERE UserName = 'Библиотекарь'");
    // The password of a newly added user is checked with 0 as the last argument, while one set
    // through ChangeUserPassword() is checked with the user's id, as in PasswordChange.
    EXPECT_TRUE(CheckPassword("книга", stored, 0));
    EXPECT_GE(form->cbParent->findText("Библиотекарь"), 1);

    // Sharing one's own rights is refused; sharing another's drops one's rows.
    ASSERT_TRUE(form->tUser->locate(QStringLiteral("USERID"), 3));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, corrant::SelfParentText);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the signal is sent by hand. The choice applies to the record that locate() made current.
        emit form->cbParent->activated(form->cbParent->findText("Завуч"));
    }
    EXPECT_EQ(db.value("SELECT ParentID FROM UserDict WHERE UserID = 3"), "<null>");
    ASSERT_TRUE(form->tUser->locate(QStringLiteral("USERID"), 4));
    emit form->cbParent->activated(form->cbParent->findText("Завуч"));
    EXPECT_EQ(db.value("SELECT ParentID FROM UserDict WHERE UserID = 4"), "3");
    EXPECT_EQ(form->tUser->value(QStringLiteral("PARENTNAME")).toString(), "Завуч");
    // User 4 started with three rows, two of them without a node in the tree. All go at the moment
    // of the choice, without waiting for the window to close.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM AccDict WHERE UserID = 4"), "0");

    // Delete, after the question with its help button.
    ASSERT_TRUE(form->tUser->locate(QStringLiteral("USERID"), 5));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Удалить пользователя \"Повар\"?");
        form->btnDelUserClick();
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(prompts.shown()[0].message.helpContext, corrant::DeleteHelpContext);
        EXPECT_TRUE(prompts.shown()[0].message.buttons.testFlag(os::Button::Help));
        EXPECT_TRUE(bool(prompts.shown()[0].message.showHelp));
        // Enter keeps the user.
        EXPECT_EQ(prompts.shown()[0].message.focus, os::Button::No);
    }
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM UserDict WHERE UserID = 5"), "0");
    EXPECT_TRUE(form->Modified);
}

// Without an archive of past years the box says so over the users' list as
// it stands, not over a list emptied for the years' window.
TEST_F(CorrantWindowTest, NoPastYearsIsSaidOverTheUsersList)
{
    open();
    form->pc1->setCurrentWidget(form->tsUsers);
    const int users = form->gUsers->model()->rowCount();
    ASSERT_GT(users, 0);
    // A value no row count can have, so that a box which never appears fails the comparison below.
    int shown = -1;
    {
        testsupport::ScriptedPrompts prompts;
        // Runs while the box is up, which is the moment in question: the count after the call
        // alone wouldn't show a list that was emptied and filled again.
        prompts.onNext([&] { shown = form->gUsers->model()->rowCount(); });
        prompts.answerMessage(ModalResult::OK, "Нет архивов прошлых лет.");
        EXPECT_THROW(form->aOldYearsExecute(), os::EAbort);
    }
    EXPECT_EQ(shown, users);
    EXPECT_EQ(form->gUsers->model()->rowCount(), users);
}

TEST_F(CorrantWindowTest, TheGridChoosesWhoseRightsAndTheMemoKeepsTheDescription)
{
    open();
    form->pc1->setCurrentWidget(form->tsUsers);
    // The names show whole ("Администратор", not cut) in the grid's width.
    form->show();
    const int names = form->dsUser->columnOfField("USERNAME");
    const QAbstractItemModel* users = form->gUsers->model();
    for (int row = 0; row < users->rowCount(); ++row) {
        const QString name = users->index(row, names).data().toString();
        EXPECT_GT(form->gUsers->columnWidth(names), form->gUsers->fontMetrics().horizontalAdvance(name) + 8)
            << name.toStdString();
    }

    // The "Права" column's drop-down stores the choice as the list does.
    ASSERT_TRUE(form->tUser->locate(QStringLiteral("USERID"), 4));
    QAbstractItemModel* grid = form->gUsers->model();
    // recNo() of the current record is used directly as the model's row, so the cell belongs to
    // user 4, located above.
    const QModelIndex cell = grid->index(form->tUser->recNo(), form->dsUser->columnOfField("PARENTNAME"));
    ASSERT_TRUE(grid->flags(cell).testFlag(Qt::ItemIsEditable));
    QAbstractItemDelegate* lookup = form->gUsers->itemDelegateForIndex(cell);
    // The delegate is driven by hand in the order the view uses: create the editor, load it,
    // change it, write it back. The unique_ptr releases the editor at the end of the test, before
    // the fixture destroys the window, so the viewport doesn't delete it a second time.
    std::unique_ptr<QWidget> editor(lookup->createEditor(form->gUsers->viewport(), {}, cell));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemText(0), adduser::OwnRights);
    lookup->setEditorData(box, cell);
    // User 4 has no ParentID yet, which the drop-down shows as its first entry, his own rights.
    EXPECT_EQ(box->currentIndex(), 0);
    box->setCurrentIndex(box->findText("Завуч"));
    lookup->setModelData(box, grid, cell);
    // The choice is in the database as soon as the editor is written back, and the box beside the
    // grid follows it without a new locate().
    EXPECT_EQ(db.value("SELECT ParentID FROM UserDict WHERE UserID = 4"), "3");
    EXPECT_EQ(grid->data(cell).toString(), "Завуч");
    EXPECT_EQ(form->cbParent->currentText(), "Завуч");

    // The description typed is posted when the window closes; the account 0
    // is not edited.
    ASSERT_TRUE(form->tUser->locate(QStringLiteral("USERID"), 3));
    ASSERT_FALSE(form->DBMemo1->isReadOnly());
    form->DBMemo1->setPlainText("Составляет расписание");
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(db.value("SELECT Description FROM UserDict WHERE UserID = 3"), "Составляет расписание");
    ASSERT_TRUE(form->tUser->locate(QStringLiteral("USERID"), 0));
    EXPECT_TRUE(form->DBMemo1->isReadOnly());
}

TEST_F(CorrantWindowTest, PasswordChange)
{
    struct Step
    {
        const char* pass;
        const char* again;
        const char* message; // the box expected, nullptr: none
        bool accepted;
    };
    const Step steps[] = {
        {"мел", "мёл", "Неверное подтверждение нового пароля.", false},
        {"☺", "☺", "", false}, // the cipher refuses it: its error, the dialog stays
        {"мел", "мел", nullptr, true},
    };
    TChPassForm::setModalRunner([&steps](TChPassForm& f) {
        EXPECT_EQ(f.windowTitle(), "Изменение пароля - Учитель");
        EXPECT_EQ(f.etNewPass2->maxLength(), 20);
        // All steps run in one opened dialog, so the accepted one has to be the last: it ends the
        // dialog. The first pair differs only in "е" and "ё", which count as different letters.
        for (const Step& s : steps) {
            f.etNewPass->setText(QString::fromUtf8(s.pass));
            f.etNewPass2->setText(QString::fromUtf8(s.again));
            f.bOK->click();
            EXPECT_EQ(f.result() == QDialog::Accepted, s.accepted) << s.pass;
        }
        return f.result();
    });
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Неверное подтверждение нового пароля.");
        // No text is given, so just the answer is fixed and the wording of the cipher's error is
        // left open.
        prompts.answerMessage(ModalResult::OK);
        ChangeUserPassword(4);
    }
    EXPECT_TRUE(CheckPassword("мел", db.value("SELECT UserPass FROM UserDict WHERE UserID = 4"), 4));

    // An empty password clears the stored one.
    TChPassForm::setModalRunner([](TChPassForm& f) {
        f.bOK->click();
        return f.result();
    });
    ChangeUserPassword(4);
    EXPECT_EQ(db.value("SELECT UserPass FROM UserDict WHERE UserID = 4"), "<null>");
    // Nobody with that id: a silent abort.
    EXPECT_THROW(ChangeUserPassword(77), os::EAbort);
    TChPassForm::setModalRunner(nullptr);
}

// The main window and its dialogs, at the size they open with, fit the
// screen and show their texts whole: the walk runs on a 1024x768 and an
// 800x600 screen ("<screen>:CorrantWindowsWalk.…"), each with the desktop
// font at 9 and at 11 points.
class CorrantWindowsWalk : public CorrantWindowTest
{
protected:
    void walk();
};

TEST_F(CorrantWindowsWalk, EveryWindowFitsTheScreenAndShowsItsTextsWhole)
{
    // Two past years beside the database, so that their list and the
    // choice between them open.
    fb::ConnectParams years = db.params();
    // Same server and account as the test database, with only the file name changed, so the
    // program finds the archive in the directory of its own database.
    years.databaseName = QDir(db.dir()).filePath(QStringLiteral("OldYears.fdb"));
    fb::Database::create(years, 8192, false);
    {
        fb::Database base(years);
        base.connect();
        fb::SqlScript::run(base, "CREATE GENERATOR BASEGEN;"
                                 "CREATE TABLE OLDYEARS (YEARID INTEGER NOT NULL PRIMARY KEY, YEARCODE VARCHAR(9));"
                                 "INSERT INTO OLDYEARS VALUES (GEN_ID(BASEGEN, 1), '20232024');"
                                 "INSERT INTO OLDYEARS VALUES (GEN_ID(BASEGEN, 1), '20242025');");
    }
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // Holds for one pass of the loop. walk() has to open the window anew each time, because it
        // is then built and laid out with this font.
        const textfit::DesktopFont font(points);
        walk();
    }
}

void CorrantWindowsWalk::walk()
{
    Adm.BaseCaption = QStringLiteral("Демонстрационная школа");
    // Shows the window and lets its layout settle before the texts are measured.
    const auto expectWhole = [](QWidget& window) {
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(&window)));
    };
    open();
    form->pc1->setCurrentWidget(form->tsUsers);
    expectWhole(*form);
    form->pc1->setCurrentWidget(form->tsAccess);
    selectNode(10);
    expectWhole(*form);

    int shown = 0;
    // Every dialog is measured and then rejected, so a pass leaves no new user or password behind
    // and the next font starts from the same data.
    TAddUserForm::setModalRunner([&](TAddUserForm& f) {
        expectWhole(f);
        ++shown;
        return int(QDialog::Rejected);
    });
    form->btnAddUserClick();
    TAddUserForm::setModalRunner(nullptr);
    TChPassForm::setModalRunner([&](TChPassForm& f) {
        expectWhole(f);
        ++shown;
        return int(QDialog::Rejected);
    });
    ChangeUserPassword(3);
    TChPassForm::setModalRunner(nullptr);

    // The login, the past years and the choice among them.
    {
        // Login and past years are created directly instead of through a modal runner, so their
        // lists have to be loaded by hand before measuring; empty lists would prove little.
        TLoginForm login;
        login.OpenUsers();
        expectWhole(login);
        ++shown;
    }
    {
        TOldYearsForm years;
        years.OpenYears();
        expectWhole(years);
        ++shown;
    }
    TSelBaseForm::setModalRunner([&](TSelBaseForm& f) {
        expectWhole(f);
        ++shown;
        return int(QDialog::Rejected);
    });
    QString path;
    // False because the runner rejects the choice.
    EXPECT_FALSE(ChooseOldYear(path));
    TSelBaseForm::setModalRunner(nullptr);
    // New user, password, login, past years and the choice of a year. A dialog that fails to open
    // would measure nothing and pass unnoticed without this count.
    EXPECT_EQ(shown, 5);
}

// The program block against a database in its starting state.
class ProgramFixture : public ::testing::Test
{
protected:
    // sysDir is built from the path of tmp, so tmp must stay declared before it. The global state
    // is cleared here as well as in the destructor, so a test doesn't depend on what ran before
    // it.
    ProgramFixture() : sysDir("KESTROVA_SYSDIR", QDir(tmp.path()).absolutePath().toUtf8())
    {
        ResetAdmState();
        FreeAdmProgram();
    }
    // The modal runners are cleared here because a failed ASSERT leaves a test before its own
    // clean-up, and a runner may refer to local variables of that test. The sheets flag is put
    // back because starting the program sets it.
    ~ProgramFixture() override
    {
        end();
        FreeBaseUpdates();
        ResetAdmState();
        SetAddObjSkipSheets(false);
        TChPassForm::setModalRunner(nullptr);
        TLoginForm::setModalRunner(nullptr);
    }
    // The command line is replaced just for the duration of the call. When the program ends
    // without a window, the result is false and form stays null.
    bool start(const QStringList& switches)
    {
        ScopedCmdLineParams params(QStringList{"/DBName=" + db.path()} + switches);
        return CorrantStart(form);
    }
    // Ends a run so that a test can start the program again over the same database. It runs once
    // more from the destructor, so it must bear being called twice.
    void end()
    {
        form.reset();
        DoneAddFields();
        FreeAdmProgram();
    }
    // Gives an empty text while no version has been stored, and "1" once the structure step is
    // done.
    QString version() const
    {
        return db.value("SELECT ValueInt FROM Preferences WHERE UserID = 0 AND KeyStr = 'COMMON.CORRANT.BASEVERSION'");
    }

    QTemporaryDir tmp;
    testsupport::EnvGuard sysDir;
    EnvironmentDatabase db;
    std::unique_ptr<TMainForm> form;
};

class CorrantProgramTest : public ProgramFixture
{
protected:
    // UserDict is left without ParentID here, unlike in CorrantWindowTest: adding it is the work
    // of the structure step that these tests start.
    CorrantProgramTest()
    {
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (0, 'Администратор')");
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (5, 'Учитель')");
        db.exec("INSERT INTO ResDict (ResID, ResName, AAction, DefAction, Exist) VALUES (50, 'Corrant', 'V', 'V', '1')");
        db.exec("INSERT INTO ProgResID (ProgID, ResID) VALUES ('CORRANT', 50)");
    }
};

TEST_F(CorrantProgramTest, FirstStartUpdatesThenNoQuestion)
{
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
        ASSERT_TRUE(start({"/User=0"}));
    }
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(version(), "1");
    // Asks the system tables of Firebird, where names written without quotes are kept in upper
    // case. The step must add both the column and its foreign key.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USERDICT' AND "
                       "RDB$FIELD_NAME = 'PARENTID'"),
              "1");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'USERDICT_PARENTID'"),
              "1");
    EXPECT_TRUE(AddObjSkipSheets());
    end();

    // The version stored by the first run is what keeps the second from asking; end() has cleared
    // the program's state, so only the database can remember it.
    testsupport::ScriptedPrompts none; // any question fails the test
    ASSERT_TRUE(start({"/User=0"}));
    EXPECT_EQ(version(), "1");
}

TEST_F(CorrantProgramTest, AnotherUserGetsOnlyThePasswordChange)
{
    QStringList shown;
    TChPassForm::setModalRunner([&shown](TChPassForm& f) {
        shown << f.windowTitle();
        return int(QDialog::Rejected);
    });
    testsupport::ScriptedPrompts prompts;
    // The question about the update comes for this user too, even though he gets no window. It is
    // scripted once: the later run through CorrantMain() finds the version stored.
    prompts.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
    EXPECT_FALSE(start({"/User=5"}));
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(shown, QStringList{"Изменение пароля - Учитель"});
    // CorrantMain() goes through the whole start itself, so the state of the first run has to be
    // cleared before it.
    end();

    // The password change is all such a run is for: it ends as a success.
    ScopedCmdLineParams params(QStringList{"/DBName=" + db.path(), "/User=5"});
    EXPECT_EQ(CorrantMain(), 0);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(CorrantProgramTest, ACancelledLoginEndsWithoutWindow)
{
    // Gives every account a stored password. The value never has to match anything, because the
    // login is cancelled.
    db.exec("UPDATE UserDict SET UserPass = 'secret'");
    int asked = 0;
    TLoginForm::setModalRunner([&asked](TLoginForm&) {
        ++asked;
        return int(QDialog::Rejected);
    });
    // No question about the update is expected: the login comes before it, and a cancelled login
    // leaves the database as it is.
    testsupport::ScriptedPrompts none;
    EXPECT_FALSE(start({}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form, nullptr);
    end();

    // The program refused to start: its exit code says it failed.
    ScopedCmdLineParams params(QStringList{"/DBName=" + db.path()});
    EXPECT_EQ(CorrantMain(), 1);
    EXPECT_EQ(asked, 2);
}

TEST_F(CorrantProgramTest, AFailedVersionStoreUndoesTheStep)
{
    db.exec("CREATE EXCEPTION E_NO_VERSION 'Версия не записана'");
    // Watches this single key, so other preferences can still be written and the failure falls
    // exactly on storing the version.
    db.exec("CREATE TRIGGER T_NO_VERSION FOR Preferences BEFORE INSERT OR UPDATE AS BEGIN "
            "IF (NEW.KeyStr = 'COMMON.CORRANT.BASEVERSION') THEN EXCEPTION E_NO_VERSION; END");
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
    prompts.answerMessage(ModalResult::OK, "Команда обновления не выполнена.");
    EXPECT_FALSE(start({"/User=0"}));
    EXPECT_EQ(form, nullptr);
    // The empty text means that no row was stored. Together with the missing column below it shows
    // that the structure and its version are committed or undone as one.
    EXPECT_EQ(version(), "");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USERDICT' AND "
                       "RDB$FIELD_NAME = 'PARENTID'"),
              "0");
}

TEST_F(CorrantProgramTest, ADamagedCardEndsTheProgram)
{
    db.exec("INSERT INTO SYSTABLES (SYSTABLEID, TABLENAME, NAME, ADDOBJECTS) VALUES (5, 'S', 'S', :A)",
            {{"A", QByteArray("TPF0\x0ATAddManObj")}});
    testsupport::ScriptedPrompts prompts;
    // The only box scripted: the card is read before the question about the update is asked, and
    // the start stops there.
    prompts.answerMessage(ModalResult::OK, "Ошибка чтения карточки");
    EXPECT_FALSE(start({"/User=0"}));
    EXPECT_EQ(form, nullptr);
}

// The demo's seed on a fresh database: both accounts log in as the README
// says, and the seeded card is the card writer's own bytes.
class DemoSeedTest : public ProgramFixture
{
protected:
    DemoSeedTest()
    {
        // The connection is local, so it is gone before the test starts the program over the
        // seeded database.
        auto attachment = db.connect();
        fb::SqlScript::runFile(*attachment, QStringLiteral(DEMO_SEED));
    }
};

TEST_F(DemoSeedTest, AccountsAndCard)
{
    TLoginForm::setModalRunner([](TLoginForm& f) {
        EXPECT_TRUE(f.selectUser(0));
        f.etPass->setText("orrery");
        f.bOK->click();
        return f.result();
    });
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
        ASSERT_TRUE(start({}));
    }
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Adm.CurrentUserName, "Администратор");
    TAddManObj* card = SysTableCard(1);
    ASSERT_NE(card, nullptr);
    // An ASSERT because the next line reads index 2, which a shorter card doesn't have.
    ASSERT_EQ(card->FieldCount(), 3);
    EXPECT_EQ(card->Fields()[2]->FldName, "POST");
    // Beside the fixed link to the pupils, the posts' link to the staff's card.
    ASSERT_EQ(SysTables.Links[3].size(), 2);
    EXPECT_EQ(SysTables.Links[3][1].Target, 1);
    EXPECT_EQ(SysTables.Links[3][1].TargetFields, "POST");
    end();

    // The teacher has no password: only the password change.
    const QString teacher = db.value("SELECT UserID FROM UserDict WHERE UserName = 'Учитель'");
    QStringList shown;
    TChPassForm::setModalRunner([&shown](TChPassForm& f) {
        shown << f.windowTitle();
        return int(QDialog::Rejected);
    });
    // The first half of the test has already brought the database up to date, so this start has
    // nothing to ask.
    testsupport::ScriptedPrompts none;
    EXPECT_FALSE(start({"/User=" + teacher}));
    EXPECT_EQ(shown, QStringList{"Изменение пароля - Учитель"});
}

TEST(DemoSeed, TheCardIsTheWritersOwn)
{
    RegisterAddObjClasses();
    EnvironmentDatabase db;
    auto attachment = db.connect();
    fb::SqlScript::runFile(*attachment, QStringLiteral(DEMO_SEED));
    fb::Transaction t(*attachment);
    fb::TransactionGuard guard(t);
    const QByteArray bytes = t.queryRows("SELECT ADDOBJECTS FROM SYSTABLES WHERE SYSTABLEID = 1").value(0)[0].toBytes();
    guard.commit();
    std::unique_ptr<TAObj> card = ReadAObj(bytes);
    // Reading the seeded card and writing it again must give the same bytes. A change in the
    // writer's output therefore fails here until the seed is brought in line.
    EXPECT_EQ(WriteXComponent(*card), bytes);
}

// Keys typed one by one, as a keyboard with the Russian layout gives them.
void typeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // A text field takes what is typed from the event's text, so the key code can stay 0 for
        // letters that have no Latin key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// The new user's dialog opens on the proposed name, selected: the name the
// user types replaces it.
TEST(AddUserFormTest, TypingReplacesTheProposedName)
{
    TAddUserForm f;
    f.show();
    // There is no focus widget until the window is active, so the focus can't be checked earlier.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_EQ(QApplication::focusWidget(), f.etName);
    // If the proposed name weren't selected, the letters would be added to it and the comparison
    // would fail.
    typeKeys(f.etName, QStringLiteral("Библиотекарь"));
    EXPECT_EQ(f.etName->text(), QStringLiteral("Библиотекарь"));
}

} // namespace

// The users' tab is worked by keys alone: Tab leaves the list and reaches
// every button, each button has its own access letter, and Ctrl+Tab turns
// to the access tab from the list.
TEST_F(CorrantWindowTest, TheUsersTabIsWorkedByKeysAlone)
{
    open();
    form->pc1->setCurrentWidget(form->tsUsers);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->gUsers->setFocus();
    ASSERT_TRUE(form->gUsers->hasFocus());
    QList<QWidget*> reached;
    for (int i = 0; i < 12; ++i) {
        // Each Tab goes to the widget that has the focus now, as from a keyboard; sending them all
        // to the list would not move along the chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QSet<QChar> letters;
    for (QPushButton* b : {form->btnAddUser, form->btnDelUser, form->cbChPass, form->bOldYears}) {
        SCOPED_TRACE(b->text().toStdString());
        // Tab passes over a disabled button, so for such a button only the access letter is
        // checked.
        if (b->isEnabled())
            EXPECT_TRUE(reached.contains(b));
        const qsizetype amp = b->text().indexOf(u'&');
        ASSERT_GE(amp, 0);
        // The character after '&' is the access letter. Case is dropped because Alt with the
        // letter doesn't tell the two apart.
        const QChar letter = b->text().at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter));
        letters.insert(letter);
    }
    if (form->cbParent->isEnabled())
        EXPECT_TRUE(reached.contains(form->cbParent));

    form->gUsers->setFocus();
    // The key is sent to the list and not to the tab widget: the list has to let Ctrl+Tab through
    // instead of taking it as a move between cells.
    QTest::keyClick(form->gUsers, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->pc1->currentWidget(), form->tsAccess);
}
