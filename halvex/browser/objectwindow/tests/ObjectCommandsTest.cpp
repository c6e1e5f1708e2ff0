/*
 * Checks which commands an object window offers for the focused node, which question precedes a
 * deletion and which objects go into an export. The two enabling tests put type rules into a
 * TChildDM with rule(), describe the node in a TCommandNode and compare the flags that
 * CommandEnabling returns. The question test needs the string resources loaded and hooked in
 * before it asks for a text. The export test fills the focus fields of the data module first,
 * because BuildExportObjects takes the parent from there.
 */
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ObjectCommands.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorResources.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Null is not the same as 0 here: DeleteQuestion asks for a child count of 0 but stays silent for
// Null.
const QVariant kNull = VarNull();

// Adds one row to LevelTypes. The flag is compared with each of the four keys, so IS_COPY gives
// IS_ADD 0, IS_COPY 1, IS_LINK 0 and IS_CUT 0; without a flag all four are 0.
void rule(TChildDM& dm, qint64 parent, qint64 type, int editType, const QString& flag = {})
{
    TAssociativeArray* r = dm.LevelTypes.Add();
    r->SetValue(QStringLiteral("PARENT_TYPE_ID"), parent);
    r->SetValue(QStringLiteral("TYPE_ID"), type);
    r->SetValue(QStringLiteral("EDIT_TYPE"), editType);
    for (const char* key : {"IS_ADD", "IS_COPY", "IS_LINK", "IS_CUT"})
        r->SetValue(QString::fromLatin1(key), short(flag == QLatin1String(key)));
}

} // namespace

