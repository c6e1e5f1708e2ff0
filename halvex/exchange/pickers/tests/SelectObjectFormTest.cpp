// The link picker offscreen over the school fixture's level 3150: employees
// linked under class 5А on the left, the others on the right, offered by the
// type queries of the level's rules 2 (OBJ_ID, OBJ_CAPTION, TYPE_ID), 3 (the
// extra columns of subjects, type 5, and rooms, type 7) and 4 (no OBJ_ID).

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/exchange/pickers/SelectObjectFormUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Moves employees between the two lists of the link picker and compares them with the links stored
// under class 5А. The fixture adds three employees outside the class to the two it already knows,
// so a form opened on rule 2 starts with kWorker2 on the left and four rows on the right. Tests
// select rows, press a button and check the recorded server calls, the rows of both lists and the
// LINKS table, which is read over the fixture's own connection and so shows committed work.
// expectPaired() ties the three together after a press.
constexpr int kPickerLevel = 3150;
constexpr qint64 kSubjectType = 5;
constexpr qint64 kRoomType = 7;

// The host comes first because the constructor adds employees through it, and dm comes last so
// that it is destroyed before the task and the host it points to.
struct PickerOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    testsupport::ScriptedPrompts prompts;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    qint64 andreev = 0, borisov = 0, volkov = 0;

    PickerOnFixture()
    {
        andreev = employee(QStringLiteral("Андреев"));
        borisov = employee(QStringLiteral("Борисов"));
        volkov = employee(QStringLiteral("Волков"));
        task.SetValue(QStringLiteral("LEVEL_ID"), kPickerLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kClass5A));
        // The class is both the object handed to the data module and the focused one; the tests
        // expect it as PARENT_ID of the new links.
        dm->FocusedObjID = qlonglong(kClass5A);
    }

    // Adds an employee under the staff, not under the class, so that it starts in the right list.
    // The surname is stored as attribute 59 and comes back as the object's caption.
    qint64 employee(const QString& surname) const
    {
        const qint64 id = f.school.addObject(kStaff, 14);
        f.school.setValue(id, 59, surname);
        return id;
    }
    // The level's rule of that SEQ, as the add menu hands it over.
    const TAssociativeArray& rule(int seq) const { return *dm->LevelTypes.GetItem(seq - 1); }
    std::unique_ptr<TSelectObjectsForm> open(int seq)
    {
        auto form = TSelectObjectsForm::CreateForType(nullptr, rule(seq), *dm);
        return form;
    }

    // Ids in row order. Compare through sorted() where the order is the query's own and not the
    // result of a press.
    static QList<qint64> ids(const TRecordTableModel& model)
    {
        QList<qint64> list;
        for (int i = 0; i < model.Count(); ++i)
            list << model.Record(i)->GetValue(QStringLiteral("OBJ_ID")).toLongLong();
        return list;
    }
    static QStringList column(const TRecordTableModel& model, int c)
    {
        QStringList texts;
        for (int i = 0; i < model.rowCount(); ++i)
            texts << model.index(i, c).data().toString();
        return texts;
    }
    static void select(QTableView& view, const QList<int>& rows)
    {
        // Clears the current index along with the selection, so nothing is left of an earlier
        // press.
        view.selectionModel()->clear();
        for (int row : rows)
            view.selectionModel()->select(view.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current index to the last given row without touching the selection
        // built above; a plain setCurrentIndex on the view could replace it with one row.
        if (!rows.isEmpty())
            view.selectionModel()->setCurrentIndex(view.model()->index(rows.last(), 0),
                                                   QItemSelectionModel::NoUpdate);
    }
    // The employees linked under the class, as stored.
    QList<qint64> linked() const
    {
        // A removed link may keep its row with DATE_DEL set, so those are left out. Objects of
        // other types under the class are left out as well, since the picker works on one type.
        QList<qint64> list;
        for (const fb::Row& r : f.school.rows(
                 QStringLiteral("SELECT L.OBJ_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                "WHERE L.PARENT_ID = ? AND L.DATE_DEL IS NULL AND O.TYPE_ID = 14 ORDER BY L.OBJ_ID"),
                 fb::Params::positional({fb::Value(kClass5A)})))
            list << r[0].toInt64();
        return list;
    }
    // Takes a copy, so the caller's list keeps its order.
    static QList<qint64> sorted(QList<qint64> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }
    // Every row shows its own record's caption, and each object is on one side.
    void expectPaired(const TSelectObjectsForm& form) const
    {
        // Asks the database for the caption of each record's id and compares it with the text in
        // the cell, so a cell that stays behind when its record moves is found.
        for (const TRecordTableModel* model : {&form.Source(), &form.Dest()})
            for (int i = 0; i < model->Count(); ++i) {
                const QVariant id = model->Record(i)->GetValue(QStringLiteral("OBJ_ID"));
                // RDB$DATABASE holds a single row, which makes it the usual Firebird source for
                // one computed value; the cast gives the parameter its type.
                const QString caption =
                    f.school.value(QStringLiteral("SELECT FX_CAPTION(CAST(? AS BIGINT), 0) FROM RDB$DATABASE"),
                                   fb::Params::positional({fb::Value(id.toLongLong())}))
                        .toString();
                EXPECT_EQ(model->index(i, 0).data().toString(), caption) << i;
            }
        // The left list must match the stored links exactly: an object missing there, shown twice
        // or not committed fails here.
        EXPECT_EQ(sorted(ids(form.Dest())), linked());
    }
};

TEST_F(PickerOnFixture, OpensWithTheLinkedOnTheLeftAndTheOthersOnTheRight)
{
    auto form = open(2);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Сотрудник"));
    EXPECT_EQ(ids(form->Dest()), (QList<qint64>{kWorker2}));
    // Sorted on both sides, since the order in which the query offers the employees is not part of
    // the check.
    EXPECT_EQ(sorted(ids(form->Source())), sorted({kWorker1, andreev, borisov, volkov}));
    expectPaired(*form);
    EXPECT_EQ(form->Source().columnCount(), 1);
    EXPECT_FALSE(form->grSource->horizontalHeader()->isHidden());
    EXPECT_EQ(form->Source().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Сотрудник"));
    EXPECT_EQ(form->TypeIdsText(), QStringLiteral("~"));
    // The first row is focused on opening.
    EXPECT_EQ(form->Source().index(0, 0).row(), form->grSource->currentIndex().row());

    const auto calls = f.school.calls(QStringLiteral("LINK_COLUMNS_LIST"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("OBJ_ID")).toInt64(), kClass5A);
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("TYPE_ID")).toInt64(), 14);
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("LEVEL_ID")).toInt64(), kPickerLevel);
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("IS_SELECT")).toInt64(), 1);
    // Without extra columns the list of type ids is the lone opening "~".
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("TYPE_IDS")).toString(), QStringLiteral("~"));
    EXPECT_FALSE(f.host->Connector().trBase.isActive());

    // A rule without a query leaves both lists empty.
    auto none = open(1);
    // Counts are never negative, so a sum of zero means that both lists are empty.
    EXPECT_EQ(none->Source().Count() + none->Dest().Count(), 0);
}

