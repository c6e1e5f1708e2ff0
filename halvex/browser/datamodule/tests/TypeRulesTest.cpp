/*
 * Feeds hand-made rule rows to a TChildDM and checks what it answers about each type, then checks
 * the tree caches that keep grids, tabs and columns. In the rule tests the rows go straight into
 * the data module's lists, the current type and focused object are set by hand, and the questions
 * come last. Lists are compared with their order, so the expectations fix the sequence of the
 * results as well as their content. The cache tests store rows, fetch them back and look at the
 * order, the merged keys and the Loaded flags.
 */
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A rule row as LEVEL_TYPES_LIST gives it; -100 stands for Null.
struct Rule
{
    // A rule has to name its type and parent; everything else defaults to an editable type with
    // all flags off and neither tab nor bar. A parent of -100 makes a top-level rule.
    qint64 type, parent;
    int editType = 1, isAdd = 0, isCut = 0, isCopy = 0, isLink = 0, isSelect = 0, isHidden = 0;
    qint64 tabId = -100, barId = -100;
    QString caption = {}, tag = {};
};

// Only -100 turns into Null; 0 and other negative numbers stay ordinary ids.
QVariant idOrNull(qint64 v)
{
    return v == -100 ? VarNull() : QVariant(v);
}

// Replaces all rules of dm. Rows keep the order of the list, which matters where a type has
// several rules, because some answers follow the first rule and others the last.
void fill(TChildDM& dm, const QList<Rule>& rules)
{
    dm.LevelTypes.Clear();
    for (const Rule& r : rules) {
        TAssociativeArray* row = dm.LevelTypes.Add();
        row->SetValue(QStringLiteral("TYPE_ID"), r.type);
        row->SetValue(QStringLiteral("PARENT_TYPE_ID"), idOrNull(r.parent));
        row->SetValue(QStringLiteral("EDIT_TYPE"), r.editType);
        row->SetValue(QStringLiteral("IS_ADD"), short(r.isAdd));
        row->SetValue(QStringLiteral("IS_CUT"), short(r.isCut));
        row->SetValue(QStringLiteral("IS_COPY"), short(r.isCopy));
        row->SetValue(QStringLiteral("IS_LINK"), short(r.isLink));
        row->SetValue(QStringLiteral("IS_SELECT"), short(r.isSelect));
        row->SetValue(QStringLiteral("IS_HIDDEN"), short(r.isHidden));
        row->SetValue(QStringLiteral("TAB_ID"), idOrNull(r.tabId));
        row->SetValue(QStringLiteral("BAR_ID"), idOrNull(r.barId));
        row->SetValue(QStringLiteral("TYPE_CAPTION"), r.caption);
        row->SetValue(QStringLiteral("TAG"), r.tag);
    }
}

// Keeps order and duplicates, so a comparison also catches a type that is listed twice or in the
// wrong place.
QList<qint64> typesOf(const TAssociativeArrayList& list)
{
    QList<qint64> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.append(list.GetItem(i)->GetValue(QStringLiteral("TYPE_ID")).toLongLong());
    return out;
}

void store(TAssociativeArrayList& stored, qint64 objId, qint64 typeId)
{
    TAssociativeArray* r = stored.Add();
    r->SetValue(QStringLiteral("OBJ_ID"), objId);
    r->SetValue(QStringLiteral("TYPE_ID"), typeId);
}

} // namespace

TEST(TypeRulesTest, CaptionsTagsAndEditability)
{
    TChildDM dm;
    // Type 10 gets two rules that differ in parent, caption, tag, bar and edit type, so each
    // answer below shows which of the two it was taken from.
    Rule first{10, 8, 1};
    first.caption = QStringLiteral("Учащийся");
    first.tag = QStringLiteral("SCHOLAR");
    first.barId = 5;
    Rule last{10, 77, 0};
    last.caption = QStringLiteral("другая подпись");
    fill(dm, {first, last, Rule{14, 84, -1}});
    EXPECT_EQ(dm.GetTypeCaption(10), "Учащийся");
    EXPECT_EQ(dm.GetTypeTag(10), "SCHOLAR");
    // Type 999 has no rule at all: its caption is empty and it counts as not editable.
    EXPECT_EQ(dm.GetTypeCaption(999), "");
    EXPECT_FALSE(dm.IsTypeEditable(10)); // the last rule decides
    EXPECT_FALSE(dm.IsTypeEditable(999));

    // ... while the bars follow the first rule.
    for (int bar : {5, 5, 6}) {
        TAssociativeArray* b = dm.Bars.Add();
        b->SetValue(QStringLiteral("BAR_ID"), bar);
    }
    // The first rule names bar 5 and the last names none. Both rows of bar 5 are expected, so
    // equal bars are not merged, and bar 6 is left out.
    dm.LoadTypeBars(10);
    EXPECT_EQ(dm.TypeBars.GetCount(), 2);
    // The load replaces TypeBars: the two bars of type 10 must be gone afterwards.
    dm.LoadTypeBars(14); // EDIT_TYPE -1
    EXPECT_EQ(dm.TypeBars.GetCount(), 0);
}

