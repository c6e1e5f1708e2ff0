// The popup edit and the list value popup: the drop-down's size and typed
// characters as pure tables, the popup's loading, resolving and choosing on
// the school fixture (its tagged tree list 3120 and the RUN_SQL parameters
// 3121 to 3124).

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

using namespace velmor;

namespace {

// These keys lie above 2^32: 4294969101 is 4294967296 + 1805, so a key squeezed into 32 bits would
// come back as 1805. The tests therefore pass them as qint64 and read them back with toLongLong.
constexpr qint64 kGroupPrimary = 4294969101; // "Начальные классы", tag A, PARENT_ID -1
constexpr qint64 kClass1A = 4294969102;      // "1а класс" under it, tag A
constexpr qint64 kClass1B = 4294969103;      // "1б класс" under it, tag B
constexpr qint64 kGroupSenior = 4294969104;  // "Старшие классы", tag B
constexpr qint64 kClass10A = 4294969105;     // "10а класс" under it, tag B

// With row height 0 a row takes text height + 4 and one pixel of line, and one more pixel closes
// the frame: 10 rows give 21 * 10 + 1 = 211. No rows, or a closed list, still take one row: 21 + 1
// = 22.
TEST(ListPopupHeight, FollowsTheRowsUpTo230)
{
    struct Case
    {
        int rows;
        bool open;
        bool headers;
        int expected;
    };
    // Row height 0: the text height 16 + 4.
    const Case cases[] = {
        {0, true, false, 22},    {10, true, false, 211}, {200, true, false, 230}, {3, false, false, 22},
        {0, true, true, 43},     {2, true, true, 64},    {10, true, true, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(ListPopupHeight(0, 16, c.rows, c.open, c.headers, 0), c.expected);
    }
    // A given row height replaces text + 4, and a given header height is added as it stands
    // instead of a further row: 38 + 1 + 25 = 64.
    EXPECT_EQ(ListPopupHeight(18, 16, 2, true, true, 25), 19 * 2 + 1 + 25);
}

TEST(ListPopupTyping, OnlyTheListedCharactersSearch)
{
    // The Cyrillic range runs from А to я in code order, U+0410 to U+044F, and both of its ends
    // are tested here.
    for (const QChar c : QStringLiteral(" !\"'(),-./09:;<>?AZaz\\АЯабяж"))
        EXPECT_TRUE(IsSearchCharacter(c)) << QString(c).toStdString();
    // Ё (U+0401) and ё (U+0451) are letters but sit just outside А to я, as Ѐ (U+0400) does, so a
    // plain range test leaves them out. The Latin signs chosen are neighbours of the accepted
    // runs, such as @ before A and [ after Z.
    for (const QChar c : QStringLiteral("#$%&*+=@[]^_`{|}~ЁёЀ\x7f\t"))
        EXPECT_FALSE(IsSearchCharacter(c)) << QString(c).toStdString();
}

TEST(PopupEditTest, OpensOnAClickWhenReadOnlyAndOnDownAndClosesUp)
{
    PopupEdit edit;
    edit.resize(200, 24);
    edit.show();
    QWidget frame;
    int inits = 0;
    // Counts how often the edit asks for its popup to be prepared. The count must stay 0 while no
    // frame is attached, and each opening adds one.
    QObject::connect(&edit, &PopupEdit::initPopup, [&] { ++inits; });
    QSignalSpy closed(&edit, &PopupEdit::closeUp);

    // No frame: nothing opens.
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(inits, 0);

    edit.AttachPopup(&frame);
    edit.SetPopupHeight(120);
    EXPECT_EQ(frame.windowType(), Qt::Popup);
    QTest::mouseClick(&edit, Qt::LeftButton); // editable: typing, no drop-down
    EXPECT_FALSE(edit.IsDroppedDown());

    edit.setReadOnly(true);
    QTest::mouseClick(&edit, Qt::LeftButton);
    EXPECT_TRUE(edit.IsDroppedDown());
    // The width comes from the edit, 200, and only the height from SetPopupHeight.
    EXPECT_EQ(frame.size(), QSize(200, 120));
    // CloseUp is not called here. The edit has to notice by itself that its frame went away,
    // otherwise it would still report an open drop-down and closeUp would not be emitted.
    frame.hide(); // closed from outside, as a click elsewhere closes a popup
    EXPECT_FALSE(edit.IsDroppedDown());
    EXPECT_EQ(closed.count(), 1);

    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_TRUE(edit.IsDroppedDown());
    // Detaching an open frame closes it first, which gives the second closeUp, and then takes the
    // popup window type off it again, so the owner gets back an ordinary widget.
    edit.DetachPopup();
    EXPECT_EQ(closed.count(), 2);
    EXPECT_NE(frame.windowType(), Qt::Popup);
    EXPECT_EQ(inits, 2);

    // The owner may drop the frame while the drop-down is being prepared.
    edit.AttachPopup(&frame);
    // This handler runs inside DropDown, after the counting one, and takes the frame away.
    // DropDown must look at its frame again once initPopup returns; going on with the one it had
    // before would show a detached widget.
    QObject::connect(&edit, &PopupEdit::initPopup, &edit, [&] { edit.DetachPopup(); });
    edit.DropDown();
    EXPECT_FALSE(edit.IsDroppedDown());
    EXPECT_FALSE(frame.isVisible());
}

TEST(PopupEditTest, TheOpenFrameGivesTheKeysToItsList)
{
    PopupEdit edit;
    edit.resize(200, 24);
    edit.show();
    QFrame frame;
    auto* layout = new QVBoxLayout(&frame);
    // The hidden button comes first in the layout on purpose: a popup that simply focused its
    // first child would pick a widget that cannot take keys.
    auto* hidden = new QPushButton(&frame);
    hidden->hide();
    auto* list = new QListWidget(&frame);
    list->addItems({QStringLiteral("один"), QStringLiteral("два")});
    layout->addWidget(hidden);
    layout->addWidget(list);
    edit.AttachPopup(&frame);
    edit.SetPopupHeight(80);
    QTest::keyClick(&edit, Qt::Key_Down);
    // An assertion that ends the test, because the key sent further down has no target widget and
    // reaches the list only through the active popup.
    ASSERT_EQ(QApplication::activePopupWidget(), &frame);
    EXPECT_EQ(frame.focusWidget(), list);
    list->setCurrentRow(0);
    // With a null target QTest looks for the active popup and sends the key to its focus widget,
    // so this checks the focus set at opening and not just the list's own key handling.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Down); // where Qt hands the user's key
    EXPECT_EQ(list->currentRow(), 1);
    edit.CloseUp();
}

// The popup over a framework host on the fixture.
struct ListPopupOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    // Declared after the host, so it is destroyed before the host and the connection it reads
    // through.
    TListPopupForm popup;
    int beeps = 0;

    ListPopupOnFixture()
    {
        // The hook is set through a free function and holds a pointer to this fixture, so the
        // destructor has to clear it; a later beep would otherwise write into a destroyed object.
        SetListPopupBeepHook([this] { ++beeps; });
    }
    ~ListPopupOnFixture() override { SetListPopupBeepHook({}); }

    // The parameter's record as the object window reads it.
    std::unique_ptr<TAssociativeArray> param(int paramId)
    {
        // The at(0) requires that the fixture has a row for the parameter; the tests ask only for
        // 3120 to 3124.
        const fb::Row row = f.school.rows(QStringLiteral("SELECT PARAM_TYPE, PARAM_CAPTION, LIST_ID, RUN_SQL FROM "
                                                         "FX_PARAM WHERE PARAM_ID = ?"),
                                          fb::Params::positional({fb::Value(qint64(paramId))}))
                                .at(0);
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("PARAM_ID"), paramId);
        for (const char* key : {"PARAM_TYPE", "PARAM_CAPTION", "LIST_ID", "RUN_SQL"}) {
            // A database NULL is stored as VarNull under its key. SHOW_LONG_VAL is not set here at
            // all, which the popup treats differently from a key holding null, as the tests that
            // set it show.
            const fb::Value v = row[QString::fromLatin1(key)];
            r->SetValue(QString::fromLatin1(key), v.isNull() ? VarNull() : v.toVariant());
        }
        return r;
    }
    std::unique_ptr<TAssociativeArray> listParam(int listId)
    {
        // Only LIST_ID changes; PARAM_ID and the other fields remain those of 3120. Two records
        // made here can thus differ in the list alone.
        auto r = param(3120);
        r->SetValue(QStringLiteral("LIST_ID"), listId);
        return r;
    }

