// The select text of the table-style datasets, without a database.

#include "admin/users/DBAdm.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below: the settings given to the select text, then what it should hold
// afterwards. The four lines are select, from, where and order by, and a clause that does not
// apply stays as an empty line, so each clause keeps its position.
struct SelectCase
{
    const char* what;
    const char* tableName;
    const char* filter;
    bool filtered;
    const char* indexFieldNames;
    bool hasMaster;
    const char* masterFields;
    QStringList fields; // persistent fields
    // Expected: the stored filter and index fields, then the four lines.
    const char* storedFilter;
    const char* storedIndex;
    QStringList lines;
};

// The index fields serve both as the sort order and as the detail side of the master link, paired
// by position: USERID;RESID against UID;RID gives USERID=:UID and RESID=:RID. Three master fields
// against two detail fields cannot be paired, so there is no link, but the order stays. Linked
// names are put in upper case, while the order line keeps the caller's spelling.
const SelectCase kCases[] = {
    {"a .DB name keeps its case in the text, the persistent fields make the list", "userdict.db", "", false, "",
     false, "", {"UserID", "UserName"}, "", "",
     {"select Tbl.UserID,Tbl.UserName", "from USERDICT Tbl", "", ""}},
    {"no persistent fields select every column", "Accdict.Db", "", false, "", false, "", {}, "", "",
     {"select Tbl.*", "from ACCDICT Tbl", "", ""}},
    {"the first =NULL becomes IS NULL", "USERDICT", "ParentID=NULL and X=NULL", true, "", false, "", {},
     "ParentID IS NULL and X=NULL", "", {"select Tbl.*", "from USERDICT Tbl", "where ParentID IS NULL and X=NULL", ""}},
    {"=null in lower case too, in the caller's text", "USERDICT", "parentid=null", true, "", false, "", {},
     "parentid IS NULL", "", {"select Tbl.*", "from USERDICT Tbl", "where parentid IS NULL", ""}},
    {"= NULL with a blank stays", "USERDICT", "ParentID= NULL", true, "", false, "", {}, "ParentID= NULL", "",
     {"select Tbl.*", "from USERDICT Tbl", "where ParentID= NULL", ""}},
    {"a filter that is not applied leaves the where line empty", "USERDICT", "UserID>0", false, "", false, "", {},
     "UserID>0", "", {"select Tbl.*", "from USERDICT Tbl", "", ""}},
    {"the text before a TAB joins the from list", "ACCDICT", "ResDict R\tTbl.ResID=R.ResID", true, "", false, "",
     {}, "ResDict R\tTbl.ResID=R.ResID", "",
     {"select Tbl.*", "from ACCDICT Tbl,ResDict R", "where Tbl.ResID=R.ResID", ""}},
    {"an extra from list goes only with its condition", "ACCDICT", "ResDict R\tTbl.ResID=R.ResID", false, "", false,
     "", {}, "ResDict R\tTbl.ResID=R.ResID", "", {"select Tbl.*", "from ACCDICT Tbl", "", ""}},
    {"index fields: commas and a trailing separator", "USERDICT", "", false, "A,B,", false, "", {}, "", "A;B",
     {"select Tbl.*", "from USERDICT Tbl", "", " order by A,B"}},
    {"the master link", "ACCDICT", "", false, "UserID", true, "userid", {}, "", "UserID",
     {"select Tbl.*", "from ACCDICT Tbl", "where USERID=:USERID", " order by UserID"}},
    {"filter and link together", "ACCDICT", "AAction<>''", true, "USERID;RESID", true, "UserID", {}, "AAction<>''",
     "USERID;RESID", {"select Tbl.*", "from ACCDICT Tbl", "where (AAction<>'') and (USERID=:USERID)", " order by USERID,RESID"}},
    {"two master fields, detail fields by position", "ACCDICT", "", false, "USERID;RESID", true, "UID;RID", {}, "",
     "USERID;RESID",
     {"select Tbl.*", "from ACCDICT Tbl", "where USERID=:UID and RESID=:RID", " order by USERID,RESID"}},
    {"fewer detail fields than master fields: no link", "ACCDICT", "", false, "USERID;RESID", true, "A;B;C", {}, "",
     "USERID;RESID", {"select Tbl.*", "from ACCDICT Tbl", "", " order by USERID,RESID"}},
    {"master fields without a master: no link", "ACCDICT", "", false, "USERID", false, "UserID", {}, "", "USERID",
     {"select Tbl.*", "from ACCDICT Tbl", "", " order by USERID"}},
};

