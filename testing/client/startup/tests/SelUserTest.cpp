/*
 * Exercises the pupil choice in two ways. The lists, their order and the Tab key are tested on a
 * form built directly, which has its classes and pupils as soon as it is constructed. Passwords,
 * cancelling, the anonymous entry and the lock are tested through SelectPupil(), with ModalScript
 * steps queued beforehand, one for each showing of the window, and ScriptedPrompts answering
 * messages and password prompts in queue order. The Course template supplies class 9А with Иванов,
 * who has a password, and Петров, who has none; tests add further rows before the form reads them.
 */
#include "testing/client/startup/SelUser.h"

#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/ScratchRegistry.h"
#include "testing/db/Global.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"
#include "testsupport/TextFit.h"

#include "platform/fb/DataSetModel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using testsupport::ScriptedPrompts;

class SelUserTest : public dmtest::DmStatTest
{
protected:
    SelUserTest() : DmStatTest(dmtest::Template::Course) { connect(); }

    static QStringList classes(const TSelUserForm& form)
    {
        QStringList names;
        const QAbstractItemModel* model = form.gForms->model();
        // The column is looked up by field name, so its place in the grid does not matter. The
        // cast relies on the grid showing the data set's model directly, without a sorting proxy
        // between them.
        const int column = static_cast<const fb::DataSetModel*>(model)->columnOfField(QStringLiteral("FORMNAME"));
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, column).data().toString();
        return names;
    }
    static QStringList pupils(const TSelUserForm& form)
    {
        QStringList names;
        for (int i = 0; i < form.lvPupils->count(); ++i)
            names << form.lvPupils->item(i)->text();
        return names;
    }
    // Selecting the row also makes it current, and the form then refills the pupil list for that
    // class.
    static void chooseClass(TSelUserForm& form, int row) { form.gForms->selectRow(row); }
    static void choosePupil(TSelUserForm& form, const QString& name)
    {
        const auto found = form.lvPupils->findItems(name, Qt::MatchExactly);
        // Exactly one match is required, so that the pupil chosen is never in doubt. A failure
        // here leaves only this helper; the calling step goes on with the pupil that was current.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        form.lvPupils->setCurrentItem(found.first());
    }

    ScratchRegistry registry;
};

TEST_F(SelUserTest, ClassesByNumberThenNamePupilsByRussianCollation)
{
    // The classes are inserted out of order, so the sorting has to come from the query: by number
    // first, then by name. By name alone 10А would stand before 9А.
    db.exec("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (2, '9В', 9)");
    db.exec("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (3, '10А', 10)");
    db.exec("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (4, '9Б', 9)");
    // The database's binary order puts Ё before every other capital.
    db.exec("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (20, 2, 'Жуков', 'Илья')");
    db.exec("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (21, 2, 'Ёлкин', 'Олег')");
    db.exec("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (22, 2, 'Егоров', 'Пётр')");

    TSelUserForm form;
    EXPECT_EQ(classes(form), (QStringList{"9А", "9Б", "9В", "10А"}));
    EXPECT_EQ(pupils(form), (QStringList{"Иванов Иван", "Петров Пётр"}));
    EXPECT_EQ(form.lvPupils->currentRow(), 0);
    EXPECT_TRUE(form.bOK->isEnabled());
    EXPECT_TRUE(form.bOK->isDefault());
    // The form is not shown yet, so isVisible() would be false whatever the options; isVisibleTo()
    // tells whether the button would appear with the form.
    EXPECT_FALSE(form.bAnonymous->isVisibleTo(&form));

    // Row 1 is 9Б, which has no pupils. OK must lose both its enabled state and its role as
    // default button.
    chooseClass(form, 1); // an empty class
    EXPECT_TRUE(pupils(form).isEmpty());
    EXPECT_FALSE(form.bOK->isEnabled());
    EXPECT_FALSE(form.bOK->isDefault());

    chooseClass(form, 2);
    // Inserted as Жуков, Ёлкин, Егоров with codes 20, 21, 22, they come out reversed, with code 22
    // first.
    EXPECT_EQ(pupils(form), (QStringList{"Егоров Пётр", "Ёлкин Олег", "Жуков Илья"}));
    // Each item carries its pupil's code in UserRole, so the pupil is identified by code and not
    // by the text shown.
    EXPECT_EQ(form.lvPupils->currentItem()->data(Qt::UserRole).toInt(), 22);
    EXPECT_TRUE(form.lvPupils->currentItem()->isSelected());
    EXPECT_TRUE(form.bOK->isEnabled());

    // Typing in the class grid finds the class.
    QTest::keyClicks(form.gForms, QStringLiteral("10"));
    EXPECT_EQ(form.gForms->currentIndex().row(), 3);
    // The data set's cursor has moved along with the grid's current row, so both name the same
    // class.
    EXPECT_EQ(dmStat->qForms.value(QStringLiteral("FORMNAME")).toString(), QStringLiteral("10А"));
}

