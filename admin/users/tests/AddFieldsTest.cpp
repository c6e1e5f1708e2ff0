// The system-table metadata: the tables in use, the access character, and
// the cards, links and sets loaded from an environment database.

#include "AdmTestSupport.h"

#include "CardStreams.h"
#include "admin/users/Actions.h"
#include "admin/users/AddFields.h"

#include "common/mFuncs.h"
#include "platform/os/IniFile.h"

using admtest::AdmTest;

namespace {

// Checks how the system-table metadata is built: which table ids are in use for each kind of
// institution, which access character applies, and what InitAddFields() loads from a small
// database. The helper here makes the expected id sets, both ends included, so range(1, 5, {3}) is
// 1, 2, 4, 5. The fixture fills the database and the global settings but does not load; each test
// first changes what it needs and then calls InitAddFields(), whose results land in the shared
// SysTables.
QSet<int> range(int from, int to, std::initializer_list<int> without = {})
{
    QSet<int> s;
    for (int n = from; n <= to; ++n)
        s.insert(n);
    for (int n : without)
        s.remove(n);
    return s;
}

TEST(InUseTables, ByInstitution)
{
    // Rows 3, 19 and 40 are absent, so the expectations also show that an id without a row stays
    // out whatever the flags say.
    const QSet<int> rows = range(1, 48, {3, 19, 40});
    struct Case
    {
        const char* what;
        TInUseFlags flags;
        QSet<int> expected;
    };
    // With the first flag set, 16 and 17 drop out; without it they stay and 12 goes instead. The
    // preschool flag also removes 9 and 13, so preschool with school gives 1 to 15 less 3, 9, 12
    // and 13. Ids from 18 on are the same in each case.
    const Case cases[] = {
        {"general school", {true, false, false, false, false}, range(1, 15, {3}) + range(18, 48, {19, 40})},
        {"district", {false, false, false, false, false}, range(1, 17, {3, 12}) + range(18, 48, {19, 40})},
        {"trade school", {true, true, false, false, false}, range(1, 15, {3, 9, 12, 13}) + range(18, 48, {19, 40})},
        {"preschool, district", {false, false, true, false, false}, range(1, 17, {3, 9, 13}) + range(18, 48, {19, 40})},
        {"preschool, school", {true, false, true, false, false}, range(1, 15, {3, 9, 12, 13}) + range(18, 48, {19, 40})},
        {"only movement", {true, false, false, true, false},
         range(1, 15, {3, 5, 6, 8, 9, 13, 15}) + range(18, 48, {19, 40})},
        {"regulation", {true, false, false, false, true}, QSet<int>{1, 4, 5, 6, 7, 14, 15} + range(18, 48, {19, 40})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InUseTables(c.flags, rows), c.expected) << c.what;
    // Without rows from 18 on, regulation mode keeps exactly its seven.
    EXPECT_EQ(InUseTables({true, false, false, false, true}, range(1, 17)), (QSet<int>{1, 4, 5, 6, 7, 14, 15}));
}

TEST(AccChar, SwitchThenSettingsFile)
{
    ResetAdmState();
    QTemporaryDir dir;
    Adm.AdmIniPath = dir.filePath("Adm.ini");
    os::IniFile ini(Adm.AdmIniPath);
    struct Case
    {
        const char* iniValue; // nullptr: no entry
        const char* switchValue;
        QChar expected;
    };
    // A settings entry counts only as a single known letter: "g" gives G, while "gg" and "x" fall
    // back to C. The switch goes before the entry and is judged by its first letter, so "kx" gives
    // K even though the file says "s".
    const Case cases[] = {
        {nullptr, nullptr, 'C'}, {"gg", nullptr, 'C'}, {"g", nullptr, 'G'}, {"k", nullptr, 'K'},
        {"x", nullptr, 'C'},     {"s", "g", 'G'},      {"s", "kx", 'K'},     {nullptr, "z", 'C'},
    };
    for (const Case& c : cases) {
        // The cases share one file, so a case without an entry has to delete the one left by the
        // case before it.
        if (c.iniValue)
            ini.writeString("Common", "AccChar", c.iniValue);
        else
            ini.deleteKey("Common", "AccChar");
        QStringList params;
        if (c.switchValue)
            params << QStringLiteral("/AccChar=") + c.switchValue;
        ScopedCmdLineParams switches(params);
        EXPECT_EQ(ReadAccChar(), c.expected) << (c.iniValue ? c.iniValue : "-") << " " << (c.switchValue ? c.switchValue : "-");
    }
}

class SysTablesTest : public AdmTest
{
protected:
    SysTablesTest()
    {
        // The card classes must be registered before any stream is read, and the sheet switch is
        // global, so it is set here rather than taken over from another test.
        RegisterAddObjClasses();
        SetAddObjSkipSheets(false);
        Adm.ProgramID = "Corrant";
        dm->BaseLevel = "SCHOOL";

        // Table 5 has a card with a dictionary field that refers to table 7
        // and a sheet; table 20 inherits it; table 1 has the hand-made card.
        TAddManObj card(nullptr);
        card.Name = "Subjects";
        TAField* f = TAField::CreateField(&card, -7, 5, "CLASS", "Класс");
        f->Name = "AF1";
        // Unlike the field before it, this one refers to no table, so table 5 adds just one link
        // to table 7.
        TAField* g = TAField::CreateField(&card, 0, 1, "HOURS", "Часы");
        g->Name = "AF2";
        auto* sheet = new TASheet(&card);
        card.AttachSheet(sheet);
        auto* c = new TACtrl(sheet);
        c->SetASheet(sheet);
        c->SetAField(f);
        // The stream is a copy in bytes; the card and all it owns may go when the constructor
        // ends.
        const QByteArray subjects = WriteXComponent(card);

        // An empty view, inherit or card argument is stored as an empty value. VIEW_INFO is filled
        // in each row, even those without a view, so that a test can tell whether it is ignored
        // there. Only row 20 says it has no card.
        const auto row = [this](int id, const QString& table, const QString& view, const QString& name,
                                const QString& code, const fb::Value& inherit, const fb::Value& card) {
            db.exec("INSERT INTO SYSTABLES (SYSTABLEID, TABLENAME, VIEW_NAME, VIEW_INFO, NAME, FIELDCODE, INHERIT_FROM, "
                    "HASCARD, NAMESEND, ADDOBJECTS) VALUES (:ID, :T, :V, :VI, :N, :C, :I, :H, :E, :A)",
                    {{"ID", id},
                     {"T", table},
                     {"V", view.isEmpty() ? fb::Value() : fb::Value(view)},
                     {"VI", QStringLiteral("first\r\nsecond")},
                     {"N", name},
                     {"C", code},
                     {"I", inherit},
                     {"H", id == 20 ? 0 : 1},
                     {"E", QStringLiteral("ов")},
                     {"A", card}});
        };
        row(1, "PERSONS", {}, "Сотрудники", "PersonCode", {}, cardstreams::ManagerWithSheet());
        row(5, "SUBJECTS", {}, "Предметы", "SubjectCode", {}, subjects);
        row(7, "CLASSES", "V_CLASSES", "Классы", "ClassCode", {}, {});
        // Marked as having a card but with none stored, which leads to a newly made one.
        row(20, "EXTRA", {}, "Дополнительно", "ExtraCode", 5, {});
        // The section is the view name of table 7, not its table name; the parameter joins the
        // referring table and field.
        db.exec("INSERT INTO LINKNAME (SECTION, PARAM, \"VALUE\") VALUES ('V_CLASSES', 'SUBJECTS_CLASS__', "
                "'Предметы класса')");
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (7, 'Учитель')");
        // The text starts with an empty line: the field on the second line ends up with access 1,
        // the one on the third with 2. "class" is in lower case although the field is CLASS.
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (7, 6000000, 'V', "
                "'\r\nclass;\r\nHOURS;\r\n')");
        Adm.CurrentUserID = 7;
    }
    ~SysTablesTest() override
    {
        // Frees what InitAddFields() loaded, also after a test in which it threw.
        DoneAddFields();
        SetAddObjSkipSheets(false);
        FreeActionSet();
    }
};

TEST_F(SysTablesTest, CardsLinksAndSets)
{
    InitAddFields();
    EXPECT_EQ(SysTables.InUse, (QSet<int>{1, 5, 7, 20}));
    // Table 20 is missing here because this set follows the row's own mark, yet it still gets a
    // card below by inheritance.
    EXPECT_EQ(SysTables.HasCard, (QSet<int>{1, 5, 7}));
    EXPECT_EQ(SysTables.AccChar, 'C');

    EXPECT_EQ(SysTableViewName(7), "V_CLASSES");
    ASSERT_TRUE(SysTables.Tables[7].ViewInfo);
    EXPECT_EQ(*SysTables.Tables[7].ViewInfo, (QStringList{"first", "second"}));
    EXPECT_FALSE(SysTables.Tables[5].ViewInfo); // view name = table name
    EXPECT_EQ(SysTableViewName(5), "SUBJECTS");
    EXPECT_EQ(SysTables.Tables[5].NamesEnd, "ов");
    EXPECT_TRUE(SysTableName(3).isEmpty());

    // Cards: the inherited one is a copy with its sheets.
    TAddManObj* persons = SysTableCard(1);
    ASSERT_NE(persons, nullptr);
    EXPECT_EQ(persons->FieldCount(), 3);
    EXPECT_EQ(persons->SheetCount(), 1);
    EXPECT_EQ(persons->pSysTableId, 1);
    TAddManObj* subjects = SysTableCard(5);
    TAddManObj* extra = SysTableCard(20);
    ASSERT_NE(extra, nullptr);
    // The copy must be a separate object, since its table id and field access differ from those of
    // its source.
    EXPECT_NE(extra, subjects);
    EXPECT_EQ(extra->pSysTableId, 20);
    EXPECT_EQ(extra->FieldCount(), 2);
    ASSERT_EQ(extra->SheetCount(), 1);
    // The control in the copied sheet must point at the copy's own field; a pointer into the card
    // of table 5 would tie the two together.
    EXPECT_EQ(extra->Sheets()[0]->Ctrls()[0]->AField(), extra->Fields()[0]);
    EXPECT_TRUE(SysTableCard(7)->NewlyMade);
    EXPECT_FALSE(subjects->NewlyMade);
    EXPECT_EQ(SysTableCard(3), nullptr);

    // Field access of user 7: his lines name the fields of table 5 only.
    EXPECT_EQ(subjects->Fields()[0]->CurrAccess, 1);
    EXPECT_EQ(subjects->Fields()[1]->CurrAccess, 2);
    // The inherited copy has the same field names, but access lines given for table 5 do not carry
    // over to it.
    EXPECT_EQ(extra->Fields()[0]->CurrAccess, 0);
    EXPECT_EQ(persons->Fields()[0]->CurrAccess, 1); // its DefAccess

    // Links: the fixed ones without circles and groups (8 and 9 not in
    // use), and the dictionary links of table 7.
    EXPECT_EQ(SysTables.Links[3].size(), 1);
    EXPECT_EQ(SysTables.Links[2].size(), 0);
    // One link for each card with a field that refers to table 7. Table 20 has one only through
    // the card it inherits.
    const QList<TTableLink>& classes = SysTables.Links[7];
    ASSERT_EQ(classes.size(), 3);
    EXPECT_EQ(classes[0].Target, 1);
    EXPECT_EQ(classes[0].Caption, "Сотрудники ()");
    EXPECT_EQ(classes[0].CountCaption, "Сотрудники ()");
    EXPECT_EQ(classes[1].Target, 5);
    EXPECT_EQ(classes[1].Caption, "Предметы класса");
    // A caption stored in LINKNAME leaves the count caption empty; a built one, as for table 1,
    // fills both.
    EXPECT_EQ(classes[1].CountCaption, "");
    EXPECT_EQ(classes[1].SourceKey, "ClassCode");
    EXPECT_EQ(classes[1].TargetFields, "CLASS");
    EXPECT_TRUE(classes[1].LinkTable.isEmpty());
    EXPECT_EQ(classes[2].Target, 20);
    EXPECT_EQ(classes[2].Caption, "Дополнительно (Класс)");
}

TEST_F(SysTablesTest, OptionalColumnsMissing)
{
    db.exec("ALTER TABLE SYSTABLES DROP VIEW_NAME, DROP VIEW_INFO, DROP INHERIT_FROM");
    Adm.CurrentUserID = 0;
    // Must be set before loading, because sheets are passed over while the card stream is read.
    SetAddObjSkipSheets(true); // as the user manager reads them
    InitAddFields();
    EXPECT_EQ(SysTableCard(1)->FieldCount(), 3);
    EXPECT_EQ(SysTableCard(1)->SheetCount(), 0);
    EXPECT_EQ(SysTableViewName(7), "CLASSES");
    EXPECT_FALSE(SysTables.Tables[7].ViewInfo);
    EXPECT_EQ(SysTables.Tables[20].InheritFrom, 0);
    // With no INHERIT_FROM column there is nothing to copy, so the new card lacks the CLASS field
    // and table 7 has two links instead of three.
    EXPECT_TRUE(SysTableCard(20)->NewlyMade);
    EXPECT_EQ(SysTableCard(5)->Fields()[1]->CurrAccess, 0); // the engineer
    // The stored caption belongs to the view name that is gone now.
    ASSERT_EQ(SysTables.Links[7].size(), 2);
    EXPECT_EQ(SysTables.Links[7][1].Caption, "Предметы (Класс)");
}

TEST_F(SysTablesTest, RegulationModeAndReload)
{
    Adm.RegulationMode = true;
    Adm.CurrentUserID = 0;
    InitAddFields();
    EXPECT_EQ(SysTables.InUse, (QSet<int>{1, 5, 7, 20}));
    // Table 4 has no row in this database, so the name comes from regulation mode itself.
    EXPECT_EQ(SysTables.Tables[4].Name, addfields::RegulationTable4Name);

    // One table again, after its row has gone.
    db.exec("DELETE FROM SYSTABLES WHERE SYSTABLEID = 20");
    // Reloading a single id must also undo its earlier state: both the card and the entry in the
    // set go.
    LoadSysTable(20);
    EXPECT_EQ(SysTableCard(20), nullptr);
    EXPECT_FALSE(SysTables.InUse.contains(20));
    LoadSysTable(0); // nothing
}

TEST_F(SysTablesTest, DamagedCardReachesTheCaller)
{
    // Forty bytes keep the signature but end inside the component, so the reader runs out of data.
    db.exec("UPDATE SYSTABLES SET ADDOBJECTS = :A WHERE SYSTABLEID = 5",
            {{"A", cardstreams::ManagerWithSheet().left(40)}});
    Adm.CurrentUserID = 0;
    EXPECT_THROW(InitAddFields(), ECardReadError);
}

} // namespace