TEST_F(PickerOnFixture, ThreeSelectedRowsAreLinkedInOnePressAndStayPaired)
{
    auto form = open(2);
    f.school.clearCalls();
    // Kept from before the press, because row numbers shift as soon as rows move.
    const QList<qint64> before = ids(form->Source());
    select(*form->grSource, {0, 2, 3});
    form->btnMoveLeftClick();

    const auto calls = f.school.calls(QStringLiteral("OBJECT_ADD_LINK"));
    ASSERT_EQ(calls.size(), 3);
    // From the last selected row to the first, in one transaction.
    QList<qint64> order;
    for (const auto& c : calls) {
        order << c.arg(QStringLiteral("OBJ_ID")).toInt64();
        EXPECT_EQ(c.arg(QStringLiteral("PARENT_ID")).toInt64(), kClass5A);
        EXPECT_EQ(c.arg(QStringLiteral("TYPE_ID")).toInt64(), 14);
        EXPECT_EQ(c.transactionId, calls.at(0).transactionId);
    }
    // Going from the last row to the first keeps the remaining row numbers valid: taking out 3
    // does not shift 2 or 0, while taking out 0 first would turn 2 into 1.
    EXPECT_EQ(order, (QList<qint64>{before.at(3), before.at(2), before.at(0)}));
    EXPECT_EQ(ids(form->Source()), (QList<qint64>{before.at(1)}));
    // Moved rows are appended in the order they were linked, so they stand reversed after
    // kWorker2.
    EXPECT_EQ(ids(form->Dest()), (QList<qint64>{kWorker2, before.at(3), before.at(2), before.at(0)}));
    expectPaired(*form); // committed: the fixture's own attachment sees them
    EXPECT_FALSE(f.host->Connector().trBase.isActive());

    // And all of them back to the right.
    form->btnMoveAllRightClick();
    // kWorker2 and the three just linked. Each has another link outside the class, so no question
    // comes up.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 4);
    EXPECT_TRUE(linked().isEmpty());
    EXPECT_EQ(form->Dest().Count(), 0);
    // The one row that stayed on the right and the four that came back.
    EXPECT_EQ(form->Source().Count(), 5);
    expectPaired(*form);
}