TEST(TypeRulesTest, PlacingMovingLinkingAndTheStoredObjects)
{
    TChildDM dm;
    // All four rules share parent 8 but differ in their flags, so a wrong answer points to the
    // flag that was misread. Type 84 may be cut but has edit type 0.
    Rule add{10, 8};
    add.isAdd = 1;
    Rule cut{14, 8};
    cut.isCut = 1;
    cut.isLink = 1;
    Rule copyOnly{79, 8};
    copyOnly.isCopy = 1;
    Rule readOnlyCut{84, 8, 0};
    readOnlyCut.isCut = 1;
    fill(dm, {add, cut, copyOnly, readOnlyCut});
    // CanMoveHere and CanLinkHere take no parent type, so the parent they judge by has to be set
    // here first.
    dm.CurrentTypeID = 8;
    dm.FocusedObjID = qlonglong(500);

    EXPECT_TRUE(dm.CanAddChild(8, 10, 1, true));
    // Type 14 may be cut and linked, but its IS_ADD is 0.
    EXPECT_FALSE(dm.CanAddChild(8, 14, 1, true));
    EXPECT_FALSE(dm.CanAddChild(8, 10, 500, true)); // the focused object itself
    EXPECT_TRUE(dm.CanPlaceUnder(8, 14, 1, true));
    // These two calls differ only in the last argument: with true the edit type 0 of type 84 rules
    // it out, with false its IS_CUT is enough.
    EXPECT_FALSE(dm.CanPlaceUnder(8, 84, 1, true));
    EXPECT_TRUE(dm.CanPlaceUnder(8, 84, 1, false));
    EXPECT_TRUE(dm.CanMoveHere(14, 1));
    EXPECT_FALSE(dm.CanMoveHere(14, 500));
    EXPECT_FALSE(dm.CanMoveHere(84, 1)); // not editable under this parent
    EXPECT_TRUE(dm.CanLinkHere(14, 1));
    EXPECT_FALSE(dm.CanLinkHere(10, 1));

    TAssociativeArrayList stored;
    // The data module gets a pointer to the list, so rows stored further down count without
    // setting it again. While the list is empty all three answers are false.
    dm.StoredObjectsOverride = &stored;
    EXPECT_FALSE(dm.CanMoveStored());
    EXPECT_FALSE(dm.CanLinkStored());
    EXPECT_FALSE(dm.CanCopyStored());
    store(stored, 500, 79); // the focused object: never copied onto itself
    EXPECT_FALSE(dm.CanCopyStored());
    // Object 500 is still in the list, yet the answer turns true: one object that can be copied is
    // enough. Type 79 has only IS_COPY, so moving stays refused.
    store(stored, 501, 79);
    EXPECT_TRUE(dm.CanCopyStored());
    EXPECT_FALSE(dm.CanMoveStored());
    // Type 14 brings IS_CUT and IS_LINK, and again a single fitting object outweighs the two of
    // type 79.
    store(stored, 502, 14);
    EXPECT_TRUE(dm.CanMoveStored());
    EXPECT_TRUE(dm.CanLinkStored());
}