    QStringList topTexts() const
    {
        QStringList texts;
        // Counts the rows under the root only. For a tree these are the groups, for a flat list
        // all the values.
        const QAbstractItemModel* m = popup.trListVal->model();
        for (int i = 0; i < m->rowCount(); ++i)
            texts.append(m->index(i, 0).data().toString());
        return texts;
    }
    int listCalls() const { return int(f.school.calls(QStringLiteral("OBJECT_LISTVALS_LIST")).size()); }
};

TEST_F(ListPopupOnFixture, ReadsAListOnceWhileItsParameterStaysTheSame)
{
    auto tree = listParam(3120);
    // The text is passed empty and only the key is given, so the caption and long name checked
    // below must come from the list that was read.
    popup.InitPopup(QString(), kClass1A, nullptr, VarNull(), tree.get());
    EXPECT_EQ(listCalls(), 1);
    const auto call = f.school.calls(QStringLiteral("OBJECT_LISTVALS_LIST")).at(0);
    EXPECT_EQ(call.arg(QStringLiteral("LIST_ID")).toInt64(), 3120);
    EXPECT_EQ(call.arg(QStringLiteral("USER_ID")).toInt64(), f.host->Connector().GetUserID().toLongLong());
    EXPECT_TRUE(popup.IsTree());
    EXPECT_EQ(popup.ValueText, QStringLiteral("1а класс"));
    EXPECT_EQ(popup.LongText, QStringLiteral("Первый класс, литера а"));
    EXPECT_FALSE(popup.IsChanged());

    popup.InitPopup(QStringLiteral("1а класс"), kClass1A, nullptr, VarNull(), tree.get());
    EXPECT_EQ(listCalls(), 1);
    // Another list, then the first again: read each time.
    auto sex = listParam(30);
    // This record has the same PARAM_ID as the tree's, so the popup must compare LIST_ID too
    // before it keeps its rows.
    popup.InitPopup(QString(), testsupport::school::kMale, nullptr, VarNull(), sex.get());
    EXPECT_EQ(listCalls(), 2);
    EXPECT_EQ(popup.ValueText, QStringLiteral("Мужской"));
    EXPECT_EQ(topTexts(), (QStringList{QStringLiteral("Мужской"), QStringLiteral("Женский")}));
    EXPECT_FALSE(popup.IsTree());
    // Only the last list read is kept: going back to the tree costs a third call although its
    // record has not changed.
    popup.InitPopup(QString(), kClass1A, nullptr, VarNull(), tree.get());
    EXPECT_EQ(listCalls(), 3);
    // No transaction stays open on the connection.
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}

