// The rights model of the user manager's window: reading ACCDICT rows, the
// rule of the boxes and the rows written back.

#include "admin/users/MainRights.h"

#include <gtest/gtest.h>

namespace {

using A = TAdmAction;

// A resource 100 (no delete), system table 5 with the fields NAME (change)
// and NOTES (view), and system table 6 without fields.
TRightsModel sample()
{
    TRightsModel m;
    const int res = m.NewResourceNode(100, "VIU", "V", {}, -1);
    const int table = m.NewResourceNode(6000000, "VUID", "VUID", {}, res);
    m.NewResourceNode(6000001, "UV", "UV", "NAME", table);
    m.NewResourceNode(6000002, "UV", "V", "NOTES", table);
    m.NewResourceNode(7000000, "VUID", "VUID", {}, res);
    return m;
}

TEST(RightsModel, ReadingRights)
{
    TRightsModel m = sample();
    EXPECT_EQ(m.FindResourceNode(6000002), 3);
    EXPECT_EQ(m.FindResourceNode(42), -1);
    m.NewResourceNode(100, "V", "V", {}, -1); // the last node of an id wins
    EXPECT_EQ(m.FindResourceNode(100), 5);

    m.ApplyAccRow(3, 100, "IU", {});
    // One line only: the missing lines count as empty; a last name without ";" is ignored.
    m.ApplyAccRow(3, 6000000, "V", "NOTES;NAME");
    m.ApplyAccRow(4, 6000000, "VIUD", "\r\n\r\nNAME;NOTES;\r\n");
    m.ApplyAccRow(4, 9000000, "V", "NAME;"); // a table not shown: nothing
    struct Case
    {
        int node;
        int user;
        TAdmRights rights;
    };
    const Case cases[] = {
        {5, 3, A::Insert | A::Update},     // his own row
        {0, 3, A::View},                   // the default
        {0, 0, A::View | A::Insert | A::Update}, // the account 0: what can be granted
        {1, -1, A::View},                  // the account -1: view where the default has it
        {3, 3, A::Update | A::View},       // NOTES from line 1
        {2, 3, A::Update | A::View},       // NAME: the default, as its name had no ";"
        {2, 4, {}},                        // line 3: no right
        {3, 4, {}},
        {1, 4, A::View | A::Insert | A::Update | A::Delete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.GetUserRights(c.node, c.user), c.rights) << "node " << c.node << " user " << c.user;

    m.RemoveUser(4);
    EXPECT_EQ(m.GetUserRights(2, 4), A::Update | A::View);
}

TEST(RightsModel, Boxes)
{
    struct Case
    {
        int resID;
        TAdmRights old;
        TAdmAction letter;
        bool checked;
        TAdmRights result;
    };
    const Case cases[] = {
        {6000001, {}, A::Update, true, A::Update | A::View},          // a field: update brings view
        {6000001, A::Update | A::View, A::View, false, {}},           // losing view loses update
        {6000001, A::Update | A::View, A::Update, false, A::View},
        {6000000, A::View, A::Update, true, A::View | A::Update},     // a table alike
        {6000000, A::View | A::Update | A::Insert, A::View, false, A::Insert},
        {100, {}, A::Update, true, A::Update},                        // a resource: boxes act alone
        {100, A::Update | A::View, A::View, false, A::Update},
        {1000000, {}, A::Update, true, A::Update},                    // only above 1000000
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRightsModel::BoxChange(c.resID, c.old, c.letter, c.checked), c.result) << c.resID;
}

TEST(RightsModel, RowsWritten)
{
    TRightsModel m = sample();
    // User 3: the defaults everywhere; user 4: a field differs, the table is
    // at its defaults; user 5: a resource right and the table's own right.
    m.SetUserRights(m.FindResourceNode(6000002), 4, A::Update | A::View);
    m.SetUserRights(m.FindResourceNode(6000001), 4, {});
    m.SetUserRights(m.FindResourceNode(100), 5, A::View | A::Delete);
    m.SetUserRights(m.FindResourceNode(7000000), 5, A::View);
    m.SetUserRights(m.FindResourceNode(6000001), 5, A::Update); // update alone: line 3
    const QList<TAccRow> expected = {
        {5, 100, "V__D", {}},
        {4, 6000000, "VIUD", "NOTES;\r\n\r\nNAME;\r\n"},
        {5, 6000000, "VIUD", "\r\n\r\nNAME;\r\n"},
        {5, 7000000, "V___", {}},
    };
    EXPECT_EQ(m.RowsToWrite({3, 4, 5}), expected);
    // Users not listed (those who share another's rights) get no rows.
    EXPECT_TRUE(m.RowsToWrite({3}).isEmpty());
    EXPECT_EQ(m.ResourceIDs(), (QList<int>{100, 6000000, 6000001, 6000002, 7000000}));
}

} // namespace
