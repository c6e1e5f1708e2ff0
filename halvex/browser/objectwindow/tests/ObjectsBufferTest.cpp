/*
 * Checks an object buffer that collects records and later offers the fitting ones for copying,
 * linking or moving to a target. Small helpers fill the lists of stored objects and rules.
 * BufferCandidates turns these into positions in the stored list, while TObjBufferForm keeps the
 * list, shows the candidates in a dialog and hands back the ticked ones. The dialog tests queue
 * their clicks on a zero timer before calling ChooseObjects, because that call returns only after
 * the form is closed.
 */
#include "halvex/browser/objectwindow/ObjectsBufferUnit.h"

#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

void object(TAssociativeArrayList& list, qint64 objId, qint64 typeId, qint64 linkId = 0)
{
    TAssociativeArray* r = list.Add();
    r->SetValue(QStringLiteral("OBJ_ID"), objId);
    r->SetValue(QStringLiteral("TYPE_ID"), typeId);
    r->SetValue(QStringLiteral("LINK_ID"), linkId);
    r->SetValue(QStringLiteral("CAPTION"), QStringLiteral("Объект %1").arg(objId));
    r->SetValue(QStringLiteral("TYPE_CAPTION"), QStringLiteral("Тип %1").arg(typeId));
}

// parentType is a QVariant so that a null can mean the top level. editType defaults to 1, so a
// rule counts unless the test passes 0.
void rule(TAssociativeArrayList& rules, const QVariant& parentType, qint64 type, int copy, int link, int cut,
          int editType = 1)
{
    TAssociativeArray* r = rules.Add();
    r->SetValue(QStringLiteral("PARENT_TYPE_ID"), parentType);
    r->SetValue(QStringLiteral("TYPE_ID"), type);
    r->SetValue(QStringLiteral("IS_COPY"), copy);
    r->SetValue(QStringLiteral("IS_LINK"), link);
    r->SetValue(QStringLiteral("IS_CUT"), cut);
    r->SetValue(QStringLiteral("EDIT_TYPE"), editType);
}

} // namespace

TEST(BufferCandidatesTest, RulesOfTheModeDecideAndTheTargetIsNeverOffered)
{
    TAssociativeArrayList stored, rules;
    object(stored, 100, 10);
    object(stored, 200, 14);
    object(stored, 300, 8);
    object(stored, 400, 10);
    rule(rules, 8, 10, 1, 0, 1);
    rule(rules, 8, 14, 0, 1, 1);
    rule(rules, 8, 8, 1, 1, 1, 0);   // EDIT_TYPE 0: never
    rule(rules, VarNull(), 8, 1, 1, 1); // top level
    rule(rules, 2, 8, 1, 1, 1);

    struct Case
    {
        int mode;
        QVariant targetType, targetObj;
        QList<int> expected;
    };
    // Modes 0, 1 and 2 go by IS_COPY, IS_LINK and IS_CUT, and the results are positions in stored,
    // not OBJ_IDs. For mode 0 and target type 8, type 10 passes and type 14 has IS_COPY 0, which
    // leaves objects 100 and 400, hence {0, 3}.
    const QList<Case> cases{
        {0, 8, 1, {0, 3}},
        {1, 8, 1, {1}},
        {2, 8, 1, {0, 1, 3}},
        {2, 8, 100, {1, 3}},          // the target itself is stored
        {0, VarNull(), VarNull(), {2}}, // no target: the top-level rules
        {0, 2, 300, {}},              // the only fitting object is the target
        {0, 99, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BufferCandidates(stored, &rules, c.mode, c.targetType, c.targetObj), c.expected)
            << "mode " << c.mode << " target type " << c.targetType.toString().toStdString();
    // A null rule list allows nothing, even with objects stored.
    EXPECT_TRUE(BufferCandidates(stored, nullptr, 0, 8, 1).isEmpty());
}

TEST(TObjBufferFormTest, StoreAndRemove)
{
    TObjBufferForm form;
    TAssociativeArrayList source;
    object(source, 100, 10, 1);
    object(source, 100, 10, 2); // the same object under another link
    object(source, 200, 14, 3);
    for (int i = 0; i < source.GetCount(); ++i)
        form.StoreObject(*source.GetItem(i));
    ASSERT_EQ(form.StoredObjects.GetCount(), 2);
    // The first record stays as it was: the later one with the same OBJ_ID is dropped, so LINK_ID
    // is still 1.
    EXPECT_EQ(form.StoredObjects.GetItem(0)->GetValue(QStringLiteral("LINK_ID")).toInt(), 1);

    // Two equal records: only the last one goes.
    form.StoredObjects.Add()->AddFrom(source.GetItem(2));
    // The extra record was added to StoredObjects directly, since StoreObject refuses duplicates.
    form.RemoveObject(*source.GetItem(2));
    ASSERT_EQ(form.StoredObjects.GetCount(), 2);
    EXPECT_EQ(form.StoredObjects.GetItem(1)->GetValue(QStringLiteral("OBJ_ID")).toInt(), 200);
    // Removing is stricter than storing: OBJ_ID 100 matches, but link 2 is not the stored link 1.
    form.RemoveObject(*source.GetItem(1)); // LINK_ID differs from the stored one
    EXPECT_EQ(form.StoredObjects.GetCount(), 2);
}

TEST(TObjBufferFormTest, ChooseObjectsListsTheCandidatesAndCopiesTheTickedOnes)
{
    TObjBufferForm form;
    TAssociativeArrayList rules, target;
    rule(rules, 8, 10, 1, 1, 1);
    object(target, 1, 8);

    // An empty buffer: no rows, OK chooses nothing.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.grObjBuffer->rowCount(), 0);
        form.accept();
    });
    // The result is 1 after accept and 2 after reject, unlike QDialog's own 0 for a rejection.
    EXPECT_EQ(form.ChooseObjects(0, &rules, target.GetItem(0)), 1);
    EXPECT_EQ(form.ChosenObjects.GetCount(), 0);

    TAssociativeArrayList source;
    object(source, 100, 10);
    object(source, 200, 14);
    object(source, 300, 10);
    for (int i = 0; i < source.GetCount(); ++i)
        form.StoreObject(*source.GetItem(i));
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.windowTitle(), "Перемещение");
        // Object 200 has type 14, for which there is no rule, so row 1 is object 300, at position
        // 2 in the buffer.
        ASSERT_EQ(form.grObjBuffer->rowCount(), 2);
        EXPECT_EQ(form.grObjBuffer->item(1, 1)->text(), "Объект 300 (Тип 10)");
        EXPECT_EQ(form.grObjBuffer->currentRow(), 0);
        form.grObjBuffer->item(1, 0)->setCheckState(Qt::Checked);
        form.accept();
    });
    EXPECT_EQ(form.ChooseObjects(2, &rules, target.GetItem(0)), 1);
    ASSERT_EQ(form.ChosenObjects.GetCount(), 1);
    EXPECT_EQ(form.ChosenObjects.GetItem(0)->GetValue(QStringLiteral("OBJ_ID")).toInt(), 300);
    // Even in the moving mode the choice leaves the buffer whole.
    EXPECT_EQ(form.StoredObjects.GetCount(), 3);

    QTimer::singleShot(0, &form, [&] {
        form.grObjBuffer->item(0, 0)->setCheckState(Qt::Checked);
        form.reject();
    });
    EXPECT_EQ(form.ChooseObjects(2, &rules, target.GetItem(0)), 2);
    // Object 300 from the call before is gone too: a cancelled choice comes back empty.
    EXPECT_EQ(form.ChosenObjects.GetCount(), 0);
}
