// The card model and its streams: hand-made streams, writer-to-reader round
// trips, damaged streams, field naming and lookup, field access and the
// length-of-service mask.

#include "CardStreams.h"
#include "admin/users/AddFields.h"
#include "admin/users/AddObj.h"

#include <gtest/gtest.h>

using cardstreams::Bytes;

namespace {

// Registers the card classes and holds the flag that skips sheets at false around each test. The
// flag is process-wide, so the destructor resets it too: a failed ASSERT leaves a test body early
// and would otherwise hand "skip" on to the next test.
class CardTest : public ::testing::Test
{
protected:
    CardTest()
    {
        RegisterAddObjClasses();
        SetAddObjSkipSheets(false);
    }
    ~CardTest() override { SetAddObjSkipSheets(false); }

    static std::unique_ptr<TAddManObj> readManager(const QByteArray& bytes)
    {
        // The cast pointer and obj name the same object, so obj gives up its hold before the
        // manager is wrapped again. Without the release the object would be freed here and the
        // caller would get a dangling pointer.
        std::unique_ptr<TAObj> obj = ReadAObj(bytes);
        auto* manager = dynamic_cast<TAddManObj*>(obj.get());
        EXPECT_NE(manager, nullptr);
        obj.release();
        return std::unique_ptr<TAddManObj>(manager);
    }
};

TEST_F(CardTest, HandMadeStreamsWithAndWithoutSheets)
{
    // The same bytes are read in both modes. Everything asserted before the skip branch must hold
    // either way, so skipping sheets may not disturb the names, order or types of the fields.
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip sheets" : "with sheets");
        SetAddObjSkipSheets(skip);
        auto m = readManager(cardstreams::ManagerWithSheet());
        EXPECT_EQ(m->Name, "Card");
        EXPECT_EQ(m->Text, "Ученики");
        ASSERT_EQ(m->FieldCount(), 3);
        EXPECT_EQ(m->Fields()[0]->FldName, "CLASS");
        EXPECT_EQ(m->Fields()[0]->DicLen, -7);
        EXPECT_EQ(m->Fields()[0]->DefAccess, 1);
        EXPECT_EQ(m->Fields()[1]->FldType, 1);
        EXPECT_NE(m->Fields()[1]->Mask(), nullptr); // "…STAGE" gets the mask
        EXPECT_EQ(m->Fields()[0]->Mask(), nullptr);
        auto* table = dynamic_cast<TATableField*>(m->Fields()[2]);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->FldName, "SUBJ"); // ".DB" cut
        ASSERT_EQ(table->GetFieldCount(), 1);
        // A sub-field points back to the table field that holds it, not to the manager.
        EXPECT_EQ(table->SubFields()[0]->Table(), table);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m->Fields()[i]->Index(), i);
        // Controls live on sheets, so without sheets the fields have no bound controls either. The
        // continue is needed because the checks below index Sheets()[0].
        if (skip) {
            EXPECT_EQ(m->SheetCount(), 0);
            EXPECT_TRUE(m->Fields()[0]->Controls().isEmpty());
            continue;
        }
        ASSERT_EQ(m->SheetCount(), 1);
        TASheet* sheet = m->Sheets()[0];
        EXPECT_EQ(sheet->Text, "Главная");
        EXPECT_EQ(sheet->Acc, 'S'); // "K" is not above "S"
        ASSERT_EQ(sheet->Ctrls().size(), 2);
        TAControl* bound = sheet->Ctrls()[0];
        EXPECT_EQ(bound->Kind(), 32);
        // The binding runs both ways: the control resolves the name AF1 to the manager's first
        // field, and that field lists the control in turn.
        EXPECT_EQ(bound->AField(), m->Fields()[0]);
        EXPECT_EQ(bound->AFieldName(), "AF1");
        EXPECT_EQ(m->Fields()[0]->Controls(), QList<TAControl*>{bound});
        EXPECT_EQ((std::array{bound->CL(), bound->CT(), bound->CW(), bound->CH()}), (std::array{10, 20, 300, 21}));
        EXPECT_EQ(bound->Color, addobj::clWindow);
        TAControl* unbound = sheet->Ctrls()[1];
        EXPECT_EQ(unbound->AField(), nullptr);
        // A control whose field name matches nothing still loads. Its field pointer stays null,
        // but the name it was read with is kept.
        EXPECT_EQ(unbound->AFieldName(), "AF9");
        EXPECT_EQ(unbound->Color, 0x0000FF);
        EXPECT_EQ(m->CtrlCount(), 2);
    }
    // With no sheets in the stream the flag makes no difference, and the one field must come
    // through in both modes.
    for (bool skip : {false, true}) {
        SetAddObjSkipSheets(skip);
        auto m = readManager(cardstreams::ManagerWithoutSheets());
        ASSERT_EQ(m->FieldCount(), 1);
        EXPECT_EQ(m->Fields()[0]->FldName, "NOTE");
        EXPECT_EQ(m->SheetCount(), 0);
    }
}