TEST(TypeRulesTest, DeleteTagsAndFunctionTags)
{
    struct Case
    {
        QVariant grandparentType; // PARENT_TYPE_ID of FocusedParentRecord; invalid: no key
        QVariant parentType;      // FocusedParentTypeID
        QVariant ownParentType;   // PARENT_TYPE_ID of FocusedRecord; invalid: no key
        QString tag;
        bool expected;
    };
    // For SCHOLAR under parent 8, grandparents 77 and 83 allow the deletion and 8 does not, while
    // parent 81 allows it even with grandparent 8. An empty {} is an invalid QVariant, which the
    // loop takes as "leave the key out", not as Null.
    const QList<Case> cases{
        {77, 8, {}, QStringLiteral("SCHOLAR"), true},
        {83, 8, {}, QStringLiteral("SCHOLAR"), true},
        {8, 81, {}, QStringLiteral("SCHOLAR"), true},
        {8, 8, {}, QStringLiteral("SCHOLAR"), false},
        {{}, 84, {}, QStringLiteral("WORKER"), true},
        {{}, 8, {}, QStringLiteral("WORKER"), false},
        {{}, 8, {}, QStringLiteral("OTHER"), true},
        {77, 8, {}, QStringLiteral("PUPIL_TRANSFER"), true},
        {2, 8, {}, QStringLiteral("PUPIL_TRANSFER"), false},
        {8, 8, {}, QStringLiteral("PUPIL_LEAVE"), true},
        {2, 8, 8, QStringLiteral("PUPIL_RETURN"), true},
        {2, 8, 9, QStringLiteral("PUPIL_RETURN"), false},
        {2, 8, {}, QStringLiteral("PUPIL_RETURN"), false},
        {8, 8, 8, QStringLiteral("PUPIL_RETURN"), false},
        {{}, 8, {}, QStringLiteral("PUPIL_MOVJOR"), false},
        {77, 8, {}, QStringLiteral("PUPIL_MOVJOR"), false},
        {8, 8, {}, QStringLiteral("PUPIL_MOVJOR"), true},
        {{}, 8, {}, QStringLiteral("SOMETHING_ELSE"), true},
    };
    for (const Case& c : cases) {
        // Each case gets a new data module; otherwise a PARENT_TYPE_ID set by one case would still
        // be there in a case that wants the key missing.
        TChildDM dm;
        if (c.grandparentType.isValid())
            dm.FocusedParentRecord.SetValue(QStringLiteral("PARENT_TYPE_ID"), c.grandparentType);
        if (c.ownParentType.isValid())
            dm.FocusedRecord.SetValue(QStringLiteral("PARENT_TYPE_ID"), c.ownParentType);
        dm.FocusedParentTypeID = c.parentType;
        // The three deletion tags go to CanDeleteTagged and all others to IsFunctionEnabled. A
        // case with a new deletion tag must be named here too, or it is put to the wrong method.
        const bool got = c.tag == QStringLiteral("SCHOLAR") || c.tag == QStringLiteral("WORKER")
                || c.tag == QStringLiteral("OTHER")
            ? dm.CanDeleteTagged(c.tag)
            : dm.IsFunctionEnabled(c.tag);
        EXPECT_EQ(got, c.expected) << c.tag.toStdString() << " " << c.grandparentType.toString().toStdString();
    }
}

TEST(TypeRulesTest, ChildParentAndAddableTypes)
{
    TChildDM dm;
    // Type 1 has a top-level rule and another under type 3, which closes the loop 1, 2, 3, 1. The
    // other types hang under 1 and differ in one setting or two.
    Rule top{1, -100};
    top.isAdd = 1;
    Rule hidden{4, 1};
    hidden.isHidden = 1;
    Rule grid{5, 1};
    grid.isAdd = 1;
    grid.tabId = 13;
    Rule select{6, 1};
    select.isSelect = 1;
    fill(dm, {top, Rule{2, 1}, Rule{3, 2}, Rule{1, 3}, hidden, grid, select, Rule{7, 1, -1}, Rule{8, 1, 2}});

    TAssociativeArrayList list;
    dm.GetChildTypes(1, list, false); // 1 -> 2 -> 3 -> 1 ends
    // The walk goes down before it goes on: 2, then 3 below it, then 1 below that, and only then
    // 4, 5 and 6. Types 7 and 8, with edit types -1 and 2, are left out.
    EXPECT_EQ(typesOf(list), (QList<qint64>{2, 3, 1, 4, 5, 6}));
    dm.GetChildTypes(1, list, true);
    // With true the hidden type 4 drops out. The list is refilled, not extended.
    EXPECT_EQ(typesOf(list), (QList<qint64>{2, 3, 1, 5, 6}));
    dm.CurrentTypeID = 2;
    dm.LoadChildTypes(false);
    // Starting from 2, the type itself turns up as a child of 1 but is not followed a second time.
    EXPECT_EQ(typesOf(dm.ChildTypes), (QList<qint64>{3, 1, 2, 4, 5, 6}));

    dm.GetParentTypes(3, &list);
    EXPECT_EQ(typesOf(list), QList<qint64>{2});
    dm.GetParentTypes(1, &list); // a top-level rule has no parent row; the rule under 3 has
    EXPECT_EQ(typesOf(list), QList<qint64>{3});
    // Has no expectation of its own: the call only has to accept a null list.
    dm.GetParentTypes(1, nullptr);

    dm.LoadAddableTypes(1);
    // Type 6 gets in through IS_SELECT, although its IS_ADD is 0.
    EXPECT_EQ(typesOf(dm.AddableTypes), (QList<qint64>{6})); // 5 sits on a tab; 2 and 4 add nothing
    // A Null parent asks for top-level rules, and the only one is the first rule of type 1.
    dm.LoadAddableTypes(VarNull());
    EXPECT_EQ(typesOf(dm.AddableTypes), QList<qint64>{1});

    for (qint64 type : {8, 6, 8}) {
        TAssociativeArray* r = dm.Reports.Add();
        r->SetValue(QStringLiteral("TYPE_ID"), type);
    }
    dm.LoadTypeReports(8);
    EXPECT_EQ(dm.TypeReports.GetCount(), 2);
}

