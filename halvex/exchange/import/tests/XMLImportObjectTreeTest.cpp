// The object tree of an object XML file: counting, search order, copies,
// key marks, grid levels, and the preview laid out on a recording grid.

#include "halvex/exchange/import/XMLImportObjectTree.h"

#include "RecordingImportGrid.h"

#include <gtest/gtest.h>

using namespace velmor;
using importtest::RecordingLevel;
using importtest::RecordingView;

namespace {

// Each parameter is named after its id, so 55 becomes "P55", the text the tests later expect as a
// column caption. The returned node lets the caller hang children on it or keep it for comparison.
TXMLImportObjectTree* addObject(TXMLImportObjectTreeList& list, qint64 type, const QString& caption,
                                std::initializer_list<std::pair<qint64, QString>> params = {})
{
    TXMLImportObjectTree* node = list.AddTree(QVariant(type), caption);
    for (const auto& [id, val] : params) {
        TXMLImportParam p;
        p.Name = QStringLiteral("P%1").arg(id);
        p.ParamId = id;
        p.Val = val;
        node->Params.push_back(p);
    }
    return node;
}

// Two pupils (10) at the top, the first with a document (79) and a mark
// (9), the second with a document.
void fillSchool(TXMLImportObjectTreeList& top)
{
    // Five objects in all. The tests reach them by index, so the order matters: under the first
    // pupil the document is child 0 and the mark child 1.
    TXMLImportObjectTree* a = addObject(top, 10, "Учащийся", {{55, "Орлова"}, {56, "Анна"}});
    addObject(a->Children, 79, "Документ", {{442, "II-АБ"}});
    addObject(a->Children, 9, "Оценка", {{1, "5"}});
    TXMLImportObjectTree* b = addObject(top, 10, "Учащийся", {{55, "Седов"}, {56, "Олег"}});
    addObject(b->Children, 79, "Документ", {{442, "III-ВГ"}});
}

// Three separate trees are used in turn: one for counts and links to the owners, one for the
// search order, one for copying.
TEST(XMLImportObjectTree, CountsFindsAndCopies)
{
    TXMLImportObjectTreeList top;
    for (int i = 0; i < 2; ++i) {
        TXMLImportObjectTree* n = addObject(top, 10, "Учащийся");
        for (int c = 0; c < 3; ++c)
            addObject(n->Children, 79, "Документ");
    }
    // Two pupils and three documents under each: 2 + 2 * 3 = 8, so nested nodes are counted too.
    EXPECT_EQ(top.GetTotalCount(), 8);
    EXPECT_EQ(top.GetTree(0)->OwnerList, &top);
    EXPECT_EQ(top.GetTree(0)->Children.OwnerTree, top.GetTree(0));
    // The two nodes have indexes 0 and 1, so 2 is one past the end; it throws and does not give a
    // null.
    EXPECT_THROW(top.GetTree(2), EListError);

    // A node, then its children, then its later siblings.
    TXMLImportObjectTreeList order;
    TXMLImportObjectTree* first = addObject(order, 1, "a");
    TXMLImportObjectTree* nested = addObject(first->Children, 2, "nested");
    addObject(order, 2, "sibling");
    // Both `nested` and `sibling` have type 2. A search that finished the top list first would
    // return `sibling`.
    EXPECT_EQ(order.FindTree(QVariant(qint64(2))), nested);
    EXPECT_EQ(order.FindTree(QVariant(qint64(1))), first);
    EXPECT_EQ(order.FindTree(QVariant(qint64(3))), nullptr);
    EXPECT_EQ(order.FindTree(QVariant(QStringLiteral("2"))), nested); // compared as variants

    // A copy keeps Load, parameters and children, not the owner or level.
    RecordingLevel level;
    TXMLImportObjectTreeList source;
    fillSchool(source);
    // The marks are put at two depths, on the second pupil and on the first pupil's document. The
    // first pupil stays unmarked, which shows that Load is copied for each node and does not
    // spread to a parent.
    source.GetTree(1)->Load = true;
    source.GetTree(0)->Children.GetTree(0)->Load = true;
    // Gives the source documents a level, so that the null GridLevel in the copy proves it was
    // left behind.
    source.SetGridLevel(QVariant(qint64(79)), &level);
    TXMLImportObjectTreeList copy;
    // An entry that Assign has to drop: the total afterwards is 5 and not 6.
    addObject(copy, 5, "старый");
    copy.Assign(source);
    ASSERT_EQ(copy.GetTotalCount(), 5);
    EXPECT_FALSE(copy.GetTree(0)->Load);
    EXPECT_TRUE(copy.GetTree(1)->Load);
    const TXMLImportObjectTree* doc = copy.GetTree(0)->Children.GetTree(0);
    EXPECT_TRUE(doc->Load);
    EXPECT_EQ(doc->GridLevel, nullptr);
    EXPECT_EQ(doc->OwnerList, nullptr);
    EXPECT_EQ(doc->Params.at(0).Val, QStringLiteral("II-АБ"));
    EXPECT_EQ(copy.GetTree(1)->Params.size(), 2u);
    // deep: changing the copy leaves the source
    copy.GetTree(1)->Params.at(0).Val = QStringLiteral("x");
    EXPECT_EQ(source.GetTree(1)->Params.at(0).Val, QStringLiteral("Седов"));
}

// Both calls take a type and have to reach each node of that type, however deep, while leaving
// nodes of other types alone.
TEST(XMLImportObjectTree, KeyMarksAndGridLevelsReachEveryDepth)
{
    TXMLImportObjectTreeList top;
    fillSchool(top);
    // A document under the mark, on the third level; a call that looked only at the pupils' own
    // children would miss it. Its second parameter, 559, appears on no other node.
    TXMLImportObjectTree* deep = addObject(top.GetTree(0)->Children.GetTree(1)->Children, 79, "Документ",
                                           {{442, "I"}, {559, "1"}});
    TAssociativeArrayList matches;
    // 442 comes twice, first as a key and then not. The documents are still expected to be marked,
    // so the later 0 must not clear the mark.
    for (const auto& [id, key] : {std::pair{559, 1}, std::pair{442, 1}, std::pair{442, 0}}) {
        TAssociativeArray* m = matches.Add();
        m->SetValue("PARAM_ID", QVariant(qint64(id)));
        m->SetValue("USE_AS_KEY", key);
    }
    top.MarkKeyParams(QVariant(qint64(79)), matches);
    EXPECT_TRUE(top.GetTree(0)->Children.GetTree(0)->Params.at(0).UseAsKey);
    EXPECT_TRUE(top.GetTree(1)->Children.GetTree(0)->Params.at(0).UseAsKey);
    EXPECT_TRUE(deep->Params.at(1).UseAsKey);
    EXPECT_FALSE(top.GetTree(0)->Params.at(0).UseAsKey); // another type

    RecordingLevel first, last;
    // Two calls for one type: the second level has to replace the first on each document.
    top.SetGridLevel(QVariant(qint64(79)), &first);
    top.SetGridLevel(QVariant(qint64(79)), &last);
    EXPECT_EQ(deep->GridLevel, &last);
    EXPECT_EQ(top.GetTree(1)->Children.GetTree(0)->GridLevel, &last);
    EXPECT_EQ(top.GetTree(0)->GridLevel, nullptr);
}

// Builds the levels only, with no view, and checks which level each node is given.
TEST(XMLImportObjectTree, LevelsPerTypeAndDepthWithTheirColumns)
{
    TXMLImportObjectTreeList top;
    fillSchool(top);
    RecordingLevel root;
    top.BuildGridLevels(root, 0, top);

    // Two pupils of one type share a single level.
    ASSERT_EQ(root.LevelCount(), 1);
    RecordingLevel* pupils = root.Sub(0);
    // Three fixed columns come first: a hidden one that carries the node, the number, and the load
    // tick. The parameters follow, so the first of them is column 3, as the view tests rely on.
    EXPECT_EQ(pupils->Captions(), (QStringList{"", "#", "Грузить", "P55", "P56"}));
    EXPECT_FALSE(pupils->columns[0].Visible);
    EXPECT_EQ(pupils->columns[1].Width, 20);
    EXPECT_EQ(pupils->columns[2].Width, 50);
    EXPECT_TRUE(pupils->columns[2].CheckBox);
    EXPECT_FALSE(pupils->columns[2].ReadOnly);
    EXPECT_TRUE(pupils->columns[3].ReadOnly);
    EXPECT_EQ(pupils->columns[3].Width, 80);

    // The pupils have children: a types level, then one level per child
    // type in the order of the key texts ("79" before "9").
    ASSERT_EQ(pupils->LevelCount(), 1);
    RecordingLevel* types = pupils->Sub(0);
    EXPECT_TRUE(types->fitWidth);
    EXPECT_EQ(types->Captions(), QStringList{"Тип объекта"});
    // The types are gathered from the children of both pupils, and the document they both have
    // gives one level.
    ASSERT_EQ(types->LevelCount(), 2);
    EXPECT_EQ(types->Sub(0)->Captions(), (QStringList{"", "#", "Грузить", "P442"}));
    EXPECT_EQ(types->Sub(1)->Captions(), (QStringList{"", "#", "Грузить", "P1"}));
    // No document has children, so the levels end here.
    EXPECT_EQ(types->Sub(0)->LevelCount(), 0);
    // The level belongs to the type under its parent type and not to one object: the second
    // pupil's document gets the same level as the first's.
    EXPECT_EQ(top.GetTree(1)->Children.GetTree(0)->GridLevel, types->Sub(0));
    EXPECT_EQ(top.GetTree(0)->GridLevel, pupils);

    // "10" comes before "9" at the top as well.
    TXMLImportObjectTreeList two;
    addObject(two, 9, "Девять");
    addObject(two, 10, "Десять");
    RecordingLevel root2;
    two.BuildGridLevels(root2, 0, two);
    // Added as 9 and then 10, yet 10 gets the first level: as text "10" sorts before "9", against
    // both the numeric order and the order of adding.
    ASSERT_EQ(root2.LevelCount(), 2);
    EXPECT_EQ(two.GetTree(1)->GridLevel, root2.Sub(0));
    EXPECT_EQ(two.GetTree(0)->GridLevel, root2.Sub(1));
}

// The third level of a parent type whose first object has no child of the
// middle type: its levels are built and its objects shown.
TEST(XMLImportObjectTree, AThirdLevelUnderALaterParentIsShown)
{
    // The first pupil has only a document; the second has a mark with a remark below it. Levels
    // taken from the first pupil alone would lack type 9 and so the remark as well.
    TXMLImportObjectTreeList top;
    TXMLImportObjectTree* first = addObject(top, 10, "Учащийся", {{55, "Орлова"}});
    addObject(first->Children, 79, "Документ", {{442, "II-АБ"}});
    TXMLImportObjectTree* second = addObject(top, 10, "Учащийся", {{55, "Седов"}});
    TXMLImportObjectTree* mark = addObject(second->Children, 9, "Оценка", {{1, "5"}});
    TXMLImportObjectTree* remark = addObject(mark->Children, 77, "Замечание", {{2, "пересдача"}});

    RecordingLevel root;
    top.BuildGridLevels(root, 0, top);
    // Checked before the view is filled: a null level here means the build missed the remark, not
    // the filling.
    ASSERT_NE(remark->GridLevel, nullptr);
    RecordingView view(&root);
    top.FillObjectsView(view, {});
    // The views alternate at each depth: a row for the type, and in its detail the rows of the
    // objects. Reaching the remark from the top therefore takes five steps down.
    RecordingView* pupils = view.DetailOf(0);
    ASSERT_NE(pupils, nullptr);
    // Row 1 is the second pupil, the one with the mark.
    RecordingView* nested = pupils->DetailOf(1);
    ASSERT_NE(nested, nullptr);
    RecordingView* marks = nested->DetailOf(0);
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->RowCount(), 1);
    RecordingView* below = marks->DetailOf(0);
    ASSERT_NE(below, nullptr);
    RecordingView* remarks = below->DetailOf(0);
    ASSERT_NE(remarks, nullptr);
    ASSERT_EQ(remarks->RowCount(), 1);
    EXPECT_EQ(remarks->Value(0, 0).value<TXMLImportObjectTree*>(), remark);
    EXPECT_EQ(remarks->Value(0, 3).toString(), QStringLiteral("пересдача"));
}