// A manager holding one of everything, with values other than the defaults.
std::unique_ptr<TAddManObj> fullCard()
{
    auto m = std::make_unique<TAddManObj>(nullptr);
    m->Name = "Card";
    m->Text = "Сотрудники ☺"; // outside Windows-1251: written as UTF-8
    m->Acc = 'G';
    m->ScaleM = 3;
    m->ScaleD = 2;
    m->LastFldID = 2;
    m->pSysTableId = 5;
    m->StoreSysTableId = true;
    // CreateField also puts the field into the manager's list, which is why only the table field,
    // made by hand below, needs AttachField. The order fixes the indexes other tests use: POST is
    // field 0, CHILDREN is field 1.
    TAField* f = TAField::CreateField(m.get(), -4, 5, "POST", "Должность");
    f->Name = "AF1";
    f->IsIndex = true;
    f->PickList = true;
    f->AddInfo = 7;
    f->DefAccess = 2;
    auto* t = new TATableField(m.get());
    t->Name = "AF2";
    t->FldName = "CHILDREN";
    // 300 characters is more than a one-byte length can count (255), so the text cannot go out in
    // a short string form.
    t->Text = QString(300, QChar(u'я')); // a long string
    m->AttachField(t);
    auto* sub = new TAField(t);
    sub->Name = "SF1";
    // The name ends in STAGE, so this sub-field should get the length-of-service mask when it is
    // read back.
    sub->FldName = "BIRTHSTAGE";
    t->AddField(sub);
    auto* sheet = new TASheet(m.get());
    sheet->Name = "S1";
    sheet->CommonArea = true;
    m->AttachSheet(sheet);
    auto* plain = new TASheet(m.get());
    plain->Name = "S2";
    m->AttachSheet(plain);
    int left = 1;
    // The order of the classes matters: the code below styles control 0 and casts control 5 to
    // TABevel without a check. A class added before TABevel would make that cast wrong; the counts
    // of seven in the tests would change too.
    for (const char* cls : {"TACtrl", "TAMoreInfo", "TAFldLabel", "TASysArea", "TALabel", "TABevel", "TAControl"}) {
        auto* c = static_cast<TAControl*>(CreateXComponent(cls, sheet));
        // The counter makes each control distinct, C1 to C7 with 101 to 107 as the third number,
        // so controls that were swapped or lost on reading would change the bytes.
        c->Name = QStringLiteral("C%1").arg(left);
        c->SetCL(left);
        c->SetCT(2);
        c->SetCW(100 + left);
        c->SetCH(-5);
        c->SetAField(f);
        c->CtrlName = "edPost";
        c->SetASheet(sheet);
        ++left;
    }
    TAControl* styled = sheet->Ctrls()[0];
    styled->Color = 0x123456;
    styled->Font.Name = "Arial";
    styled->Font.Size = 12;
    styled->Font.Color = addobj::clBtnFace;
    styled->Font.Style = {"fsBold", "fsItalic"};
    styled->Font.Charset = 204;
    static_cast<TABevel*>(sheet->Ctrls()[5])->Shape = "bsFrame";
    return m;
}