// Tab in the class list goes on to the pupils with the class kept, as in
// every list of rows of the programs; Shift+Tab comes back.
TEST_F(SelUserTest, TabLeavesTheClassListForThePupils)
{
    TSelUserForm form;
    form.show();
    form.activateWindow();
    // Focus moves only in an active window, and activation may arrive later than the request,
    // hence the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    chooseClass(form, 0);
    form.gForms->setFocus();
    // Sent to the window and not to the grid, so the key goes to whichever widget has the focus,
    // as a real key press does.
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.lvPupils);
    // By default Tab in a table view steps to the next cell; the unchanged row shows that it left
    // the list instead.
    EXPECT_EQ(form.gForms->currentIndex().row(), 0);
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.gForms);
    EXPECT_EQ(form.gForms->currentIndex().row(), 0);
}

// The pupil choice at its opening size shows its texts whole, the
// anonymous entry among them.
TEST_F(SelUserTest, ShowsItsTextsWhole)
{
    // Replaced only by the script step, so the check fails if the window never opens.
    QStringList cut{QStringLiteral("not shown")};
    ModalScript<TSelUserForm> windows;
    windows.then([&cut](TSelUserForm& f) {
        cut = textfit::findCutTexts(&f);
        f.bCancel->click();
    });
    int code = 0;
    QString name;
    // The first flag asks for the anonymous button, so its text is measured too; without it the
    // button would not appear.
    EXPECT_FALSE(SelectPupil(code, name, true, false));
    EXPECT_TRUE(textfit::whole(cut));
}

// The names of a class's pupils as the choice opens: each row, in every
// column the list wraps into, wide enough for its whole name. A pupil picks
// her own name, and two alike are told apart by their ends.
QStringList cutPupilNames(const TSelUserForm& form, int skippedCode)
{
    QStringList cut;
    const QListWidget* list = form.lvPupils;
    for (int i = 0; i < list->count(); ++i) {
        // The caller names one pupil whose name is allowed to be shortened; the names of the
        // others must fit.
        if (list->item(i)->data(Qt::UserRole).toInt() == skippedCode)
            continue;
        const QModelIndex index = list->model()->index(i, 0);
        const int needs = list->sizeHintForIndex(index).width();
        const QRect rect = list->visualRect(index);
        if (rect.width() < needs)
            cut << QStringLiteral("'%1' needs %2 px, has %3").arg(list->item(i)->text()).arg(needs).arg(rect.width());
    }
    // The first column is seen whole without scrolling.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // QRect::right() is the last pixel inside the rectangle. In a viewport 200 px wide the pixels
    // run from 0 to 199, so a right edge of 199 fits and 200 does not; the message adds 1 to turn
    // the pixel into a width.
    if (first.right() >= list->viewport()->width())
        cut << QStringLiteral("the first column ends at %1 px, the list shows %2")
                   .arg(first.right() + 1)
                   .arg(list->viewport()->width());
    return cut;
}

// A class of forty with long names, on an 800x600 and a 1024x768 screen
// ("<screen>:SelUserWalk.…") at 9 and 11 points. A name as long as the
// fields hold, in wide letters, may be shortened in its middle, but keeps
// the window on the screen.
class SelUserWalk : public SelUserTest
{
};

