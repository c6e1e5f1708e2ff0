/*
 * Exercises the test choice window against a database built from the Course template. Some tests
 * build the form themselves, call Prepare() and drive its combo boxes, grid and buttons directly;
 * the others queue a ModalScript step and then call SelectTest(), which runs the window until the
 * step clicks it shut. The helpers read the grid through its own model and header, so expected
 * rows are written in the order and columns the user sees. CurrentPupil and the remembered test in
 * the registry are the outside state the results depend on.
 */
#include "testing/client/startup/SelTest.h"

#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/ScratchRegistry.h"
#include "testing/client/startup/TarnelGlobals.h"
#include "testing/db/Global.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"
#include "testsupport/TextFit.h"

#include "platform/fb/DataSetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <map>

namespace {

using testsupport::ScriptedPrompts;

class SelTestTest : public dmtest::DmStatTest
{
protected:
    SelTestTest() : DmStatTest(dmtest::Template::Course)
    {
        connect();
        // CurrentPupil is a global and outlives a test. GoogleTest builds a new fixture for each
        // test, so setting it here undoes the 999 that the year filter test leaves behind.
        CurrentPupil = smallcourse::kPupilIvanov;
    }

    static QStringList items(const QComboBox& box)
    {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i)
            texts << box.itemText(i);
        return texts;
    }
    // The grid's rows as shown: name|mode|count, in the columns' visual order.
    static QStringList rows(const TSelTestForm& form)
    {
        QStringList result;
        // This is the sorting proxy, not the data set's model, so the rows come in the order
        // shown, and a row number found here also fits selectRow().
        const QAbstractItemModel* model = form.gTests->model();
        const QHeaderView* header = form.gTests->horizontalHeader();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int visual = 0; visual < header->count(); ++visual)
                cells << model->index(row, header->logicalIndex(visual)).data().toString();
            result << cells.join(u'|');
        }
        return result;
    }
    static QString currentName(const TSelTestForm& form)
    {
        // With no current row the index is invalid and this gives an empty string, not a failure.
        return form.gTests->currentIndex().siblingAtColumn(form.gTests->horizontalHeader()->logicalIndex(0)).data().toString();
    }
    static void chooseTest(TSelTestForm& form, const QString& name)
    {
        // The name is compared together with the "|" that follows it, so a test whose name merely
        // begins with the wanted one does not match.
        const QStringList shown = rows(form);
        for (int row = 0; row < shown.size(); ++row)
            if (shown[row].startsWith(name + u'|')) {
                form.gTests->selectRow(row);
                return;
            }
        // Records the failure without ending the test: the caller goes on with the row that was
        // current before.
        ADD_FAILURE() << "no test " << name.toStdString();
    }

    ScratchRegistry registry;
};

TEST_F(SelTestTest, CoursesWithTestsOnlyTestSetsEvenWhenEmpty)
{
    db.exec("INSERT INTO BaseDict (BID, BName, BCode) VALUES (-2, 'Химия', 'CHEM')"); // no test
    // By name the empty set falls between the two others, so it is index 1, the entry picked
    // further down.
    db.exec("INSERT INTO jx_TestSet (TestSetID, BaseID, TestSetName) VALUES (-61, -1, 'Пустой')");
    TSelTestForm form;
    form.Prepare();
    EXPECT_EQ(items(*form.cbBase), (QStringList{"Физика"}));
    EXPECT_EQ(items(*form.cbTestSet), (QStringList{"Дополнительные", "Пустой", "Тесты по курсу"}));
    EXPECT_EQ(form.cbTestSet->currentIndex(), 0);
    EXPECT_EQ(rows(form), (QStringList{"Тренировка|тренинг|7"}));
    EXPECT_EQ(form.cbYear->text(), QStringLiteral("Только для своего класса"));
    EXPECT_FALSE(form.cbYear->isChecked());
    EXPECT_TRUE(form.bOK->isEnabled());

    // With no rows there is no test to take, so OK must go off together with the list.
    form.cbTestSet->setCurrentIndex(1);
    EXPECT_TRUE(rows(form).isEmpty());
    EXPECT_FALSE(form.bOK->isEnabled());
}