TEST_F(PickerOnFixture, AnErrorHalfWayRollsThePressBackAndReadsBothListsAgain)
{
    auto form = open(2);
    const QList<qint64> before = ids(form->Source());
    // The third link of the press (the first selected row) fails.
    f.school.exec(QStringLiteral("INSERT INTO FX_FAIL_WRITE (ID) VALUES (?)"),
                  fb::Params::positional({fb::Value(before.at(0))}));
    // The press goes through rows 2, 1 and 0, so two links have been made when the third fails.
    select(*form->grSource, {0, 1, 2});
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не записана"));
    form->btnMoveLeftClick();
    EXPECT_EQ(prompts.shown().size(), 1);
    // The two links made before the error are gone as well, since the whole press is one
    // transaction.
    EXPECT_EQ(linked(), (QList<qint64>{kWorker2}));
    EXPECT_EQ(ids(form->Source()), before);
    EXPECT_EQ(ids(form->Dest()), (QList<qint64>{kWorker2}));
    expectPaired(*form);
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}

// An object linked under the class alone goes with its last link: the
// unlink asks first, and refuses when an employee's account would go too.
// Refused or answered «Нет», nothing is called on the server.
TEST_F(PickerOnFixture, AnUnlinkThatWouldDeleteTheObjectAsksFirst)
{
    // Placed under the class and nowhere else, so its link there is also its last one.
    const qint64 only = f.school.addObject(kClass5A, 14);
    f.school.setValue(only, 59, QStringLiteral("Гаврилов"));
    const qint64 holder = f.school.addObject(kClass5A, 14);
    f.school.setValue(holder, 59, QStringLiteral("Дьяконов"));
    // This account row belongs to the second employee and turns the question into a refusal.
    f.school.addRow(QStringLiteral("FX_ACCOUNT"), {{"USER_ID", fb::Value(qint64(30))},
                                                   {"OBJ_ID", fb::Value(holder)},
                                                   {"USER_TYPE", fb::Value(qint64(9))},
                                                   {"USER_NAME", fb::Value(QStringLiteral("dyakonov"))},
                                                   {"PWD", fb::Value(QString())},
                                                   {"IS_BLOCKED", fb::Value(qint64(0))},
                                                   {"MUST_CHANGE", fb::Value(qint64(0))}});
    // Opened after both employees exist, because the lists are read once on opening.
    auto form = open(2);
    // Looks up the row by id at each call, since earlier moves shift the rows. The id must still
    // be in the left list.
    const auto unlink = [&](qint64 id) {
        select(*form->grDest, {int(ids(form->Dest()).indexOf(id))});
        form->btnMoveRightClick();
    };
    f.school.clearCalls();

    // A plain message to be acknowledged: with an account there is no choice to go on.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("учётная запись «dyakonov»"));
    unlink(holder);
    EXPECT_EQ(prompts.shown().last().message.caption, QStringLiteral("Внимание!"));
    // It points where the account can go (the delete command may be off
    // for an employee under a class).
    EXPECT_TRUE(prompts.shown().last().message.text.contains(QStringLiteral("в окне учётной записи сотрудника")));
    EXPECT_FALSE(prompts.shown().last().message.text.contains(QStringLiteral("«Удалить»")));
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Это последняя связь объекта «Гаврилов»"));
    unlink(only);
    // Covers both the refusal and the answer «Нет»: the check comes before the server is called,
    // not as a rollback after it.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty());
    EXPECT_TRUE(ids(form->Dest()).contains(holder));
    EXPECT_TRUE(ids(form->Dest()).contains(only));
    expectPaired(*form);

    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("будет удалён вместе со всеми своими данными"));
    unlink(only);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 1);
    EXPECT_FALSE(ids(form->Dest()).contains(only));
    // The object itself is gone, not just its link.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE OBJ_ID = %1").arg(only)).toInt64(), 0);
    // Linked elsewhere too, an employee is unlinked without a question.
    unlink(kWorker2);
    // One call more than before, with no answer scripted for a message.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 2);
}