// Each part writes a component, reads it back and looks at both the bytes and the values.
// Comparing bytes alone would miss a property that the writer never writes; checking values alone
// would miss one that nobody thought to list.
TEST_F(CardTest, RoundTripsOfEveryClass)
{
    // Non-default values: the stream read back writes the same bytes again,
    // and the values are there.
    auto m = fullCard();
    const QByteArray bytes = WriteXComponent(*m);
    auto back = readManager(bytes);
    // The second write needs this flag as well: without it pSysTableId is left out and the bytes
    // could not match.
    back->StoreSysTableId = true;
    EXPECT_EQ(WriteXComponent(*back), bytes);
    EXPECT_EQ(back->Text, m->Text);
    EXPECT_EQ(back->pSysTableId, 5);
    EXPECT_EQ(back->Acc, 'G');
    EXPECT_EQ(back->Fields()[1]->Text.size(), 300);
    auto* table = dynamic_cast<TATableField*>(back->Fields()[1]);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->SubFields()[0]->Mask(), nullptr);
    ASSERT_EQ(back->SheetCount(), 2);
    EXPECT_TRUE(back->Sheets()[0]->CommonArea);
    EXPECT_EQ(back->Sheets()[1]->Index(), 1);
    ASSERT_EQ(back->CtrlCount(), 7);
    // All seven controls were bound to the first field, so reading must rebuild that field's list
    // as well as the sheet's.
    EXPECT_EQ(back->Fields()[0]->Controls().size(), 7);
    const TAControl* styled = back->Sheets()[0]->Ctrls()[0];
    EXPECT_EQ(styled->Color, 0x123456);
    EXPECT_EQ(styled->Font.Name, "Arial");
    EXPECT_EQ(styled->Font.Size, 12);
    EXPECT_EQ(styled->Font.Color, addobj::clBtnFace);
    EXPECT_EQ(styled->Font.Style, (QStringList{"fsBold", "fsItalic"}));
    EXPECT_EQ(styled->Font.Charset, 204);
    EXPECT_EQ(styled->CH(), -5);
    EXPECT_EQ(static_cast<const TABevel*>(back->Sheets()[0]->Ctrls()[5])->Shape, "bsFrame");

    // Defaults are left out of the stream and come back as defaults.
    TAddManObj plain(nullptr);
    plain.Name = "P";
    plain.pSysTableId = 9; // not stored without the flag
    // The manager, not the sheet, is given as this control's owner. SetASheet is what places it on
    // the sheet, and the read below finds it there.
    auto* c = new TACtrl(&plain);
    auto* s = new TASheet(&plain);
    plain.AttachSheet(s);
    c->SetASheet(s);
    const QByteArray plainBytes = WriteXComponent(plain);
    // Property names stand in the stream as plain text, so a search of the raw bytes shows whether
    // one was written. "Font." with its dot covers the font's properties together.
    for (const char* absent : {"Color", "Font.", "pSysTableId", "ScaleM", "Acc", "CommonArea", "DicLen"})
        EXPECT_FALSE(plainBytes.contains(absent)) << absent;
    auto plainBack = readManager(plainBytes);
    // The 9 set above never reached the stream, so the copy has the default 0.
    EXPECT_EQ(plainBack->pSysTableId, 0);
    EXPECT_EQ(plainBack->ScaleM, 1);
    EXPECT_EQ(plainBack->Sheets()[0]->Ctrls()[0]->Color, addobj::clWindow);
    EXPECT_TRUE(plainBack->Sheets()[0]->Ctrls()[0]->Font.isDefault());

    // The package with its three lists; an empty list is not written.
    TAStruct pack(nullptr);
    pack.Name = "Pack";
    pack.AccCharStr = "CG";
    pack.DeleteOthers = true;
    auto* dict = new TADict(&pack);
    dict->Values = {"один", "два"};
    dict->DictId = 77;
    pack.Dicts << dict;
    auto* scheme = new TAScheme(&pack);
    scheme->SysTableId = 3;
    scheme->FldCnt = 4;
    scheme->CalcFldCnt = 1;
    scheme->FrozenFldCnt = 2;
    scheme->FldsInfo = "A;B";
    scheme->CalcFldsInfo = "C";
    pack.Schemes << scheme;
    const QByteArray packBytes = WriteXComponent(pack);
    EXPECT_FALSE(packBytes.contains("aoms"));
    std::unique_ptr<TAObj> packBack = ReadAObj(packBytes);
    auto* p = dynamic_cast<TAStruct*>(packBack.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WriteXComponent(*p), packBytes);
    ASSERT_EQ(p->Dicts.size(), 1);
    // The list holds general objects, so the casts rely on the reader having made the class named
    // in the stream. The bytes matching above is what supports that.
    EXPECT_EQ(static_cast<TADict*>(p->Dicts[0])->Values, dict->Values);
    EXPECT_EQ(static_cast<TAScheme*>(p->Schemes[0])->FldsInfo, "A;B");
    EXPECT_TRUE(p->Aoms.isEmpty());
}

