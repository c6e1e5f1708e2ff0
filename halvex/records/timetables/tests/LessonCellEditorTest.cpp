// The lesson cell editors of the class-based timetable on the school
// fixture: what they offer, what marks them changed, what a save sends and
// writes back, the close query, and what a failing call leaves behind.

#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/records/timetables/ScheduleTaskEditorFormUnit.h"
#include "halvex/records/timetables/SchedulerWeekGradeTaskEditorFormUnit.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"

#include <QComboBox>
#include <QTime>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>

#include <algorithm>
#include <optional>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;
using TKind = TScheduleCellEditor::TKind;

namespace {

// The same string filters the recorded calls and arms setBehaviour, so the call made to fail and
// the call counted are one and the same.
const QString kDataAdd = QStringLiteral("TESSERAN_SCHEDULE_DATA_ADD");

// Null becomes the text <null>, so a comparison can tell a null argument from an empty string or a
// zero.
QString argText(const testsupport::FixtureCall& call, const char* name)
{
    const fb::Value v = call.arg(QString::fromLatin1(name));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Gives the position in the list, not the id, because the editors' Choose methods take positions.
// The first match wins and -1 means the id is not in the list. A position holds only for the list
// it was looked up in, so the tests look it up again for each use.
int indexOfId(const TAssociativeArrayList& list, const char* key, qint64 id)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const QVariant v = list.GetItem(i)->GetValue(QString::fromLatin1(key));
        // The null test comes first: a null QVariant converts to 0 and would otherwise match an id
        // of 0.
        if (!VarIsNull(v) && v.toLongLong() == id)
            return i;
    }
    return -1;
}

} // namespace

// Each TEST_P of this suite runs once per editor kind. GetParam decides the form class and the
// procedure names, so one test body serves both; where the two editors differ in what they show,
// the body branches on Week().
class LessonCellEditor : public RecordsOnFixture, public ::testing::WithParamInterface<TKind>
{
protected:
    void SetUp() override
    {
        // This override replaces the base one, so the base set-up has to be called by hand, and
        // before the focus is set.
        RecordsOnFixture::SetUp();
        Focus(kSchool, kTimetable, QStringLiteral("Основное расписание"));
    }

    bool Week() const { return GetParam() == TKind::Week; }
    // The group procedure differs by kind while the element procedure is shared, so write order
    // and failures are checked through this name.
    QString GroupsAdd() const
    {
        return Week() ? QStringLiteral("TESSERAN_SCHEDULE_WGROUPS_ADD") : QStringLiteral("TESSERAN_SCHEDULE_GROUPS_ADD");
    }
    QString GroupsList() const
    {
        return Week() ? QStringLiteral("TESSERAN_SCHEDULE_WGROUPS_LIST")
                      : QStringLiteral("TESSERAN_SCHEDULE_GROUPS_LIST");
    }

    // A cell of the class at Monday's second lesson, no element yet.
    void NewCell(qint64 classId, const QString& classCaption)
    {
        // The cell is a member that editors write into, so what an earlier editor left (division,
        // caption, element id) must go before the next one opens. The close query test fills it
        // anew for each case.
        cell.Clear();
        cell.SetValue(QStringLiteral("CLASS_ID"), classId);
        cell.SetValue(QStringLiteral("CLASS_CAPTION"), classCaption);
        cell.SetValue(QStringLiteral("DAY_ID"), qlonglong(7001));
        cell.SetValue(QStringLiteral("DAY_CAPTION"), QStringLiteral("Понедельник"));
        cell.SetValue(QStringLiteral("HOUR_ID"), qlonglong(7102));
        cell.SetValue(QStringLiteral("HOUR_NUMBER"), 2);
        cell.SetValue(QStringLiteral("HOUR_START"), QTime(8, 30));
        cell.SetValue(QStringLiteral("HOUR_END"), QTime(9, 15));
        // A null element id stands for a lesson not saved yet; the first save then sends null and
        // puts the new id here. A test that opens a second editor without calling NewCell again
        // therefore gets the saved element.
        cell.SetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"), VarNull());
    }

    // The editor works on the fixture's own cell, not on a copy: the tests read the division,
    // times, caption and element id back from it. The cell is a member and the form a local of the
    // test, so the cell outlives the form.
    std::unique_ptr<TScheduleCellEditor> Open()
    {
        if (Week())
            return TSchedulerWeekGradeTaskEditorForm::CreateForCell(nullptr, cell, *dm);
        return TSchedulerGradeTaskEditorForm::CreateForCell(nullptr, cell, *dm);
    }