TEST_F(SelUserWalk, PupilNamesShowWhole)
{
    const QStringList surnames{"Абрамов", "Лебедева", "Константинопольская", "Ким", "Васильева-Александрова"};
    const QStringList names{"Кирилл", "Маргарита", "Александра", "Ян", "Евангелина"};
    // The letter added to the surname changes every five pupils, from А to З, so no two surnames
    // are alike and some differ only in their last letter. For i = 7 the pupil is
    // "Константинопольская" with Б added, first name "Ян".
    for (int i = 0; i < 40; ++i)
        db.exec("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (:C, 1, :F, :N)",
                {{QStringLiteral("C"), 100 + i},
                 {QStringLiteral("F"), surnames[i % surnames.size()] + QString(QChar(u'А' + i / 5))},
                 {QStringLiteral("N"), names[(i / 2) % names.size()]}});
    // Thirty wide letters in each field: this is pupil 140, whom the width check below skips,
    // while the window as a whole is still walked with this name in the list.
    db.exec("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (140, 1, :F, :N)",
            {{QStringLiteral("F"), QString(30, QChar(u'Ш'))}, {QStringLiteral("N"), QString(30, QChar(u'Щ'))}});
    // As it opens the first time, and at a small size kept from a run before.
    for (const bool keptSmall : {false, true})
        for (const int points : textfit::kDesktopFontPoints) {
            SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt"
                                            << (keptSmall ? ", kept small" : ""));
            if (keptSmall) {
                const QString key = QStringLiteral("SelUserForm\\Placement");
                // Written anew before each window, so that a size stored when the previous one
                // closed does not replace the small one.
                WriteRegInt(key, QStringLiteral("Width"), 300);
                WriteRegInt(key, QStringLiteral("Height"), 254);
            }
            const textfit::DesktopFont font(points);
            QStringList cut{QStringLiteral("not shown")};
            ModalScript<TSelUserForm> windows;
            windows.then([&cut](TSelUserForm& f) {
                // The size and the wrapping of the list into columns settle in queued events;
                // measuring earlier could read a passing layout.
                QCoreApplication::processEvents();
                cut = textfit::walkWindow(&f) + cutPupilNames(f, 140);
                f.bCancel->click();
            });
            int code = 0;
            QString name;
            EXPECT_FALSE(SelectPupil(code, name, true, false));
            EXPECT_TRUE(textfit::whole(cut));
        }
}

TEST_F(SelUserTest, PupilWithoutPasswordIsAcceptedAtOnce)
{
    ScriptedPrompts prompts; // no prompt expected
    ModalScript<TSelUserForm> windows;
    windows.then([](TSelUserForm& f) {
        // The window may open larger than 300 by 254 but not smaller.
        EXPECT_GE(f.width(), 300);
        EXPECT_GE(f.height(), 254);
        // The window opens on Иванов, who has a password, so the script has to move to Петров
        // before clicking OK.
        choosePupil(f, QStringLiteral("Петров Пётр"));
        f.bOK->click();
    });
    int code = 0;
    QString name;
    ASSERT_TRUE(SelectPupil(code, name, false, false));
    EXPECT_EQ(code, smallcourse::kPupilPetrov);
    EXPECT_EQ(name, QStringLiteral("9А: Петров Пётр"));
}

TEST_F(SelUserTest, PasswordIsCaseSensitiveAndAskedAgainWithTheLastEntry)
{
    ScriptedPrompts prompts;
    // The answers stand in the order the prompts come up: a password that is refused, the message
    // about it, then the right password.
    prompts.answerPassword(QStringLiteral("SESAME"))
        .answerMessage(os::ModalResult::OK, seluser::WrongPasswordText)
        .answerPassword(smallcourse::kIvanovPassword);
    ModalScript<TSelUserForm> windows;
    // One step is enough: OK closes the window, and after a wrong password only the prompt is
    // repeated, not the pupil choice.
    windows.then([](TSelUserForm& f) { f.bOK->click(); }); // Иванов is the first pupil
    int code = 0;
    QString name;
    ASSERT_TRUE(SelectPupil(code, name, false, false));
    EXPECT_EQ(code, smallcourse::kPupilIvanov);
    EXPECT_EQ(name, QStringLiteral("9А: Иванов Иван"));

    const auto& shown = prompts.shown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].message.caption, seluser::PasswordCaption);
    EXPECT_EQ(shown[0].message.text, seluser::PasswordLabel);
    // Entry 0 is the first password prompt, which starts empty. Entry 1 is the message, and entry
    // 2 is the second prompt, which offers the refused text again for correction.
    EXPECT_EQ(shown[0].preset, QString());
    EXPECT_EQ(shown[2].preset, QStringLiteral("SESAME"));
}