// Follows the first pupil from the type row down to its document, and counts the progress reported
// on the way.
TEST(XMLImportObjectTree, ObjectsViewRowsPerTypeNumberedAndTicked)
{
    TXMLImportObjectTreeList top;
    fillSchool(top);
    RecordingLevel root;
    top.BuildGridLevels(root, 0, top);
    RecordingView view(&root);
    int steps = 0;
    // Adds up the amounts passed to the progress callback.
    top.FillObjectsView(view, [&steps](double amount) { steps += static_cast<int>(amount); });

    EXPECT_EQ(root.Captions(), QStringList{"Тип объекта"});
    EXPECT_TRUE(root.fitWidth);
    ASSERT_EQ(view.RowCount(), 1); // one row for the two pupils' type
    EXPECT_EQ(view.Value(0, 0).toString(), QStringLiteral("Учащийся"));
    EXPECT_TRUE(view.expanded.count(0));
    RecordingView* pupils = view.DetailOf(0);
    ASSERT_NE(pupils, nullptr);
    ASSERT_EQ(pupils->RowCount(), 2);
    // Column 0 holds the pointer to the node, so a row of the grid leads back to its object.
    EXPECT_EQ(pupils->Value(0, 0).value<TXMLImportObjectTree*>(), top.GetTree(0));
    EXPECT_EQ(pupils->Value(0, 1).toString(), QStringLiteral("1"));
    EXPECT_EQ(pupils->Value(1, 1).toString(), QStringLiteral("2"));
    // Ticked although no node here had Load set: the view starts with every pupil chosen.
    EXPECT_TRUE(pupils->Value(0, 2).toBool());
    EXPECT_TRUE(pupils->Value(1, 2).toBool());
    EXPECT_EQ(pupils->Value(1, 3).toString(), QStringLiteral("Седов"));

    // The first pupil's nested objects: two type rows, a document below.
    RecordingView* nested = pupils->DetailOf(0);
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(pupils->expanded.count(0));
    ASSERT_EQ(nested->RowCount(), 2);
    EXPECT_EQ(nested->Value(0, 0).toString(), QStringLiteral("Документ"));
    RecordingView* docs = nested->DetailOf(0);
    ASSERT_NE(docs, nullptr);
    ASSERT_EQ(docs->RowCount(), 1);
    EXPECT_EQ(docs->Value(0, 1).toString(), QStringLiteral("1")); // counted per detail view
    EXPECT_EQ(docs->Value(0, 3).toString(), QStringLiteral("II-АБ"));
    // Two pupils, two documents and one mark make five; the type rows do not add a step.
    EXPECT_EQ(steps, 5); // one per object row
}