TEST_F(SelTestTest, OnlyTestsWithQuestionsCanBeChosen)
{
    // A TType 1 test without groups has an empty count, while the TType 0 test below, without
    // questions, counts 0. Both forms of "nothing to ask" must keep OK disabled.
    db.exec("INSERT INTO Tarnel (TID, BaseID, TName, TType) VALUES (-101, -1, 'Без групп', 1)");
    db.exec("INSERT INTO Tarnel (TID, BaseID, TName, TType) VALUES (-102, -1, 'Пустая', 0)");
    TSelTestForm form;
    form.Prepare();
    // The two new tests name no test set, and this is the entry they appear under.
    form.cbTestSet->setCurrentIndex(1); // "Тесты по курсу"
    EXPECT_EQ(rows(form), (QStringList{"Без групп|контроль|", "Зачёт|контроль|2", "Контрольная работа|контроль|6",
                                       "Пустая|контроль|0", "Черновик|контроль|1"}));
    const std::map<QString, bool> choosable{{"Без групп", false}, {"Зачёт", true}, {"Пустая", false}};
    for (const auto& [name, can] : choosable) {
        chooseTest(form, name);
        EXPECT_EQ(form.CanChoose(), can) << name.toStdString();
        EXPECT_EQ(form.bOK->isEnabled(), can) << name.toStdString();
    }
    chooseTest(form, QStringLiteral("Без групп"));
    // Called directly, because a disabled button sends no click; this way the refusal inside
    // OKClick() itself is tested.
    form.OKClick(); // refused without a word
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(ReadRegInt({}, seltest::LastTestName, 0), 0);
}

TEST_F(SelTestTest, YearFilterOnAndOff)
{
    // With one question the new test shows a count of 1, as the second case expects.
    db.exec("INSERT INTO Tarnel (TID, BaseID, TName, TType, TYear) VALUES (-103, -1, 'Для всех', 0, 0)");
    db.exec("INSERT INTO jx_TestQuestion (TQID, TestID, QuestionID) VALUES (-500, -103, -111)");
    struct Case
    {
        int pupil;
        QStringList shown;
    };
    // The filter compares the year exactly: the pupil of class 9 does not get the TYear 0 test, in
    // spite of its name, and a code found in no class gets that test alone.
    const Case cases[] = {
        {smallcourse::kPupilIvanov, {"Контрольная работа|контроль|6"}}, // class 9А: TYear 9
        {999, {"Для всех|контроль|1"}},                                 // no class: TYear 0
    };
    for (const Case& c : cases) {
        CurrentPupil = c.pupil;
        TSelTestForm form;
        form.Prepare();
        form.cbTestSet->setCurrentIndex(1);
        // Taken before the first click, so that the second click can be shown to bring the full
        // list back.
        const int all = static_cast<int>(rows(form).size());
        form.cbYear->click();
        EXPECT_EQ(rows(form), c.shown) << "pupil " << c.pupil;
        form.cbYear->click();
        EXPECT_EQ(rows(form).size(), all);
    }
}

// The test choice at its opening size shows its texts whole.
TEST_F(SelTestTest, ShowsItsTextsWhole)
{
    // Starts non-empty so that the check fails if the window never opens: only the script step
    // replaces it.
    QStringList cut{QStringLiteral("not shown")};
    ModalScript<TSelTestForm> windows;
    windows.then([&cut](TSelTestForm& f) {
        cut = textfit::findCutTexts(&f);
        f.bCancel->click();
    });
    int test = 0;
    EXPECT_FALSE(SelectTest(test));
    EXPECT_TRUE(textfit::whole(cut));
}

// The test names as the grid shows them: empty when each is whole.
QStringList cutTestNames(const QTableView& grid)
{
    QStringList cut;
    const QAbstractItemModel* model = grid.model();
    // Visual position 0 is the name column as shown, whatever its number in the model.
    const int name = grid.horizontalHeader()->logicalIndex(0);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, name);
        // The size hint is the width the cell's delegate asks for the whole text; a cell exactly
        // that wide passes.
        const int needs = grid.sizeHintForIndex(index).width();
        const int has = grid.visualRect(index).width();
        if (has < needs)
            cut << QStringLiteral("'%1' needs %2 px, has %3").arg(index.data().toString()).arg(needs).arg(has);
    }
    return cut;
}