TEST(TreeCacheTest, NumericKeysAndTheirOddOnes)
{
    using List = TNumericTStringList<int>;
    // As text "9" would come after "10", so this shows that keys compare as numbers. If either
    // side is no integer the result is 0, that is, equal.
    EXPECT_LT(List::CompareStrings("9", "10"), 0);
    EXPECT_GT(List::CompareStrings("-1", "-5"), 0);
    EXPECT_EQ(List::CompareStrings("abc", "10"), 0);
    EXPECT_EQ(List::CompareStrings("7", "x"), 0);

    TGridsCache grids;
    TAssociativeArrayList rows;
    for (int order : {10, 9, 2, 10}) {
        TAssociativeArray* r = rows.Add();
        r->SetValue(QStringLiteral("SORT_ORDER"), order);
        r->SetValue(QStringLiteral("NAME"), QStringLiteral("g%1").arg(order));
    }
    grids.Store(&rows);
    EXPECT_TRUE(grids.Loaded);
    TAssociativeArrayList out;
    grids.Fetch(&out);
    ASSERT_EQ(out.GetCount(), 3); // a second SORT_ORDER 10 is the same entry
    // The rows went in as 10, 9, 2, 10 and come back in numeric order.
    EXPECT_EQ(out.GetItem(0)->GetValue(QStringLiteral("SORT_ORDER")).toInt(), 2);
    EXPECT_EQ(out.GetItem(1)->GetValue(QStringLiteral("SORT_ORDER")).toInt(), 9);
    EXPECT_EQ(out.GetItem(2)->GetValue(QStringLiteral("SORT_ORDER")).toInt(), 10);

    // A key that is no integer meets whatever entry the search lands on.
    EXPECT_TRUE(grids.Has(QStringLiteral("x")));
    TGridsCache empty;
    // With no entries there is nothing to land on, so the same odd key is not found.
    EXPECT_FALSE(empty.Has(QStringLiteral("x")));
    empty.GetOrAdd(QStringLiteral("x"));
    // "y" compares equal to the entry made for "x", so it gets that entry and the count stays at
    // 1.
    empty.GetOrAdd(QStringLiteral("y"));
    EXPECT_EQ(empty.Count(), 1);
}

TEST(TreeCacheTest, TabsAreStoredUnderTabNumAndTheirGridsUnderTabId)
{
    TObjectTreeCache cache;
    EXPECT_FALSE(cache.Has(10));
    TTypeCache& type = cache.GetOrAdd(10);
    TAssociativeArrayList tabs;
    for (int num : {2, 1}) {
        TAssociativeArray* t = tabs.Add();
        t->SetValue(QStringLiteral("TAB_NUM"), num);
        t->SetValue(QStringLiteral("TAB_ID"), num + 10);
    }
    type.StoreTabs(&tabs);
    EXPECT_TRUE(type.Loaded);
    // The grids of tab 13 live in an entry of their own, with no tab record.
    type.Tabs.GetOrAdd(13).Grids.Store(&tabs);
    TAssociativeArrayList out;
    type.FetchTabs(&out);
    // Tabs now has three entries, but the one for 13 holds no tab record and is not fetched. The
    // tabs were added as 2, 1 and come back by TAB_NUM.
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetItem(0)->GetValue(QStringLiteral("TAB_NUM")).toInt(), 1);
    EXPECT_TRUE(type.Tabs.Has(13));

    // Storing again replaces everything, the grid entries too.
    tabs.Delete(0);
    type.StoreTabs(&tabs);
    type.FetchTabs(&out);
    EXPECT_EQ(out.GetCount(), 1);
    EXPECT_FALSE(type.Tabs.Has(13));

    // A missing list still marks the type loaded: its tabs read back empty.
    TTypeCache& other = cache.GetOrAdd(qlonglong(9));
    other.StoreTabs(nullptr);
    EXPECT_TRUE(other.Loaded);
    other.FetchTabs(&out);
    EXPECT_EQ(out.GetCount(), 0);
    // Type 9 was added after type 10 but stands first, since these keys are ordered as numbers
    // too.
    EXPECT_EQ(cache.Key(0), "9");

    TGridCache grid;
    grid.SetColumns(tabs);
    EXPECT_TRUE(grid.ColumnsLoaded);
    EXPECT_EQ(grid.Columns.GetCount(), 1);
}