TEST_F(CardTest, CloneCopiesSheetsWhateverTheFlag)
{
    auto m = fullCard();
    // With the flag set, a plain read would drop the sheets. The clone must still have both, and
    // must leave the flag as it found it.
    SetAddObjSkipSheets(true);
    std::unique_ptr<TAObj> copy(CloneAObj(m.get(), nullptr));
    EXPECT_TRUE(AddObjSkipSheets()); // the flag is back
    auto* c = dynamic_cast<TAddManObj*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SheetCount(), 2);
    EXPECT_EQ(c->FieldCount(), 2);
    // The cloned control must point to the clone's own field. A pointer to the original's field
    // would dangle once the original card is freed.
    EXPECT_EQ(c->Sheets()[0]->Ctrls()[0]->AField(), c->Fields()[0]);

    // With an owner, the owner frees it.
    TAObj owner(nullptr);
    // The result is a raw pointer and is not deleted here, because owner frees it at the end of
    // the test. The clone above was made with no owner, so there a unique_ptr holds it.
    TAObj* owned = CloneAObj(m->Fields()[0], &owner);
    EXPECT_EQ(owned->Owner(), &owner);
    EXPECT_EQ(static_cast<TAField*>(owned)->FldName, "POST");
}

TEST_F(CardTest, OwnershipAndDetaching)
{
    auto m = fullCard();
    // Both pointers are taken before anything is deleted, since each removal shifts the indexes of
    // what remains.
    TASheet* sheet = m->Sheets()[0];
    TAField* post = m->Fields()[0];
    // A field frees the controls bound to it; the sheet loses them.
    delete post;
    EXPECT_EQ(m->FieldCount(), 1);
    EXPECT_EQ(m->Fields()[0]->Index(), 0);
    // fullCard binds every control on this sheet to POST, so deleting that one field takes the
    // sheet from seven controls to none.
    EXPECT_EQ(sheet->Ctrls().size(), 0);
    // A sheet leaves its manager; the next one moves down.
    delete sheet;
    ASSERT_EQ(m->SheetCount(), 1);
    EXPECT_EQ(m->Sheets()[0]->Index(), 0);

    // Moving a control raises the new sheet's access character.
    TAddManObj other(nullptr);
    auto* s1 = new TASheet(&other);
    auto* s2 = new TASheet(&other);
    other.AttachSheet(s1);
    other.AttachSheet(s2);
    // Access characters compare by their order, and 'C' is below 'K', so taking in the control
    // must lift the sheet to 'K'. The first test shows the other side, where a 'K' control leaves
    // an 'S' sheet alone.
    s2->Acc = 'C';
    auto* c = new TALabel(s1);
    c->Acc = 'K';
    c->SetASheet(s1);
    c->SetASheet(s2);
    // A control sits on one sheet at a time: setting the new sheet also takes it out of the old
    // one's list.
    EXPECT_TRUE(s1->Ctrls().isEmpty());
    EXPECT_EQ(s2->Ctrls().size(), 1);
    EXPECT_EQ(s2->Acc, 'K');
    // Setting the left edge keeps the width; the width moves the right edge.
    c->SetCW(50);
    c->SetCL(30);
    EXPECT_EQ(c->CW(), 50);
}