// On an 800x600 and a 1024x768 screen ("<screen>:SelTestWalk.…") at 9 and 11
// points, with a course and tests named as long as a teacher writes them.
class SelTestWalk : public SelTestTest
{
};

TEST_F(SelTestWalk, CourseAndTestNamesShowWhole)
{
    // The long names go to the course and to a test in its list, so both a combo box and the grid
    // are put under strain.
    db.exec("UPDATE BaseDict SET BName = 'Физика. Механика, молекулярная физика и термодинамика (10 класс)' WHERE BID = -1");
    db.exec("UPDATE Tarnel SET TName = 'Контрольная работа № 3 по теме «Законы Ньютона и силы в природе»' WHERE TID = :T",
            {{QStringLiteral("T"), smallcourse::kTestFixed}});
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // Made before the window and kept until after it closes, so the layout and the measuring
        // use the same font.
        const textfit::DesktopFont font(points);
        QStringList cut{QStringLiteral("not shown")};
        ModalScript<TSelTestForm> windows;
        windows.then([&cut](TSelTestForm& f) {
            // Lets queued layout events finish; widths read before that could belong to an earlier
            // layout.
            QCoreApplication::processEvents();
            cut = textfit::walkWindow(&f) + cutTestNames(*f.gTests);
            f.bCancel->click();
        });
        int test = 0;
        EXPECT_FALSE(SelectTest(test));
        EXPECT_TRUE(textfit::whole(cut));
    }
}

TEST_F(SelTestTest, RememberedTestIsPreselectedAndChoosingWritesIt)
{
    // This test, "Зачёт", is neither in the first set nor what the window opens on by default, so
    // finding it selected shows that both the set and the row were restored.
    WriteRegInt({}, seltest::LastTestName, smallcourse::kTestOnce);
    ModalScript<TSelTestForm> windows;
    windows.then([](TSelTestForm& f) {
        EXPECT_EQ(f.cbTestSet->currentText(), QStringLiteral("Тесты по курсу"));
        EXPECT_EQ(currentName(f), QStringLiteral("Зачёт"));
        // A widget has the focus only in an active window, so the focus is demanded only if the
        // platform activated this one.
        EXPECT_TRUE(f.gTests->hasFocus() || !f.isActiveWindow());
        chooseTest(f, QStringLiteral("Контрольная работа"));
        f.bOK->click();
    });
    int test = 0;
    ASSERT_TRUE(SelectTest(test));
    EXPECT_EQ(test, smallcourse::kTestFixed);
    EXPECT_EQ(ReadRegInt({}, seltest::LastTestName, 0), smallcourse::kTestFixed);
}

TEST_F(SelTestTest, DeletedRememberedTestLeavesTheFirstRows)
{
    // No test has this number, so the window falls back to the first course, its first set and
    // that set's first row.
    WriteRegInt({}, seltest::LastTestName, -999);
    TSelTestForm form;
    form.Prepare();
    EXPECT_EQ(form.cbBase->currentText(), QStringLiteral("Физика"));
    EXPECT_EQ(form.cbTestSet->currentText(), QStringLiteral("Дополнительные"));
    EXPECT_EQ(form.CurrentTestID(), smallcourse::kTestGroups);
}

TEST_F(SelTestTest, DisabledTestIsRefusedAndTheWindowStaysOpen)
{
    ScriptedPrompts prompts;
    // Queued before the window opens, because the message comes up inside the click on OK, before
    // that click returns.
    prompts.answerMessage(os::ModalResult::OK, seltest::NotAllowedText);
    ModalScript<TSelTestForm> windows;
    windows.then([](TSelTestForm& f) {
        f.cbTestSet->setCurrentIndex(1);
        chooseTest(f, QStringLiteral("Черновик"));
        // The draft has one question, which is enough to enable OK; that the test is not allowed
        // comes out only when OK is clicked.
        ASSERT_TRUE(f.bOK->isEnabled());
        f.bOK->click();
        EXPECT_TRUE(f.isVisible());
        f.bCancel->click();
    });
    int test = 0;
    EXPECT_FALSE(SelectTest(test));
    // A refused test must not become the remembered one; 0 is the fallback passed to the read.
    EXPECT_EQ(ReadRegInt({}, seltest::LastTestName, 0), 0);
}