TEST(AdmSelectText, RendersTheFourLines)
{
    // SCOPED_TRACE puts the row's description into each failure message. The ASSERT on rebuild
    // ends the whole test, so rows after a failing one are not run.
    for (const SelectCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TAdmSelectText s;
        s.setTableName(QString::fromUtf8(c.tableName));
        s.setFilter(QString::fromUtf8(c.filter));
        s.setFiltered(c.filtered);
        s.setIndexFieldNames(QString::fromUtf8(c.indexFieldNames));
        // Comes after the index fields, because the link takes its detail fields from them.
        s.updateMasterLink(c.hasMaster, QString::fromUtf8(c.masterFields));
        s.prepareOpen(c.fields);
        ASSERT_TRUE(s.rebuild());
        // The stored filter is the rewritten one: after ParentID=NULL it reads ParentID IS NULL,
        // even though only the first such place is changed.
        EXPECT_EQ(s.filter(), QString::fromUtf8(c.storedFilter));
        EXPECT_EQ(s.indexFieldNames(), QString::fromUtf8(c.storedIndex));
        EXPECT_EQ(s.lines(), c.lines);
    }
}

// Setting a table name alone already gives a usable text, with the extension cut and the caller's
// case kept, while tableName() is in upper case. Here prepareOpen is not called, so rebuild
// returns false and the filter does not reach the text.
TEST(AdmSelectText, NamingTheTableGivesOneLineThatRebuildsLeaveAlone)
{
    TAdmSelectText s;
    s.setTableName(QStringLiteral("userdict.db"));
    EXPECT_EQ(s.tableName(), QStringLiteral("USERDICT"));
    EXPECT_EQ(s.text(), QStringLiteral("select * from userdict Tbl"));
    s.setFilter(QStringLiteral("UserID=1"));
    s.setFiltered(true);
    EXPECT_FALSE(s.rebuild());
    EXPECT_EQ(s.text(), QStringLiteral("select * from userdict Tbl"));
}

// The return value says whether the link differs from the one before, so the steps depend on their
// order.
TEST(AdmSelectText, TheLinkAsksForARebuildOnlyWhenItChanges)
{
    TAdmSelectText s;
    s.setTableName(QStringLiteral("ACCDICT"));
    s.setIndexFieldNames(QStringLiteral("USERID;RESID"));
    // Without a master there is no link, and there was none before, so nothing has changed.
    EXPECT_FALSE(s.updateMasterLink(false, QStringLiteral("UserID")));
    EXPECT_TRUE(s.updateMasterLink(true, QStringLiteral("UserID")));
    // The same field in another case gives the same condition, USERID=:USERID, and so no rebuild.
    EXPECT_FALSE(s.updateMasterLink(true, QStringLiteral("USERID")));
    EXPECT_TRUE(s.updateMasterLink(true, QStringLiteral("UserID;ResID")));
    EXPECT_EQ(s.linkCondition(), QStringLiteral("USERID=:USERID and RESID=:RESID"));
    // Three master fields do not fit two detail fields, so the existing link is dropped. Losing a
    // link is a change too.
    EXPECT_TRUE(s.updateMasterLink(true, QStringLiteral("A;B;C")));
    EXPECT_FALSE(s.isLinked());
}

} // namespace