TEST_F(PickerOnFixture, ARefusedLinkLeavesItsRowOnTheRight)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "move all" : "move selected");
        // Each round starts with no employee linked: the first removes the link of kWorker2, the
        // second those made by the first. All five then stand on the right.
        f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP "
                                     "WHERE PARENT_ID = ? AND DATE_DEL IS NULL "
                                     "AND OBJ_ID IN (SELECT OBJ_ID FROM OBJECTS WHERE TYPE_ID = 14)"),
                      fb::Params::positional({fb::Value(kClass5A)}));
        auto form = open(2);
        const QList<qint64> before = ids(form->Source());
        // Row 4 is used below, so the test stops here if there are fewer.
        ASSERT_EQ(before.size(), 5);
        // The press's first link (its last row) gets no row from the server.
        f.school.setBehaviour(QStringLiteral("OBJECT_ADD_LINK"), QStringLiteral("empty"), {}, 1);
        // An empty answer is not an error: the refused row is reported and the press goes on with
        // the others, where a database error would roll everything back.
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Невозможно добавить ссылку"));
        if (all) {
            form->btnMoveAllLeftClick();
        } else {
            select(*form->grSource, {1, 4});
            form->btnMoveLeftClick();
        }
        // Row 4 comes first and is refused. Moving all then links rows 3, 2, 1 and 0; moving the
        // selection {1, 4} links row 1 alone.
        const QList<qint64> left = all ? QList<qint64>{before.at(0), before.at(1), before.at(2), before.at(3)}
                                       : QList<qint64>{before.at(1)};
        EXPECT_EQ(sorted(ids(form->Dest())), sorted(left));
        EXPECT_TRUE(form->Source().Records().IndexOfValue(QStringLiteral("OBJ_ID"), before.at(4)) >= 0);
        expectPaired(*form);
    }
}