TEST_F(CardTest, FieldNamingAndLookup)
{
    TAddManObj m(nullptr);
    // AttachField keeps the name a field already has, while AddField gives one from the counter.
    // With LastFldID at 3 the next name is AF4, and the counter moves to 4.
    m.LastFldID = 3;
    auto* taken = new TAField(&m);
    taken->Name = "AF3";
    m.AttachField(taken);
    auto* added = new TAField(&m);
    m.AddField(added);
    EXPECT_EQ(added->Name, "AF4");
    EXPECT_EQ(m.LastFldID, 4);
    EXPECT_EQ(m.FieldByName("af4"), added);

    // The code column of the system table: a field made once and kept.
    added->FldName = "Fio";
    EXPECT_EQ(m.FindField("FIO"), added);
    EXPECT_EQ(m.FindField("PERSONCODE"), nullptr); // no system table yet
    SysTables.Tables[5].FieldCode = "PersonCode";
    m.pSysTableId = 5;
    TAField* code = m.FindField("PERSONCODE");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->Text, "Code");
    EXPECT_EQ(code->FldType, 0);
    EXPECT_EQ(m.FindField("personcode"), code);
    // The code field is found by name but is not one of the manager's own, so the count is still
    // the two fields added above.
    EXPECT_EQ(m.FieldCount(), 2);
    DoneAddFields();

    // Sub-fields: "SUBJ_01" finds SUBJ when there is no SUBJ_01.
    TATableField t(nullptr);
    for (const char* name : {"SUBJ", "MARK_02X"}) {
        auto* f = new TAField(&t);
        f->FldName = name;
        t.AddField(f);
    }
    // The retry drops the last three characters: "SUBJ_01" has seven, and without "_01" it leaves
    // "SUBJ". An exact match comes first, as "MARK_02X" shows. "OTHER_01" is retried as "OTHER",
    // which no sub-field bears.
    EXPECT_EQ(t.FindField("SUBJ_01"), t.SubFields()[0]);
    EXPECT_EQ(t.FindField("SUBJ"), t.SubFields()[0]);
    EXPECT_EQ(t.FindField("SUB_01"), nullptr); // six characters: no retry
    EXPECT_EQ(t.FindField("MARK_02X"), t.SubFields()[1]);
    EXPECT_EQ(t.FindField("OTHER_01"), nullptr);
}