    static void ChooseLine(TScheduleCellEditor& form, int row, qint64 line)
    {
        // The line id is turned into a position in Subjects first. ASSERT_GE needs a void function
        // and leaves only this helper, so a missing line keeps -1 from reaching ChooseSubject.
        const int s = indexOfId(form.Subjects, "GRADE_LOADING_ID", line);
        ASSERT_GE(s, 0) << line;
        form.ChooseSubject(row, s);
    }
    static void ChooseRoom(TScheduleCellEditor& form, int row, qint64 room)
    {
        // Here row is the grid row, that is the group, while r is the position in Rooms.
        const int r = indexOfId(form.Rooms, "ROOM_ID", room);
        ASSERT_GE(r, 0) << room;
        form.ChooseRoom(row, r);
    }

    // The element and group calls in call order.
    QStringList WriteCalls() const
    {
        // Both names go into one list in log order, so a single comparison checks the count and
        // that the element comes before its groups: two groups give the element call and then two
        // group calls. Calls that only load lists are left out. The log runs from the last
        // clearCalls, so a failed attempt is counted too.
        QStringList names;
        for (const auto& call : f.school.calls())
            if (call.proc == kDataAdd || call.proc == GroupsAdd())
                names << call.proc;
        return names;
    }
    qint64 ElementCount() const
    {
        // Counts rows, not calls: a failed save leaves its call in the log but must leave no row
        // here.
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_SCHEDULE_ELEMENT")).toInt64();
    }

    TAssociativeArray cell;
};

// The lambda supplies the ending of the test names. GoogleTest wants these endings unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, LessonCellEditor, ::testing::Values(TKind::Template, TKind::Week),
                         [](const auto& info) {
                             return std::string(info.param == TKind::Template ? "Template" : "Week");
                         });