TEST_F(PickerOnFixture, ExtraColumnsShowTheTypesOfTheirQuery)
{
    // Each employee gets one of the two extra objects, so both lists have one filled and one empty
    // extra column.
    const qint64 subject = f.school.addObject(kWorker2, kSubjectType);
    const qint64 room = f.school.addObject(kWorker1, kRoomType);
    f.school.clearCalls();
    auto form = open(3);

    // The opening "~", then "5~" and "7~" in column order.
    EXPECT_EQ(form->TypeIdsText(), QStringLiteral("~5~7~"));
    EXPECT_EQ(f.school.calls(QStringLiteral("LINK_COLUMNS_LIST")).at(0).arg(QStringLiteral("TYPE_IDS")).toString(),
              QStringLiteral("~5~7~"));
    // Column numbers count from 1 and the caption is column 1, so the first extra is 2. The same
    // number ends the record's keys (OBJ_ID2, TYPE_ID2), while the model's index is one less.
    EXPECT_EQ(form->ExtraTypes().GetValue(QStringLiteral("5")).toInt(), 2);
    EXPECT_EQ(form->ExtraTypes().GetValue(QStringLiteral("7")).toInt(), 3);
    for (const TRecordTableModel* model : {&form->Source(), &form->Dest()}) {
        ASSERT_EQ(model->columnCount(), 3);
        EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Предмет"));
        EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Кабинет"));
    }
    // The left list's extra values come from the link columns.
    const TAssociativeArray& owner = *form->Dest().Record(0);
    EXPECT_EQ(owner.GetValue(QStringLiteral("OBJ_ID2")).toLongLong(), subject);
    EXPECT_EQ(owner.GetValue(QStringLiteral("TYPE_ID2")).toLongLong(), kSubjectType);
    EXPECT_EQ(form->Dest().index(0, 1).data().toString(), QStringLiteral("Предмет"));
    // No room under kWorker2, so the key is missing altogether and not stored as zero.
    EXPECT_FALSE(owner.HasKey(QStringLiteral("OBJ_ID3")));
    // The right list's from the query.
    const int w1 = form->Source().Records().IndexOfValue(QStringLiteral("OBJ_ID"), kWorker1);
    ASSERT_GE(w1, 0);
    EXPECT_EQ(form->Source().Record(w1)->GetValue(QStringLiteral("OBJ_ID3")).toLongLong(), room);
    EXPECT_EQ(form->Source().index(w1, 2).data().toString(), QStringLiteral("Кабинет"));
    EXPECT_EQ(form->Source().index(w1, 1).data().toString(), QString());

    // A moved row takes its extra values along.
    select(*form->grSource, {w1});
    form->btnMoveLeftClick();
    // Looked up again on the left, where the row has a new number.
    const int moved = form->Dest().Records().IndexOfValue(QStringLiteral("OBJ_ID"), kWorker1);
    ASSERT_GE(moved, 0);
    EXPECT_EQ(form->Dest().index(moved, 2).data().toString(), QStringLiteral("Кабинет"));
}

TEST_F(PickerOnFixture, WithoutAnObjIdColumnTheFirstTwoColumnsServeAndNoHeaderShows)
{
    auto form = open(4);
    // The ids are found under OBJ_ID although the query has no column of that name, so linking and
    // unlinking work on these records as on the others.
    EXPECT_EQ(sorted(ids(form->Source())), sorted({kWorker1, andreev, borisov, volkov}));
    const int a = form->Source().Records().IndexOfValue(QStringLiteral("OBJ_ID"), andreev);
    ASSERT_GE(a, 0);
    EXPECT_EQ(form->Source().index(a, 0).data().toString(), QStringLiteral("Андреев"));
    // Rule 2 also has a single column but shows its header, so it is the missing OBJ_ID that hides
    // it here, in both lists.
    EXPECT_TRUE(form->grSource->horizontalHeader()->isHidden());
    EXPECT_TRUE(form->grDest->horizontalHeader()->isHidden());
    EXPECT_EQ(form->TypeIdsText(), QStringLiteral("~"));
}

TEST_F(PickerOnFixture, TheFocusFallsBackToTheLastRowWhenItsRowMovedAway)
{
    auto form = open(2);
    const int last = form->Source().Count() - 1;
    select(*form->grSource, {last});
    form->btnMoveLeftClick();
    // With four rows the last is 3; once it has moved, three are left and the focus goes to 2.
    EXPECT_EQ(form->grSource->currentIndex().row(), last - 1);
    // The row is selected too and not just current, because a press works on the selection.
    EXPECT_TRUE(form->grSource->selectionModel()->isRowSelected(last - 1, {}));

    struct Case
    {
        int remembered, rows, focused;
    };
    // Remembered 5 of 3 rows gives the last, 2; -1 gives the first, 0; 1 is still there and stays;
    // an empty table has no current row, which reads as -1.
    for (const Case& c : {Case{5, 3, 2}, Case{-1, 3, 0}, Case{1, 3, 1}, Case{0, 0, -1}}) {
        SCOPED_TRACE(c.remembered);
        // Declared before the view so that it outlives it; the view does not own its model.
        QStandardItemModel model(c.rows, 1);
        QTableView view;
        view.setModel(&model);
        TSelectObjectsForm::Refocus(view, c.remembered);
        EXPECT_EQ(view.currentIndex().row(), c.focused);
    }
}

} // namespace