TEST_F(ListPopupOnFixture, AValueMissingFromTheListShowsTheFirstLeafAndCountsAsAChange)
{
    struct Case
    {
        const char* what;
        qint64 stored;
        QVariant tag;
        QString shown;
        qint64 key;
        bool changed;
    };
    // Key 42 lands on \"1а класс\" and not on the first row, because that row is a group with
    // children. Tag A leaves 4294969101 and 4294969102, so the stored 4294969105 falls back to the
    // same leaf. Tag B leaves 4294969103 to 4294969105, with 4294969103 first.
    const Case cases[] = {
        {"found", kClass10A, VarNull(), QStringLiteral("10а класс"), kClass10A, false},
        {"no longer listed", 42, VarNull(), QStringLiteral("1а класс"), kClass1A, true},
        {"filtered out by TAG", kClass10A, QStringLiteral("A"), QStringLiteral("1а класс"), kClass1A, true},
        // Under tag B the group of "1б класс" is filtered out: it is a top node.
        {"filtered out, parent gone", kClass1A, QStringLiteral("B"), QStringLiteral("1б класс"), kClass1B, true},
        {"one of several tags", kClass1B, QVariantList{QStringLiteral("A"), QStringLiteral("B")},
         QStringLiteral("1б класс"), kClass1B, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so that neither kept rows nor a change flag from the case
        // before can decide the result.
        TListPopupForm fresh;
        auto r = listParam(3120);
        fresh.InitPopup(QString(), c.stored, nullptr, c.tag, r.get());
        EXPECT_EQ(fresh.ValueText, c.shown);
        EXPECT_EQ(fresh.ValueID.toLongLong(), c.key);
        EXPECT_EQ(fresh.IsChanged(), c.changed);
        // A replacement by the popup is a change but not a choice: callers have to ask IsChanged
        // as well, since IsValueChosen stays false until the user picks something.
        EXPECT_FALSE(fresh.IsValueChosen());
        EXPECT_EQ(fresh.trListVal->currentIndex().siblingAtColumn(0).data().toString(), c.shown);
    }

    // Kind 7 clears a value it cannot find; an empty key stays empty in
    // both kinds.
    auto text = listParam(3120);
    text->SetValue(QStringLiteral("PARAM_TYPE"), 7);
    // The stored text is dropped along with the key, and yet this is not counted as a change,
    // unlike the replacement by a first leaf above.
    popup.InitPopup(QStringLiteral("свой текст"), 42, nullptr, VarNull(), text.get());
    EXPECT_TRUE(popup.ValueText.isEmpty());
    EXPECT_TRUE(VarIsNullOrEmpty(popup.ValueID));
    EXPECT_FALSE(popup.IsChanged());
    TListPopupForm empty;
    auto list = listParam(3120);
    empty.InitPopup(QString(), VarNull(), nullptr, VarNull(), list.get());
    EXPECT_TRUE(empty.ValueText.isEmpty());
    EXPECT_FALSE(empty.IsChanged());
}

TEST_F(ListPopupOnFixture, ATagFilterWithoutATagColumnShowsEveryRow)
{
    auto r = listParam(3120);
    // The key is now present and null, which is not the same as leaving it out: the rows come
    // without TAG and the caption already holds the long name.
    r->SetValue(QStringLiteral("SHOW_LONG_VAL"), VarNull()); // a statement without TAG
    popup.InitPopup(QString(), kClass1B, nullptr, QStringLiteral("A"), r.get());
    // Filtering by tag A would leave 2 of the 5 rows. Without the column there is nothing to
    // compare, so the filter is passed over and does not empty the list.
    EXPECT_EQ(popup.VisibleRowCount(), 5);
    EXPECT_EQ(popup.ValueText, QStringLiteral("1б класс - Первый класс, литера б"));
    EXPECT_FALSE(popup.IsChanged());
}

TEST_F(ListPopupOnFixture, LongNamesFollowTheirValuesWhereThereAreAny)
{
    auto r = listParam(3120);
    r->SetValue(QStringLiteral("SHOW_LONG_VAL"), 1);
    popup.InitPopup(QString(), kClass10A, nullptr, VarNull(), r.get());
    // The separator appears only where a long name exists; \"Старшие классы\" has none and stays
    // bare, with no trailing dash.
    EXPECT_EQ(topTexts(), (QStringList{QStringLiteral("Начальные классы - Классы начальной школы"),
                                       QStringLiteral("Старшие классы")}));
    EXPECT_EQ(popup.ValueText, QStringLiteral("10а класс"));
    EXPECT_EQ(popup.NodeOfKey(kClass1A).data().toString(), QStringLiteral("1а класс - Первый класс, литера а"));
}

TEST_F(ListPopupOnFixture, AnEmptyRunSqlIsNoStatement)
{
    // Prompts of their own: any error box fails the test.
    testsupport::ScriptedPrompts prompts;
    struct Case
    {
        int paramId;
        QString runSql;
        int rows; // the reference list read instead, or nothing
    };
    // For 3120 a blank statement means falling back to the reference list with its 5 rows. For
    // 3121 and 3123 there is no such fallback and the list is simply empty, without an error.
    const Case cases[] = {
        {3120, QString(), 5}, {3120, QStringLiteral("  \n"), 5},
        {3121, QString(), 0}, {3123, QStringLiteral(" "), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paramId);
        TListPopupForm fresh;
        auto r = param(c.paramId);
        r->SetValue(QStringLiteral("RUN_SQL"), c.runSql);
        fresh.InitPopup(QString(), kClass1A, nullptr, VarNull(), r.get());
        EXPECT_EQ(fresh.VisibleRowCount(), c.rows);
        EXPECT_EQ(fresh.IsListEmpty(), c.rows == 0);
    }
    // Only the two cases of 3120 call the procedure; a third call would mean that a query
    // parameter had read the reference list.
    EXPECT_EQ(listCalls(), 2);
}

TEST_F(ListPopupOnFixture, QueryListsOfTextAndOfObjects)
{
    // Kind 9, one column: the values as text, bound by LIST_ID from the record.
    auto profile = param(3121);
    // The key is null here, so the value is looked up by its text. The same holds for the missing
    // text below, which is replaced by the first value.
    popup.InitPopup(QStringLiteral("1б класс"), VarNull(), nullptr, VarNull(), profile.get());
    EXPECT_TRUE(popup.IsListOpen());
    EXPECT_EQ(popup.VisibleRowCount(), 5);
    EXPECT_EQ(popup.ValueText, QStringLiteral("1б класс"));
    EXPECT_FALSE(popup.IsChanged());
    TListPopupForm missing;
    missing.InitPopup(QStringLiteral("нет такого"), VarNull(), nullptr, VarNull(), profile.get());
    EXPECT_EQ(missing.ValueText, QStringLiteral("Начальные классы"));
    EXPECT_TRUE(missing.IsChanged());

    // Kind 9, two columns: closed and empty; the edit gets no popup.
    TListPopupForm twoColumns;
    auto pair = param(3122);
    PopupEdit edit;
    twoColumns.InitPopup(QStringLiteral("1б класс"), VarNull(), &edit, VarNull(), pair.get());
    EXPECT_FALSE(twoColumns.IsListOpen());
    EXPECT_TRUE(twoColumns.IsListEmpty());
    EXPECT_TRUE(twoColumns.ValueText.isEmpty());
    // The height of a closed list: one row of text height + 4 + 1, and the closing pixel, makes
    // text height + 6.
    EXPECT_EQ(twoColumns.LastPopupHeight(), QFontMetrics(edit.font()).boundingRect(QStringLiteral("W")).height() + 6);

    // Kind 13 without ID: the tree hangs on OBJ_ID.
    TListPopupForm objects;
    auto byObj = param(3123);
    objects.InitPopup(QString(), kClass10A, nullptr, VarNull(), byObj.get());
    EXPECT_EQ(objects.ValueText, QStringLiteral("10а класс"));
    EXPECT_TRUE(objects.IsTree());
    EXPECT_EQ(objects.trListVal->model()->rowCount(), 2);

    // Kind 13 with ID: ID keys the tree (PARENT_ID holds IDs), OBJ_ID the value.
    TListPopupForm byId;
    auto keyed = param(3124);
    // In this list the object keys are the class keys + 1000, so 4294970105 is found while the
    // plain 4294969105 used below is not.
    byId.InitPopup(QString(), kClass10A + 1000, nullptr, VarNull(), keyed.get());
    EXPECT_EQ(byId.ValueText, QStringLiteral("10а класс"));
    EXPECT_EQ(byId.trListVal->model()->rowCount(), 2);
    // A stored object no longer listed: the first row, counted as a change.
    TListPopupForm gone;
    gone.InitPopup(QString(), kClass10A, nullptr, VarNull(), keyed.get());
    // The replacement is a group here, 4294969101 + 1000. Query lists of objects take the first
    // row as it is and do not go down to the first leaf as the reference list does.
    EXPECT_EQ(gone.ValueID.toLongLong(), kGroupPrimary + 1000);
    EXPECT_TRUE(gone.IsChanged());
}

TEST_F(ListPopupOnFixture, ABrokenRunSqlLeavesTheListClosed)
{
    auto r = param(3121);
    r->SetValue(QStringLiteral("RUN_SQL"), QStringLiteral("SELECT NO_SUCH_COLUMN FROM LISTVALS"));
    testsupport::ScriptedPrompts prompts;
    // One message box is expected, naming the bad column. The allAnswered check below fails if the
    // error was swallowed and no box came up.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("NO_SUCH_COLUMN"));
    popup.InitPopup(QString(), VarNull(), nullptr, VarNull(), r.get());
    EXPECT_TRUE(popup.IsListEmpty());
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ListPopupOnFixture, EnterPicksALeafOnlyAndTheExtraColumnsFollow)
{
    auto r = listParam(3120);
    // The first title belongs to the value column, so two titles go with a single width and a
    // single field name. The field is given in lower case and is later asked for as TAG.
    popup.SetExtraColumns({QStringLiteral("Значение"), QStringLiteral("Метка")}, true, {40},
                          {QStringLiteral("tag")});
    popup.InitPopup(QString(), VarNull(), nullptr, VarNull(), r.get());
    EXPECT_TRUE(popup.HeadersShown());
    // The added field sits in column 3, after the three columns the list has anyway; column 1
    // stays hidden although headers are shown.
    EXPECT_FALSE(popup.trListVal->isColumnHidden(3));
    EXPECT_TRUE(popup.trListVal->isColumnHidden(1));
    EXPECT_EQ(popup.trListVal->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Метка"));
    // Extra values belong to a chosen row, so before a choice the answer is null even for a column
    // that is set up.
    EXPECT_TRUE(VarIsNull(popup.GetColumnValue(QStringLiteral("TAG"))));

    popup.trListVal->setCurrentIndex(popup.NodeOfKey(kGroupPrimary));
    QTest::keyClick(popup.trListVal, Qt::Key_Return);
    EXPECT_FALSE(popup.IsChosen());

    popup.trListVal->setCurrentIndex(popup.NodeOfKey(kClass1B));
    QTest::keyClick(popup.trListVal, Qt::Key_Return);
    EXPECT_TRUE(popup.IsValueChosen());
    EXPECT_EQ(popup.ValueText, QStringLiteral("1б класс"));
    EXPECT_EQ(popup.ValueID.toLongLong(), kClass1B);
    EXPECT_EQ(popup.ParentText, QStringLiteral("Начальные классы"));
    EXPECT_EQ(popup.ParentID.toLongLong(), kGroupPrimary);
    EXPECT_EQ(popup.GetColumnValue(QStringLiteral("TAG")).toString(), QStringLiteral("B"));
    // This class has a long name in the list, but VAL_LONG was not among the extra columns asked
    // for, so the answer is null.
    EXPECT_TRUE(VarIsNull(popup.GetColumnValue(QStringLiteral("VAL_LONG"))));

    // Reopening keeps the rows; the choice is forgotten, the change is not.
    popup.InitPopup(popup.ValueText, popup.ValueID, nullptr, VarNull(), r.get());
    // The value passed in is found, yet IsChanged stays true: it covers everything since the
    // popup's first value, while IsChosen covers only the current opening.
    EXPECT_FALSE(popup.IsChosen());
    EXPECT_TRUE(popup.IsChanged());
    EXPECT_TRUE(popup.ParentText.isEmpty());

    popup.ClearExtraColumns();
    EXPECT_FALSE(popup.HeadersShown());
    // Either outcome will do: the column hidden, or the model cut back to its 3 own columns.
    EXPECT_TRUE(popup.trListVal->isColumnHidden(3) || popup.trListVal->model()->columnCount() == 3);
    EXPECT_TRUE(VarIsNull(popup.GetColumnValue(QStringLiteral("TAG"))));
}

TEST_F(ListPopupOnFixture, TypedBeginningsFindValuesAndAFailedSearchBeeps)
{
    auto r = listParam(3120);
    popup.InitPopup(QString(), VarNull(), nullptr, VarNull(), r.get());
    struct Step
    {
        QString typed; // one character, or "\b" for the back key
        QString search;
        QString focused;
        int beeps;
    };
    // The steps build on each other, and the beep count is a running total. \"*\" and \"Ё\" are no
    // search characters and are dropped silently, while \"x\" is one but \"10x\" matches nothing:
    // it beeps and the search stays at \"10\". The back key searches again with the shorter text,
    // and an empty text returns to the first row. The last step shows that case is ignored and
    // that groups are found too.
    const Step steps[] = {
        {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1а класс"), 0},
        {QStringLiteral("б"), QStringLiteral("1б"), QStringLiteral("1б класс"), 0},
        {QStringLiteral("\b"), QStringLiteral("1"), QStringLiteral("1а класс"), 0},
        {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("10а класс"), 0},
        {QStringLiteral("*"), QStringLiteral("10"), QStringLiteral("10а класс"), 0},
        {QStringLiteral("Ё"), QStringLiteral("10"), QStringLiteral("10а класс"), 0},
        {QStringLiteral("x"), QStringLiteral("10"), QStringLiteral("10а класс"), 1},
        {QStringLiteral("\b"), QStringLiteral("1"), QStringLiteral("1а класс"), 1},
        {QStringLiteral("\b"), QString(), QStringLiteral("Начальные классы"), 1},
        {QStringLiteral("с"), QStringLiteral("с"), QStringLiteral("Старшие классы"), 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed.toStdString());
        if (s.typed == QStringLiteral("\b")) {
            QTest::keyClick(popup.trListVal, Qt::Key_Backspace);
        } else {
            // The key code is 0 and only the text is set, so the popup has to read the typed
            // character from the event's text; Cyrillic letters could not be typed by a Latin key
            // code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, s.typed);
            QApplication::sendEvent(popup.trListVal, &press);
        }
        EXPECT_EQ(popup.CurrentSearchText(), s.search);
        EXPECT_EQ(popup.trListVal->currentIndex().siblingAtColumn(0).data().toString(), s.focused);
        EXPECT_EQ(beeps, s.beeps);
    }
}

TEST_F(ListPopupOnFixture, AClickPicksTheFocusedNodeADoubleClickAnyNode)
{
    auto r = listParam(30);
    popup.resize(300, 200);
    popup.InitPopup(QString(), VarNull(), nullptr, VarNull(), r.get());
    popup.show();
    QTreeView& tree = *popup.trListVal;
    const QModelIndex female = popup.NodeOfKey(testsupport::school::kFemale);
    const QPoint at = tree.visualRect(female).center();
    // The first click only moves the focus to the row; the second one, on the row now focused,
    // picks it.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(popup.IsChosen());
    EXPECT_EQ(tree.currentIndex().siblingAtColumn(0), female);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(popup.IsValueChosen());
    EXPECT_EQ(popup.ValueID.toLongLong(), testsupport::school::kFemale);

    // Opening again forgets the earlier choice, so the IsChosen check below can only be met by the
    // double click.
    popup.InitPopup(QString(), VarNull(), nullptr, VarNull(), r.get());
    const QModelIndex male = popup.NodeOfKey(testsupport::school::kMale);
    popup.show();
    // The focus is put on the other row first, so a double click that took the row focused
    // beforehand would return kFemale and fail the last check.
    tree.setCurrentIndex(female);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(male).center());
    EXPECT_TRUE(popup.IsChosen());
    EXPECT_EQ(popup.ValueID.toLongLong(), testsupport::school::kMale);
}

} // namespace