// With no division there is no group to plan: the group list is not even asked for, saving stays
// off, and opening alone creates no element.
TEST_P(LessonCellEditor, AClassWithoutDivisionsLeavesTheGridEmpty)
{
    NewCell(kClass5B, QStringLiteral("5Б"));
    auto form = Open();
    EXPECT_EQ(form->cbGroup->count(), 0);
    EXPECT_EQ(form->grDetail->rowCount(), 0);
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_TRUE(f.school.calls(GroupsList()).isEmpty());
    EXPECT_TRUE(VarIsNull(cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"))));
}

// Follows one lesson through its whole life: opened, filled, saved, chosen the same again and
// opened from the saved state. The later checks rest on the earlier steps, so their order matters.
TEST_P(LessonCellEditor, SavesTheElementThenItsGroupsAndKeepsTheIds)
{
    NewCell(kClass5A, QStringLiteral("5А"));
    auto form = Open();
    // The title is put together from the cell's class caption, day caption and hour number.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("5А - Понедельник, урок 2"));
    // The first division is taken, written into the cell, and counts as no
    // change; the rooms leave the service room out.
    EXPECT_EQ(form->SelectedDivision(), 0);
    EXPECT_EQ(cell.GetValue(QStringLiteral("GROUP_ID")).toLongLong(), k5AWhole);
    ASSERT_EQ(form->grDetail->rowCount(), 1);
    EXPECT_EQ(form->grDetail->item(0, 0)->text(), QStringLiteral("5А"));
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_EQ(form->Rooms.GetCount(), 2);
    EXPECT_EQ(indexOfId(form->Rooms, "ROOM_ID", kStaffRoom), -1);

    // The whole class's lines, geometry shown with the subject it counts for.
    QStringList offered;
    // SubjectOptions gives positions in Subjects, so each is resolved to its record before its
    // text is taken.
    for (const int s : form->SubjectOptions(0))
        offered << form->OptionText(*form->Subjects.GetItem(s));
    // The template editor shows the teacher as part of the line's text. The week editor has a
    // column of its own for teachers and shows the subject alone. The lists are compared in order,
    // so the sorting is checked as well.
    const QStringList expected = Week()
        ? QStringList{QStringLiteral("Геометрия (Мат.)"), QStringLiteral("Математика"), QStringLiteral("Русский язык")}
        : QStringList{QStringLiteral("Геометрия (Мат.) - Соколова Е. В."), QStringLiteral("Математика - Соколова Е. В."),
                      QStringLiteral("Русский язык - Морозов А. П.")};
    EXPECT_EQ(offered, expected);
    // An edit value of -1 means that no line is chosen for the group yet.
    EXPECT_EQ(form->SubjectEditValue(0), -1);

    ChooseLine(*form, 0, kMathLine);
    ChooseRoom(*form, 0, kRoom12);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->btnSave->isEnabled());
    // The reference is read again after the save, so Save has to fill in this same record;
    // rebuilding Groups would leave the reference dangling.
    const TAssociativeArray& group = *form->Groups.GetItem(0);
    // Both take the line's teacher here: the week's group record had none.
    EXPECT_EQ(group.GetValue(QStringLiteral("TEACHER_ID")).toLongLong(), kWorker1);
    EXPECT_EQ(form->grDetail->item(0, form->RoomColumn())->text(), QStringLiteral("Кабинет 12"));
    // The end differs from the cell's 09:15 on purpose: 09:10 in the call and in the cell shows
    // that the edited time is used, while the start stays at 08:30.
    form->edTimeTo->setTime(QTime(9, 10));

    ASSERT_TRUE(form->Save());
    // The element has to go first, because each group record carries the element id that this call
    // returns.
    EXPECT_EQ(WriteCalls(), (QStringList{kDataAdd, GroupsAdd()}));
    const auto add = f.school.calls(kDataAdd).at(0);
    EXPECT_EQ(argText(add, "SCHEDULE_TEMPLATE_ID"), QString::number(kTimetable));
    // A null id asks for a new element, as the cell had none.
    EXPECT_EQ(argText(add, "SCHEDULE_ELEMENT_ID"), QStringLiteral("<null>"));
    EXPECT_EQ(argText(add, "GROUP_ID"), QString::number(k5AWhole));
    EXPECT_EQ(argText(add, "HOUR_START"), QStringLiteral("08:30:00"));
    EXPECT_EQ(argText(add, "HOUR_END"), QStringLiteral("09:10:00"));
    const qint64 element = cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID")).toLongLong();
    EXPECT_GT(element, 0);
    EXPECT_EQ(cell.GetValue(QStringLiteral("HOUR_END")).toTime(), QTime(9, 10));
    // The cell gets the subject's short name, "Мат.", where the drop-down shows "Математика".
    EXPECT_EQ(cell.GetValue(QStringLiteral("CAPTION")).toString(), QStringLiteral("Мат."));
    const auto groupAdd = f.school.calls(GroupsAdd()).at(0);
    EXPECT_EQ(argText(groupAdd, "SCHEDULE_ELEMENT_ID"), QString::number(element));
    EXPECT_EQ(argText(groupAdd, "GRADE_LOADING_ID"), QString::number(kMathLine));
    EXPECT_EQ(argText(groupAdd, "ROOM_ID"), QString::number(kRoom12));
    // The id is kept in the group record as well as in the cell, together with the record's own
    // id.
    EXPECT_EQ(group.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID")).toLongLong(), element);
    EXPECT_GT(group.GetValue(QStringLiteral("SCHEDULE_SUBELEMENT_ID")).toLongLong(), 0);
    // A successful save makes the present values the new unchanged state, which also turns the
    // save button off.
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(form->btnSave->isEnabled());

    // The same line and room again change nothing.
    EXPECT_EQ(form->SubjectEditValue(0), indexOfId(form->Subjects, "GRADE_LOADING_ID", kMathLine));
    // A choice has to be compared with the value already there; marking every choice as a change
    // would fail here.
    ChooseLine(*form, 0, kMathLine);
    ChooseRoom(*form, 0, kRoom12);
    EXPECT_FALSE(form->IsModified());

    // Opened again, the element's division and lines come back unchanged.
    auto again = Open();
    // The cell now holds the element id and the division, so this second editor loads the stored
    // group record. Taking over stored values must not count as a change either.
    EXPECT_EQ(again->SelectedDivision(), 0);
    EXPECT_FALSE(again->IsModified());
    ASSERT_EQ(again->Groups.GetCount(), 1);
    EXPECT_EQ(again->Groups.GetItem(0)->GetValue(QStringLiteral("GRADE_LOADING_ID")).toLongLong(), kMathLine);
    EXPECT_EQ(again->grDetail->item(0, again->SubjectColumn())->text(),
              Week() ? QStringLiteral("Математика") : QStringLiteral("Математика - Соколова Е. В."));
}

TEST_P(LessonCellEditor, EveryGroupNeedsALineAndARoomAndTheCaptionListsTheGroups)
{
    NewCell(kClass5A, QStringLiteral("5А"));
    auto form = Open();
    // Moving from the whole class to the second division replaces the single row with one for each
    // of its two groups. Unlike the division taken on opening, this choice counts as a change.
    form->SelectDivision(1);
    ASSERT_EQ(form->grDetail->rowCount(), 2);
    EXPECT_TRUE(form->IsModified());
    // The division's curriculum subject narrows the template's lines; the
    // week editor offers every line of the subgroup.
    QList<int> expected{indexOfId(form->Subjects, "GRADE_LOADING_ID", kEnglish1Line)};
    if (Week())
        expected << indexOfId(form->Subjects, "GRADE_LOADING_ID", kInformatics1Line);
    // SubjectOptions lists positions in ascending order, while the two lookups can come out in
    // either order, so the expected list is sorted before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(form->SubjectOptions(0), expected);

    ChooseLine(*form, 0, kEnglish1Line);
    ChooseLine(*form, 1, kEnglish2Line);
    // Only row 0 gets a room, so the save has one incomplete group to find.
    ChooseRoom(*form, 0, kRoom12);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SCHEDULE_NOROOM")));
        EXPECT_FALSE(form->Save());
        EXPECT_EQ(prompts.shown().at(0).message.caption, QStringLiteral("Ошибка"));
    }
    // The check covers all groups before the first server call. Were it made group by group while
    // saving, the element and the first group would already be written.
    EXPECT_TRUE(WriteCalls().isEmpty());
    EXPECT_TRUE(form->IsModified());

    ChooseRoom(*form, 1, kRoom21);
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(WriteCalls(), (QStringList{kDataAdd, GroupsAdd(), GroupsAdd()}));
    // The caption has one part per group, joined by a CR LF pair, and equal names are not merged:
    // two English groups give the short name twice.
    EXPECT_EQ(cell.GetValue(QStringLiteral("CAPTION")).toString(), QStringLiteral("Англ.\r\nАнгл."));
}

TEST_P(LessonCellEditor, TheCloseQueryAsksOnlyWhenChanged)
{
    // One row for each way out of the close query. Without an answer no question may appear, and a
    // result of 0 means the form is still open.
    struct Case
    {
        const char* name;
        bool change;
        bool withRoom;
        std::optional<os::ModalResult> answer;
        int result;      // 0: stays open
        int writeCalls;
    };
    // Traced for "yes without a room": the question is answered Yes, the save stops at the missing
    // room, nothing is sent and the form stays open. Plain "yes" makes two calls, the element and
    // its one group.
    const Case cases[] = {
        {"unchanged", false, false, std::nullopt, TScheduleCellEditor::mrCancel, 0},
        {"no", true, true, os::ModalResult::No, TScheduleCellEditor::mrCancel, 0},
        {"yes without a room", true, false, os::ModalResult::Yes, 0, 0},
        {"yes", true, true, os::ModalResult::Yes, TScheduleCellEditor::mrOk, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call log lasts for the whole test, so each case has to start from an empty one to
        // count only its own writes.
        f.school.clearCalls();
        NewCell(kClass5A, QStringLiteral("5А"));
        auto form = Open();
        if (c.change) {
            ChooseLine(*form, 0, kRussianLine);
            if (c.withRoom)
                ChooseRoom(*form, 0, kRoom21);
        }
        testsupport::ScriptedPrompts prompts;
        if (c.answer)
            prompts.answerMessage(*c.answer, GetResourceText(QStringLiteral("RES#DATA_CHANGED")));
        // This answer is scripted second because the message comes out of the save that the Yes
        // has started.
        if (c.change && !c.withRoom)
            prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SCHEDULE_NOROOM")));
        form->btnCancel->click();
        EXPECT_EQ(form->result(), c.result);
        // The changed state survives only while the form stays open. Answering No drops it just as
        // a successful save does.
        EXPECT_EQ(form->IsModified(), c.result == 0);
        EXPECT_EQ(WriteCalls().size(), c.writeCalls);
        if (c.answer) {
            EXPECT_EQ(prompts.shown().at(0).message.caption, QStringLiteral("Сохранение измененных данных"));
        }
    }
}

// Without a row there is no element id to hang the groups on. The save must stop after the first
// call, report the failure and leave the cell without an id.
TEST_P(LessonCellEditor, AnElementCallWithoutARowIsAFailedSave)
{
    NewCell(kClass5A, QStringLiteral("5А"));
    auto form = Open();
    ChooseLine(*form, 0, kMathLine);
    ChooseRoom(*form, 0, kRoom12);
    f.school.setBehaviour(kDataAdd, QStringLiteral("empty"));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
    form->btnSave->click();
    EXPECT_EQ(form->result(), 0);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(WriteCalls(), QStringList{kDataAdd});
    EXPECT_TRUE(VarIsNull(cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"))));
}

// Two groups are needed here: the failure then hits after the element and one record are written,
// with the second group still to come.
TEST_P(LessonCellEditor, AFailedSaveIsTakenBackWholeAndASaveTriedAgainWritesItOnce)
{
    NewCell(kClass5A, QStringLiteral("5А"));
    auto form = Open();
    form->SelectDivision(1);
    ChooseLine(*form, 0, kEnglish1Line);
    ChooseLine(*form, 1, kEnglish2Line);
    ChooseRoom(*form, 0, kRoom12);
    ChooseRoom(*form, 1, kRoom21);
    const QString subelements = QStringLiteral("SELECT COUNT(*) FROM FX_SCHEDULE_SUBELEMENT");
    // The count is taken before the save and compared as a difference, so records already in the
    // table do not matter.
    const qint64 before = f.school.value(subelements).toInt64();
    // The first group record is written and its call then fails: the
    // element and the record go back with it, no id is kept.
    f.school.setBehaviour(GroupsAdd(), QStringLiteral("late"), QStringLiteral("Кабинет занят"), 1);
    {
        testsupport::ScriptedPrompts prompts;
        // The message expected is the text of the failing call itself, not the general save error.
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Кабинет занят"));
        form->btnSave->click();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_EQ(form->result(), 0);
    EXPECT_TRUE(form->IsModified());
    // An id kept here would point to an element that no longer exists, and the next save would
    // send it instead of null.
    EXPECT_TRUE(VarIsNull(cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"))));
    EXPECT_EQ(ElementCount(), 0);
    EXPECT_EQ(f.school.value(subelements).toInt64(), before);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(VarIsNull(form->Groups.GetItem(i)->GetValue(QStringLiteral("SCHEDULE_SUBELEMENT_ID"))));

    // The failing behaviour is not reset before this click, so it has to be used up by the one
    // call it hit. No prompt is scripted either: the second save must go through without a
    // message.
    form->btnSave->click();
    EXPECT_EQ(form->result(), TScheduleCellEditor::mrOk);
    // The log was not cleared, so index 0 is the failed attempt and index 1 the repeated one. That
    // one sends null again and so creates the element anew, leaving one element and two records in
    // all.
    const auto adds = f.school.calls(kDataAdd);
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(argText(adds[1], "SCHEDULE_ELEMENT_ID"), QStringLiteral("<null>"));
    EXPECT_EQ(ElementCount(), 1);
    EXPECT_GT(cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID")).toLongLong(), 0);
    EXPECT_EQ(f.school.value(subelements).toInt64(), before + 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(form->Groups.GetItem(i)->GetValue(QStringLiteral("SCHEDULE_SUBELEMENT_ID")).toLongLong(), 0);
}

// The week editor's own: teachers chosen apart from the lines, and a
// division typed into the box.
class WeekCellEditor : public LessonCellEditor
{
};

// The derived class has a suite of its own, run for the week kind only. The tests of
// LessonCellEditor belong to their own suite and are not repeated here.
INSTANTIATE_TEST_SUITE_P(Week, WeekCellEditor, ::testing::Values(TKind::Week),
                         [](const auto&) { return std::string("Week"); });

TEST_P(WeekCellEditor, TeachersAreChosenApartFromTheLines)
{
    NewCell(kClass5A, QStringLiteral("5А"));
    auto form = Open();
    ASSERT_EQ(form->TeacherColumn(), 2);
    ASSERT_EQ(form->Teachers.GetCount(), 2);
    // A teacher chosen first stays when the line is chosen.
    form->ChooseTeacher(0, indexOfId(form->Teachers, "TEACHER_ID", kWorker2));
    EXPECT_TRUE(form->IsModified());
    // This line brings kWorker1 when the teacher is still empty, as the save test shows. Here
    // kWorker2 was chosen before, and the line must not overwrite him.
    ChooseLine(*form, 0, kMathLine);
    EXPECT_EQ(form->Groups.GetItem(0)->GetValue(QStringLiteral("TEACHER_ID")).toLongLong(), kWorker2);
    EXPECT_EQ(form->grDetail->item(0, form->TeacherColumn())->text(), QStringLiteral("Морозов А. П."));
    ChooseRoom(*form, 0, kRoom12);
    // The save sets a new unchanged state, so the next checks see only the effect of the teacher
    // choice.
    ASSERT_TRUE(form->Save());

    // Only the teacher changed: the editor is changed again.
    form->ChooseTeacher(0, indexOfId(form->Teachers, "TEACHER_ID", kWorker2));
    EXPECT_FALSE(form->IsModified());
    form->ChooseTeacher(0, indexOfId(form->Teachers, "TEACHER_ID", kWorker1));
    EXPECT_TRUE(form->IsModified());

    // A line without a teacher is saved without one.
    form->SelectDivision(1);
    // The new division brought new group records, so the teacher chosen for the whole class is
    // gone and this line has none to fill in.
    ChooseLine(*form, 0, kInformatics1Line);
    EXPECT_TRUE(VarIsNull(form->Groups.GetItem(0)->GetValue(QStringLiteral("TEACHER_ID"))));
    ChooseLine(*form, 1, kEnglish2Line);
    ChooseRoom(*form, 0, kRoom12);
    ChooseRoom(*form, 1, kRoom21);
    // Drops the first save's calls, so that the positions below count from the second save.
    f.school.clearCalls();
    ASSERT_TRUE(form->Save());
    const auto groups = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_WGROUPS_ADD"));
    // The calls follow the grid rows: row 0 goes out with a null teacher, row 1 with the one taken
    // from its line.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(argText(groups[0], "TEACHER_ID"), QStringLiteral("<null>"));
    EXPECT_EQ(argText(groups[0], "SUBGROUP_ID"), QString::number(k5AGroup1));
    EXPECT_EQ(argText(groups[1], "TEACHER_ID"), QString::number(kWorker2));
}

TEST_P(WeekCellEditor, ATypedDivisionThatMatchesNothingSendsNoDivision)
{
    NewCell(kClass5A, QStringLiteral("5А"));
    {
        // A saved element is needed first: only a stored group record can show that it outlives
        // the loss of the division. The scope closes this editor before the next one opens.
        auto form = Open();
        ChooseLine(*form, 0, kMathLine);
        ChooseRoom(*form, 0, kRoom12);
        ASSERT_TRUE(form->Save());
    }
    auto form = Open();
    // Opening loads the lists too, so the log is emptied after it and holds only what the typed
    // text causes.
    f.school.clearCalls();
    form->cbGroup->setEditText(QStringLiteral("Нет такого деления"));
    EXPECT_EQ(form->SelectedDivision(), -1);
    EXPECT_TRUE(VarIsNull(cell.GetValue(QStringLiteral("GROUP_ID"))));
    const auto lists = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_WGROUPS_LIST"));
    // The list is still asked for exactly once, with a null division, instead of being skipped or
    // sent with the old id.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0].arg(QStringLiteral("GROUP_ID")).isNull());
    EXPECT_TRUE(f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_SUBJECTS_LIST"))
                    .at(0)
                    .arg(QStringLiteral("GROUP_ID"))
                    .isNull());
    // The element's group record stays, and its drop-down still lists the
    // subgroup's lines.
    ASSERT_EQ(form->grDetail->rowCount(), 1);
    // With no division there is no curriculum subject to narrow the choice, so all three lines of
    // the whole class remain.
    EXPECT_EQ(form->SubjectOptions(0).size(), 3);
    EXPECT_EQ(form->SubjectEditValue(0), indexOfId(form->Subjects, "GRADE_LOADING_ID", kMathLine));

    // The division's own caption selects it again.
    form->cbGroup->setEditText(QStringLiteral("Весь класс"));
    // Matching goes by the caption text, and a match puts the division's id back into the cell.
    EXPECT_EQ(form->SelectedDivision(), 0);
    EXPECT_EQ(cell.GetValue(QStringLiteral("GROUP_ID")).toLongLong(), k5AWhole);
}