// Access is a number: 0 lets the user change the field, 1 only view it, 2 not even that. The
// position of a line in the list is the access it grants, so a field named in the first line gets
// 0, in the second 1, in the third 2.
TEST_F(CardTest, UserAccess)
{
    TAddManObj m(nullptr);
    const int defaults[] = {0, 1, 2, 0};
    const char* names[] = {"Fio", "Birthday", "Notes", "Phone"};
    for (int i = 0; i < 4; ++i) {
        TAField* f = TAField::CreateField(&m, 0, 1, names[i], {});
        f->DefAccess = defaults[i];
    }
    const QStringList lines = {";BIRTHDAY;NOTES;", ";FIO;", ";BIRTHDAY;"};
    struct Case
    {
        int user;
        QStringList lines;
        std::array<int, 4> access;
    };
    const Case cases[] = {
        {0, lines, {0, 0, 0, 0}},         // the engineer changes everything
        {-1, {}, {1, 1, 2, 1}},           // change becomes view
        {7, lines, {1, 0, 0, 0}},         // the first line that names a field decides
        {7, {}, {0, 1, 2, 0}},            // no lines: the defaults
        {7, {";;", ";;", ";PHONE;"}, {0, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        m.ApplyUserAccess(c.user, c.lines);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.Fields()[i]->CurrAccess, c.access[i]) << "user " << c.user << " field " << names[i];
    }
    // These checks read what the last case left behind, {0, 1, 2, 2}, so a case added after it may
    // change them.
    EXPECT_TRUE(m.Fields()[1]->CanView());
    EXPECT_FALSE(m.Fields()[1]->CanChange());
    EXPECT_FALSE(m.Fields()[3]->CanView());
}

TEST_F(CardTest, LengthOfService)
{
    // The value is a count of months, split by twelve: 254 is 21 years and 2 months. The word for
    // years follows Russian number rules, so 1 to 4 and 21 take one form, while 5, 11 and 14 take
    // the other. A part that is zero is left out, and zero in all has a word of its own.
    const std::pair<int, const char*> display[] = {
        {0, "нет"}, {5, " 5 м."}, {12, "1 г."}, {25, "2 г. 1 м."}, {132, "11 л."}, {254, "21 г. 2 м."},
        {60, "5 л."}, {48, "4 г."}, {168, "14 л."},
    };
    for (const auto& [months, text] : display)
        EXPECT_EQ(TStageMaskObj::FormatStage(months, true), QString::fromUtf8(text)) << months;
    // With false the text has a fixed width, two digits for each part, so that it fits the edit
    // mask checked below. ParseStage turns this form back into months and counts a blank part as
    // zero.
    EXPECT_EQ(TStageMaskObj::FormatStage(254, false), "21 л. 02 м.");
    EXPECT_EQ(TStageMaskObj::FormatStage(63, false), "05 л. 03 м.");
    EXPECT_EQ(TStageMaskObj::ParseStage("21 л. 02 м."), 254);
    EXPECT_EQ(TStageMaskObj::ParseStage("   л.  3 м."), 3);

    TStageMaskObj mask(nullptr);
    QString text;
    mask.GetEditMask(text);
    EXPECT_EQ(text, "99 л. 99 м.");
    mask.GetMaskName(text);
    EXPECT_EQ(text, "Stage");
    // The flag separates showing from editing: a null shows as nothing, but the editor still needs
    // the full pattern filled with zeros.
    mask.VarToText(QVariant(), true, text);
    EXPECT_EQ(text, "");
    mask.VarToText(QVariant(), false, text);
    EXPECT_EQ(text, "00 л. 00 м.");
    mask.VarToText(25, true, text);
    EXPECT_EQ(text, "2 г. 1 м.");
    QVariant value;
    mask.TextToVar("01 л. 01 м.", value);
    EXPECT_EQ(value.toInt(), 13);

    // The smallest field the mask can work on: it keeps the months in v and lets the test switch
    // the record off.
    struct Field : TMaskField
    {
        bool record = true;
        int v = 0;
        bool HasRecord() const override { return record; }
        int AsInteger() const override { return v; }
        void SetAsInteger(int x) override { v = x; }
    } field;
    mask.SetFieldText(field, "02 л. 06 м.");
    // 2 years and 6 months are 2 * 12 + 6 = 30.
    EXPECT_EQ(field.v, 30);
    mask.GetDisplayText(field, text, true);
    EXPECT_EQ(text, "2 г. 6 м.");
    // Without a record the display text is empty, yet the edit text is still built from the stored
    // 30.
    field.record = false;
    mask.GetDisplayText(field, text, true);
    EXPECT_EQ(text, "");
    mask.GetDisplayText(field, text, false);
    EXPECT_EQ(text, "02 л. 06 м.");
}

TEST_F(CardTest, DamagedStreamsFailTheRead)
{
    const QByteArray good = cardstreams::ManagerWithSheet();
    // The whole stream must read without error first, or the failures below would prove nothing
    // about the cuts.
    ASSERT_NO_THROW(ReadAObj(good));
    // Cut at every length.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_THROW(ReadAObj(good.left(n)), ECardReadError) << "cut at " << n;

    // A manager's header, then what the case puts into it.
    const auto manager = [](const Bytes& inside) {
        // A component closes with two end marks, one for its properties and one for its children.
        // The cases add them for the manager, and a component nested in a list brings two more of
        // its own.
        return Bytes().signature().component("TAddManObj", "M").bytes() + inside.bytes();
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // The offset in the unknown tag case can be counted: 4 bytes of signature, 11 for the class
    // name with its length byte, 2 for "M" and 6 for "Extra" make 23, where the bad tag stands.
    // Renaming any of these moves the number.
    const Case cases[] = {
        {"no signature", QByteArray("TPF1") + good.mid(4), "смещение 0"},
        {"a count larger than the bytes left", manager(Bytes().prop("Fields").int32(1000000).end().end()),
         "неверные данные"},
        {"a negative count", manager(Bytes().prop("Fields").int8(-1).end().end()), "неверные данные"},
        {"an unknown class",
         manager(Bytes().prop("Fields").int8(1).component("TAMystery", "X").end().end().end().end()),
         "класс \"TAMystery\" не найден"},
        {"an unknown tag", manager(Bytes().prop("Extra").raw({0x30, 1, 2}).end().end()), "смещение 23"},
        {"a long string longer than the bytes left",
         manager(Bytes().prop("Text").raw({12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}).end().end()), "неверные данные"},
        {"a wide string longer than the bytes left",
         manager(Bytes().prop("Other").raw({18, 0x00, 0x00, 0x00, 0x80}).end().end()), "неверные данные"},
        {"a string where a number belongs", manager(Bytes().prop("LastFldID").str("1").end().end()),
         "неверные данные"},
        {"a sheet in the field list",
         manager(Bytes().prop("Fields").int8(1).component("TASheet", "S").end().end().end().end()), "неверные данные"},
        {"lists nested beyond reason",
         [] {
             // A hundred list openings, each inside the one before and none closed. The reader
             // must refuse them with its own error rather than go on descending.
             Bytes b;
             b.signature().component("TAddManObj", "M").prop("Deep");
             for (int i = 0; i < 100; ++i)
                 b.raw({1});
             return b.bytes();
         }(),
         "неверные данные"},
    };
    for (const Case& c : cases) {
        try {
            ReadAObj(c.bytes);
            // Reached only when the read succeeds. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ECardReadError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith("Ошибка чтения карточки")) << c.what;
        }
    }
}

} // namespace