TEST_F(SelUserTest, CancelledPromptReturnsToTheSameClassAndPupil)
{
    // 8А sorts before 9А, which moves 9А to row 1. The choice made below is then neither the first
    // class nor the first pupil, so a window that merely reopened at its defaults would be
    // noticed.
    db.exec("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (2, '8А', 8)");
    // Петров has no password in the template; without one, no prompt would come up to be
    // cancelled.
    db.exec("UPDATE ScBoyDic SET UPassword = 'Пароль' WHERE ScBoyCode = 11");
    ScriptedPrompts prompts;
    prompts.cancelPassword().answerPassword(QStringLiteral("Пароль"));
    ModalScript<TSelUserForm> windows;
    windows
        .then([](TSelUserForm& f) {
            chooseClass(f, 1); // 9А comes after 8А
            choosePupil(f, QStringLiteral("Петров Пётр"));
            f.bOK->click();
        })
        .then([](TSelUserForm& f) {
            // The second step selects nothing itself, so the class and pupil found here were
            // restored by SelectPupil().
            EXPECT_EQ(f.gForms->currentIndex().row(), 1);
            ASSERT_NE(f.lvPupils->currentItem(), nullptr);
            EXPECT_EQ(f.lvPupils->currentItem()->text(), QStringLiteral("Петров Пётр"));
            f.bOK->click();
        });
    int code = 0;
    QString name;
    ASSERT_TRUE(SelectPupil(code, name, false, false));
    // One showing before the cancelled prompt and one after it; the right password then ends the
    // call without a third.
    EXPECT_EQ(windows.shows(), 2);
    EXPECT_EQ(code, smallcourse::kPupilPetrov);
}

TEST_F(SelUserTest, CancelAnonymousAndLockedPupil)
{
    {
        ModalScript<TSelUserForm> windows;
        windows.then([](TSelUserForm& f) { f.bCancel->click(); });
        int code = 0;
        QString name;
        EXPECT_FALSE(SelectPupil(code, name, false, false));
        // The code went in as 0, so the call itself set -2, which tells a cancelled window from
        // the -1 of the anonymous pupil.
        EXPECT_EQ(code, -2);
    }
    {
        ModalScript<TSelUserForm> windows;
        windows.then([](TSelUserForm& f) {
            // Here isVisible() is the right question, because the step runs while the window is on
            // the screen.
            ASSERT_TRUE(f.bAnonymous->isVisible());
            f.bAnonymous->click();
        });
        int code = 0;
        QString name;
        EXPECT_TRUE(SelectPupil(code, name, true, false));
        EXPECT_EQ(code, -1);
        EXPECT_EQ(name, seluser::AnonymousName);
    }
    // Text in ULocked marks the pupil as working already. It leads to a refusal here because the
    // last argument of SelectPupil() below turns the lock check on.
    db.exec("UPDATE ScBoyDic SET ULocked = 'PC-12' WHERE ScBoyCode = 11");
    ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, seluser::PupilLockedText);
    ModalScript<TSelUserForm> windows;
    windows.then([](TSelUserForm& f) {
        choosePupil(f, QStringLiteral("Петров Пётр"));
        f.bOK->click();
        EXPECT_TRUE(f.isVisible()); // the choice stays open
        // The refused OK has not closed the window, so the step cancels it; otherwise
        // SelectPupil() would not return.
        f.bCancel->click();
    });
    int code = 0;
    QString name;
    EXPECT_FALSE(SelectPupil(code, name, false, true));
}

} // namespace