// Two marked pupils give one row for their type, and marks are looked for at every depth, below an
// unmarked object too.
TEST(XMLImportObjectTree, ParamsViewListsMarkedTypesOnce)
{
    TXMLImportObjectTreeList top;
    fillSchool(top);
    top.GetTree(0)->Load = true;
    top.GetTree(1)->Load = true;
    top.GetTree(1)->Children.GetTree(0)->Load = true; // under a marked pupil
    // The employee is not marked but the mark below it is. The walk has to go on through the
    // employee, while its own type 14 must not be listed.
    TXMLImportObjectTree* unmarked = addObject(top, 14, "Сотрудник", {{59, "Петров"}});
    addObject(unmarked->Children, 9, "Оценка", {{1, "4"}})->Load = true;

    RecordingLevel root;
    root.AddColumn({"Тип"});
    root.AddColumn({"TYPE_ID", 80, false});
    // A view gives no detail when its level has no sublevel, so without this line the parameters
    // would have nowhere to go.
    root.AddLevel();
    RecordingView view(&root);
    QList<qint64> asked;
    // The callback answers with the same two parameters for whatever type it is asked, 55 with the
    // flag and 56 without, and notes the type.
    top.FillParamsView(
        [&asked](const QVariant& typeId, TAssociativeArrayList& list) {
            asked.append(typeId.toLongLong());
            TAssociativeArray* p = list.Add();
            p->SetValue("PARAM_ID", QVariant(qint64(55)));
            p->SetValue("IS_TREEVIEW", 1);
            p = list.Add();
            p->SetValue("PARAM_ID", QVariant(qint64(56)));
            p->SetValue("IS_TREEVIEW", 0);
        },
        view);

    ASSERT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.Value(0, 1).toLongLong(), 10);
    EXPECT_EQ(view.Value(1, 1).toLongLong(), 79);
    EXPECT_EQ(view.Value(2, 1).toLongLong(), 9); // the unmarked employee's marked child
    // Asked once for each listed type, in row order, although two pupils are marked.
    EXPECT_EQ(asked, (QList<qint64>{10, 79, 9}));
    RecordingView* pupil = view.DetailOf(0);
    ASSERT_NE(pupil, nullptr);
    ASSERT_EQ(pupil->RowCount(), 2);
    // IS_TREEVIEW decides the tick in column 0: set for 55, not for 56.
    EXPECT_TRUE(pupil->Value(0, 0).toBool());
    EXPECT_FALSE(pupil->Value(1, 0).toBool());
    // The callback gave only ids and flags, so the name has to come from the parameters of the
    // node itself.
    EXPECT_EQ(pupil->Value(1, 1).toString(), QStringLiteral("P56"));
    EXPECT_EQ(pupil->Value(1, 2).toLongLong(), 56);
    // The rows of a detail are added inside one update bracket, not one bracket for each row.
    EXPECT_EQ(pupil->updates, 1);
    EXPECT_EQ(pupil->rowsOutsideUpdate, 0);
    EXPECT_TRUE(view.expanded.count(0));
}

} // namespace