TEST_F(SelTestTest, ClickOnAColumnTitleSortsTheLoadedRows)
{
    TSelTestForm form;
    form.Prepare();
    form.cbTestSet->setCurrentIndex(1);
    // The header needs its real geometry before a mouse position can be worked out from a section.
    form.show();
    QHeaderView* header = form.gTests->horizontalHeader();
    const int count = static_cast<fb::DataSetModel*>(
                          static_cast<QSortFilterProxyModel*>(form.gTests->model())->sourceModel())
                          ->columnOfField(QStringLiteral("QCOUNT"));
    int opens = 0;
    // Hooked up after Prepare(), so the first load is not counted. Staying at 0 shows that the
    // click sorts rows already in memory and runs no query.
    form.qTests.afterOpen = [&opens](fb::DataSet&) { ++opens; };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(count) + 5, header->height() / 2));
    // The opening order by name was 2, 6, 1; ordered by count it is 1, 2, 6.
    EXPECT_EQ(rows(form), (QStringList{"Черновик|контроль|1", "Зачёт|контроль|2", "Контрольная работа|контроль|6"}));
    EXPECT_EQ(opens, 0);
}

TEST_F(SelTestTest, EachUserActionRunsEachQueryOnce)
{
    // "Астрономия" sorts before "Физика", so Prepare() opens on the new course and the change to
    // index 1 below is a real one.
    db.exec("INSERT INTO BaseDict (BID, BName, BCode) VALUES (-2, 'Астрономия', 'ASTR')");
    db.exec("INSERT INTO Tarnel (TID, BaseID, TName, TType) VALUES (-104, -2, 'Звёзды', 0)");
    TSelTestForm form;
    std::map<const fb::DataSet*, int> opens;
    for (fb::DataSet* ds : {&form.qBases, &form.qTestSets, &form.qTests})
        ds->afterOpen = [&opens](fb::DataSet& d) { ++opens[&d]; };
    const auto counts = [&] {
        // Reading through [] enters a 0 for a query that has not opened yet, so each of the three
        // has a number.
        return QList<int>{opens[&form.qBases], opens[&form.qTestSets], opens[&form.qTests]};
    };

    form.Prepare();
    EXPECT_EQ(counts(), (QList<int>{1, 1, 1}));
    EXPECT_EQ(items(*form.cbBase), (QStringList{"Астрономия", "Физика"}));

    // A new course reloads its sets and tests, each once: 1, 1, 1 becomes 1, 2, 2. Refilling the
    // set list must not run the tests query a second time.
    form.cbBase->setCurrentIndex(1); // Физика
    EXPECT_EQ(counts(), (QList<int>{1, 2, 2}));
    EXPECT_EQ(form.cbTestSet->currentText(), QStringLiteral("Дополнительные"));
    EXPECT_EQ(rows(form), (QStringList{"Тренировка|тренинг|7"}));

    // Neither a new set nor the year filter touches the sets query; only the last number grows, to
    // 3 and then to 4.
    form.cbTestSet->setCurrentIndex(1);
    EXPECT_EQ(counts(), (QList<int>{1, 2, 3}));
    form.cbYear->click();
    EXPECT_EQ(counts(), (QList<int>{1, 2, 4}));

    // The set index also drops from 1 to 0 here while the list is refilled, yet the tests query
    // may run just once: 1, 2, 4 becomes 1, 3, 5.
    form.cbBase->setCurrentIndex(0); // back to a course whose only set is first
    EXPECT_EQ(counts(), (QList<int>{1, 3, 5}));
    EXPECT_EQ(items(*form.cbTestSet), (QStringList{"Тесты по курсу"}));
}

} // namespace