// Delete, new list, group delete and import for node states, tags, levels
// and the simple menu. Type 5 is editable, 6 is not; parent type 81 lets a
// pupil go, 84 a worker.
TEST(CommandEnablingTest, TableOfTheFocusRules)
{
    struct Case
    {
        const char* what;
        // parentHasRecord is false for the top level rows, where even editable type 5 can't be
        // deleted.
        bool exists, parentHasRecord;
        QVariant type;
        QString tag;
        // Null counts as no children: the grade row can be deleted just like the class row with 0.
        // With children, a class or stage offers a new list instead of Delete.
        QVariant totalHasChild;
        QVariant level;
        // Import of type 121 under the simple menu is expected on database levels 1 and 2, but not
        // on 3.
        unsigned dbLevel;
        bool simple;
        // 0 means no parent type and becomes Null in the loop.
        qint64 parentType;
        // The expected flags; the fields before them are the input.
        bool del, newSearch, group, import;
    };
    const QList<Case> cases{
        {"no node", false, false, kNull, {}, kNull, 1, 1, false, 0, false, false, false, false},
        {"nested editable", true, true, 5, {}, 0, 1, 1, false, 0, true, false, false, false},
        {"nested not editable", true, true, 6, {}, 0, 1, 1, false, 0, false, false, false, false},
        {"top level editable", true, false, 5, {}, 0, 1, 1, false, 0, false, false, false, false},
        {"top level type 2 on level 28", true, false, 2, {}, 0, 28, 1, false, 0, true, false, false, false},
        {"top level type 124 on level 30", true, false, 124, {}, 0, 30, 1, false, 0, true, false, false, false},
        {"top level type 2 on level 29", true, false, 2, {}, 0, 29, 1, false, 0, false, false, false, false},
        {"class with children", true, true, 5, "CLASS", 3, 1, 1, false, 0, false, true, false, false},
        {"class without children", true, true, 5, "CLASS", 0, 1, 1, false, 0, true, false, false, false},
        {"stage with children", true, true, 5, "STAGE", 1, 1, 1, false, 0, false, true, false, false},
        {"grade with Null children", true, true, 5, "GRADE", kNull, 1, 1, false, 0, true, false, false, false},
        {"type 2 class with children on level 28", true, false, 2, "CLASS", 2, 28, 1, false, 0, false, true, false,
         false},
        {"pupil under an allowing parent", true, true, 5, "SCHOLAR", 0, 1, 1, false, 81, true, false, false, false},
        {"pupil under another parent", true, true, 5, "SCHOLAR", 0, 1, 1, false, 84, false, false, false, false},
        {"worker under its parent", true, true, 5, "WORKER", 0, 1, 1, false, 84, true, false, false, false},
        {"not editable pupil stays off", true, true, 6, "SCHOLAR", 0, 1, 1, false, 81, false, false, false, false},
        {"group type 119", true, true, 119, {}, 0, 1, 1, false, 0, false, false, true, false},
        {"group type 123", true, true, 123, {}, 0, 1, 1, false, 0, false, false, true, false},
        {"import", true, true, 121, {}, 0, 1, 2, true, 0, false, false, false, true},
        {"import, database level 1", true, true, 121, {}, 0, 1, 1, true, 0, false, false, false, true},
        {"import without the simple menu", true, true, 121, {}, 0, 1, 1, false, 0, false, false, false, false},
        {"import on database level 3", true, true, 121, {}, 0, 1, 3, true, 0, false, false, false, false},
        {"import of another type", true, true, 120, {}, 0, 1, 1, true, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh data module for each row keeps rules and focus from leaking into the next case.
        TChildDM dm;
        rule(dm, 1, 5, 1);
        rule(dm, 1, 6, 0);
        // These types get EDIT_TYPE 0, so the deletable top level rows of types 2 and 124 owe it
        // to their level, 28 or 30, and not to an editable rule.
        for (qint64 t : {2, 119, 120, 121, 123, 124})
            rule(dm, 1, t, 0);
        dm.FocusedParentTypeID = c.parentType ? QVariant(c.parentType) : kNull;
        TCommandNode node{c.exists, c.parentHasRecord, c.type, c.tag, c.totalHasChild};
        const TCommandEnabling e = CommandEnabling(node, dm, c.level, c.dbLevel, c.simple);
        EXPECT_EQ(e.Delete, c.del);
        EXPECT_EQ(e.NewSearch, c.newSearch);
        EXPECT_EQ(e.DeleteGroup, c.group);
        EXPECT_EQ(e.Import, c.import);
    }
}

// Copy, move and link follow the stored objects and the rule of each mode;
// the focused object itself never counts.
TEST(CommandEnablingTest, BufferCommandsFollowTheStoredObjects)
{
    TChildDM dm;
    TAssociativeArrayList stored;
    // The module keeps a pointer to the local list, so objects stored later are seen without
    // setting it again.
    dm.StoredObjectsOverride = &stored;
    dm.CurrentTypeID = 10;
    dm.FocusedObjID = 500;
    // The parent type 10 of these rules matches CurrentTypeID, and each type permits one mode
    // only, so every flag can be traced to one stored object.
    rule(dm, 10, 20, 1, QStringLiteral("IS_COPY"));
    rule(dm, 10, 21, 1, QStringLiteral("IS_CUT"));
    rule(dm, 10, 22, 1, QStringLiteral("IS_LINK"));
    rule(dm, 10, 23, 0, QStringLiteral("IS_LINK"));
    const TCommandNode node{true, true, 10, {}, 0};
    // Recomputes the flags on each call, since a result taken earlier doesn't follow later changes
    // to the list.
    auto enabling = [&] { return CommandEnabling(node, dm, 1, 1, false); };
    auto storeObj = [&](qint64 obj, qint64 type) {
        TAssociativeArray* r = stored.Add();
        r->SetValue(QStringLiteral("OBJ_ID"), obj);
        r->SetValue(QStringLiteral("TYPE_ID"), type);
    };

    TCommandEnabling e = enabling();
    EXPECT_FALSE(e.Copy || e.Move || e.Link);
    storeObj(501, 20);
    e = enabling();
    EXPECT_TRUE(e.Copy);
    EXPECT_FALSE(e.Move || e.Link);
    storeObj(502, 21);
    storeObj(503, 23); // its link rule is not editable
    e = enabling();
    EXPECT_TRUE(e.Move);
    EXPECT_FALSE(e.Link);
    // Type 22 has an editable link rule, so only its id, equal to FocusedObjID, keeps Link off.
    storeObj(500, 22); // the focused object
    EXPECT_FALSE(enabling().Link);
    // Same type, other id: one fitting object is enough, although 500 and 503 are still stored.
    storeObj(504, 22);
    EXPECT_TRUE(enabling().Link);
}

TEST(ObjectCommandsTest, DeleteQuestions)
{
    TVelmorDMConnector connector;
    connector.LoadResources();
    // The hook returns a pointer into the local connector, so it must be cleared before the
    // connector goes out of scope.
    SetResourceListHook([&] { return &connector.StrRes.GetResourceList(); });
    struct Case
    {
        QVariant hasChild;
        // nullopt means that no question is asked.
        std::optional<QString> question;
    };
    // The numeric string "0" acts like 0, and 2 selects the text about nested objects. A negative
    // count, Null and a text that is no number give no question. The %s in the name must come out
    // unchanged, so a name may not be treated as a format.
    const QList<Case> cases{
        {0, QStringLiteral("Вы действительно хотите удалить\rобъект \"5 %s\"?")},
        {QStringLiteral("0"), QStringLiteral("Вы действительно хотите удалить\rобъект \"5 %s\"?")},
        {2, QStringLiteral("\"5 %s\" имеет вложенные объекты. Вы хотите удалить все объекты?")},
        {-1, std::nullopt},
        {kNull, std::nullopt},
        {QStringLiteral("нет"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hasChild.toString().toStdString());
        EXPECT_EQ(DeleteQuestion(c.hasChild, QStringLiteral("5 %s")), c.question);
    }
    EXPECT_EQ(GroupDeleteQuestion(QStringLiteral("Школа")),
              "Вы действительно хотите удалить объект \"Школа\" и все принадлежащие ему объекты?");
    SetResourceListHook({});
}

TEST(ObjectCommandsTest, ExportObjectsOfTheFocusedNodeOrOfItsSiblingsOfTheType)
{
    TChildDM dm;
    dm.FocusedParentTypeID = 7;
    dm.FocusedParentID = 70;
    dm.FocusedObjID = 71;
    dm.CurrentTypeID = 10;
    TAssociativeArrayList siblings;
    // 71 is the focused object, 73 shares its type 10, and 72 has type 11 and must be left out.
    for (auto [obj, type] : {std::pair{71, 10}, {72, 11}, {73, 10}}) {
        TAssociativeArray* r = siblings.Add();
        r->SetValue(QStringLiteral("OBJ_ID"), obj);
        r->SetValue(QStringLiteral("TYPE_ID"), type);
    }
    const QList<const TAssociativeArray*> list{siblings.GetItem(0), siblings.GetItem(1), siblings.GetItem(2)};
    // Collects the ids in order and checks the parent fields on the way. The sibling rows have no
    // such fields, so 7 and 70 must come from the data module.
    auto objIds = [](const TAssociativeArrayList& objects) {
        QList<qint64> ids;
        for (int i = 0; i < objects.GetCount(); ++i) {
            const TAssociativeArray* r = objects.GetItem(i);
            EXPECT_EQ(r->GetValue(QStringLiteral("PARENT_TYPE_ID")).toInt(), 7);
            EXPECT_EQ(r->GetValue(QStringLiteral("PARENT_ID")).toInt(), 70);
            EXPECT_EQ(r->GetValue(QStringLiteral("TYPE_ID")).toInt(), 10);
            ids.append(r->GetValue(QStringLiteral("OBJ_ID")).toLongLong());
        }
        return ids;
    };
    TAssociativeArrayList objects;
    BuildExportObjects(dm, true, list, objects);
    EXPECT_EQ(objIds(objects), (QList<qint64>{71}));
    // The list still holds 71 from the first call. Expecting 71, 73 rather than 71, 71, 73 shows
    // that the earlier content is replaced.
    BuildExportObjects(dm, false, list, objects);
    EXPECT_EQ(objIds(objects), (QList<qint64>{71, 73}));
}
