// The decisions behind parameter editing, pasting and the value menu, as
// tables over records.

#include "halvex/browser/valueediting/ParamClipboard.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"

#include <QDate>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace velmor;

namespace {

using Keys = std::initializer_list<std::pair<const char*, QVariant>>;

// Adds the keys to whatever the record already holds. A key left out of the list stays absent,
// which the tables use to check how a missing field is read.
void fill(TAssociativeArray& r, Keys keys)
{
    for (const auto& [k, v] : keys)
        r.SetValue(QString::fromLatin1(k), v);
}

// The record dies when this returns while the decision lives on in the tables, so a decision must
// not point back into the record it was made from.
TParamEditDecision decide(Keys keys, bool force = false)
{
    TAssociativeArray r;
    fill(r, keys);
    return DecideParamEdit(&r, force);
}

// The process's formats are Russian while a test runs.
struct RussianLocale
{
    // Initialised before the constructor's body runs, so it takes the default locale still in
    // force then. The destructor puts it back, also when an ASSERT leaves the test early.
    QLocale saved;
    RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianLocale() { QLocale::setDefault(saved); }
};

} // namespace

// The decisions are made while the table is being built; the loop only compares them, and names
// the failing row by its text.
TEST(ParamEditDecision, FollowsEditTypeKindAndTag)
{
    using A = TParamEditAction;
    using E = TParamEditorKind;
    struct Case
    {
        const char* what;
        TParamEditDecision d;
        A action;
        E editor;
    };
    // EDIT_TYPE 1 edits, 0 at most shows a file or a picture, and other values do nothing: -1
    // leaves even a file closed, which 0 would open. Numbers stored as text count like numbers. A
    // known TAG wins over the kind, so kind 6 gives List but with OU_PODVID gives OUSubtype, while
    // an unknown TAG falls back to the kind.
    const Case cases[] = {
        {"no record", DecideParamEdit(nullptr, false), A::Nothing, E::None},
        {"read-only file", decide({{"EDIT_TYPE", 0}, {"PARAM_TYPE", 11}}), A::OpenFile, E::None},
        {"read-only picture", decide({{"EDIT_TYPE", 0}, {"PARAM_TYPE", 12}}), A::ShowPicture, E::None},
        {"read-only text", decide({{"EDIT_TYPE", 0}, {"PARAM_TYPE", 8}}), A::Nothing, E::None},
        {"edit type 2", decide({{"EDIT_TYPE", 2}, {"PARAM_TYPE", 8}}), A::Nothing, E::None},
        {"edit type -1", decide({{"EDIT_TYPE", -1}, {"PARAM_TYPE", 11}}), A::Nothing, E::None},
        {"no edit type", decide({{"PARAM_TYPE", 8}}), A::Nothing, E::None},
        {"integer", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 1}}), A::Edit, E::Int},
        {"float as text", decide({{"EDIT_TYPE", "1"}, {"PARAM_TYPE", "2"}}), A::Edit, E::Int},
        {"date", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 4}}), A::Edit, E::DateTime},
        {"time", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 5}}), A::Edit, E::DateTime},
        {"list", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 6}}), A::Edit, E::List},
        {"masked text", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 9}}), A::Edit, E::List},
        {"link", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 13}}), A::Edit, E::List},
        {"address", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 18}}), A::Edit, E::Address},
        {"subtype tag", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 6}, {"TAG", "OU_PODVID"}}), A::Edit, E::OUSubtype},
        {"short name tag", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 8}, {"TAG", "OU_SHORTNAME"}}), A::Edit, E::OUList},
        {"other tag", decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 8}, {"TAG", "X"}}), A::Edit, E::List},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.Action, c.action) << c.what;
        EXPECT_EQ(c.d.Editor, c.editor) << c.what;
    }
    // Kinds without an editor still run the client function, then open nothing.
    for (int kind : {10, 14, 15, 16, 17, 19}) {
        // The action must stay Edit here. Were it Nothing, the dispatcher would have no reason to
        // run the client function, and these kinds could not be edited by it.
        const auto d = decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", kind}});
        EXPECT_EQ(d.Action, A::Edit) << kind;
        EXPECT_EQ(d.Editor, E::None) << kind;
    }
}

TEST(ParamEditDecision, FilesPicturesAddressesAndTheSubtypeKind)
{
    // An editable file carries two answers at once: the editor to use and the flag to try opening
    // the file first. Force clears the flag and leaves the editor as it is.
    auto file = decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 11}});
    EXPECT_EQ(file.Editor, TParamEditorKind::File);
    EXPECT_TRUE(file.OpenFileFirst);
    file = decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 11}}, true);
    EXPECT_EQ(file.Editor, TParamEditorKind::File);
    EXPECT_FALSE(file.OpenFileFirst);
    // Pictures share the File editor but have a flag of their own, because the viewer comes first
    // and not the shell.
    auto picture = decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 12}});
    EXPECT_EQ(picture.Editor, TParamEditorKind::File);
    EXPECT_TRUE(picture.PictureFirst);
    EXPECT_FALSE(decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 12}}, true).PictureFirst);
    // Force on a read-only file still only opens it.
    EXPECT_EQ(decide({{"EDIT_TYPE", 0}, {"PARAM_TYPE", 11}}, true).Action, TParamEditAction::OpenFile);

    // A missing FILTER reads the same as false; only a true one puts the address editor into
    // filter mode.
    EXPECT_FALSE(decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 18}}).FilterMode);
    EXPECT_FALSE(decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 18}, {"FILTER", false}}).FilterMode);
    EXPECT_TRUE(decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 18}, {"FILTER", true}}).FilterMode);
    // KindCost asks the dispatcher to hand over the COST of parameter 10, a lookup that throws
    // when the list lacks that parameter. The decision itself needs only the record.
    EXPECT_TRUE(decide({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 6}, {"TAG", "OU_PODVID"}}).KindCost);

    TAssociativeArray rc;
    // No result map at all and a map without RC are different things: the first lets the editor
    // open, the second counts as a refusal.
    EXPECT_TRUE(ClientFunctionAllowsEditor(nullptr));
    EXPECT_FALSE(ClientFunctionAllowsEditor(&rc)); // no RC counts as 2
    rc.SetValue(QStringLiteral("RC"), 5);
    EXPECT_TRUE(ClientFunctionAllowsEditor(&rc));
    rc.SetValue(QStringLiteral("RC"), 2);
    EXPECT_FALSE(ClientFunctionAllowsEditor(&rc));
}

TEST(ClipboardSplit, ThirteenFieldsTheLastTakingTheRest)
{
    EXPECT_TRUE(SplitClipboardValue(QStringLiteral("plain text")).isEmpty());
    // A trailing "|" still opens a field, so "8|" gives two fields with the second empty. Only a
    // text with no "|" gives an empty list.
    EXPECT_EQ(SplitClipboardValue(QStringLiteral("8|")), (QStringList{"8", ""}));
    EXPECT_EQ(SplitClipboardValue(QStringLiteral("6|30|7|Мужской")), (QStringList{"6", "30", "7", "Мужской"}));
    // Twelve separators are used up by the fields 18 to F, so the thirteenth field takes
    // "123|extra|more" whole. That is why joining the fields gives back the very same text.
    const QString thirteen = QStringLiteral("18|||ул. Мира|R|D|T|S|St|H|C|F|123|extra|more");
    const QStringList fields = SplitClipboardValue(thirteen);
    ASSERT_EQ(fields.size(), 13);
    EXPECT_EQ(fields[3], "ул. Мира");
    EXPECT_EQ(fields[12], "123|extra|more");
    EXPECT_EQ(JoinClipboardValue(fields), thirteen);
}

// Runs each clipboard text through reading and conversion for both variants. The Russian locale
// must be set before the calls, because the conversion takes the default QLocale as its argument
// when none is given.
TEST(PasteConversion, BothVariantsOnTheEdgeCases)
{
    RussianLocale ru;
    using V = TPasteVariant;
    struct Case
    {
        // The clipboard text is followed by the target's kind and list. A row passes for a variant
        // when both the value and its QVariant type agree with the expectation.
        const char* clip;
        int target;
        std::optional<qint64> targetList;
        std::optional<QVariant> paramGrid, objectGrid; // nothing: refused
    };
    const auto none = std::optional<QVariant>();
    const auto text = [](const char* t) { return std::optional<QVariant>(QString::fromUtf8(t)); };
    // The helpers fix the type as well as the value: a float target must receive a double and an
    // integer target a qint64, so number(7) and integer(7) are different expectations.
    const auto number = [](double d) { return std::optional<QVariant>(d); };
    const auto integer = [](qint64 i) { return std::optional<QVariant>(QVariant(i)); };
    // The kind named in the text decides how it is read. "2|||12,5" is a float and goes into an
    // integer as 12, while plain "12,5" is read as an integer at once and refused. In "8|||a|b"
    // the parameter grid splits on and finds VAL "a" in the fourth field; the object grids stop at
    // four fields, so VAL is "a|b". An address target needs thirteen fields and source kind 18:
    // twelve fields, or thirteen starting with 8, are refused.
    const Case cases[] = {
        // A list value: only into the same list (it then carries LISTVAL_ID).
        {"6|30|7|Мужской", 6, 30, text("Мужской"), text("Мужской")},
        {"6|30|7|Мужской", 6, 25, none, none},
        {"6|30|7|Мужской", 8, 25, text("Мужской"), text("Мужской")},
        {"6|30|7|Мужской", 7, 38, text("Мужской"), text("Мужской")},
        // Floats into integers round down, with either decimal mark.
        {"2|||12,5", 1, {}, integer(12), integer(12)},
        {"2|||12.5", 1, {}, integer(12), integer(12)},
        {"2|||-12,5", 1, {}, integer(-13), integer(-13)},
        {"2|||1 234,5", 1, {}, none, none},
        {"2|||abc", 1, {}, none, none},
        {"2|||1e300", 1, {}, none, none},
        {"1|||7", 2, {}, number(7), number(7)},
        // Into its own kind a number is read too: no text in a number cell.
        {"1|||7", 1, {}, integer(7), integer(7)},
        {"1|||abc", 1, {}, none, none},
        {"1|||7,5", 1, {}, none, none},
        {"2|||12,5", 2, {}, number(12.5), number(12.5)},
        {"2|||abc", 2, {}, none, none},
        {"1|||7", 8, {}, text("7"), text("7")},
        // Plain text is a text value for kinds 7 and 8, and is read as typed
        // into a number, a date or a time; the object grids take it only
        // without a "|".
        {"12,5", 1, {}, none, none},
        {"12", 1, {}, integer(12), integer(12)},
        {"12,5", 8, {}, text("12,5"), text("12,5")},
        {"12,5", 7, {}, text("12,5"), text("12,5")},
        {"12,5", 2, {}, number(12.5), number(12.5)},
        {"01.09.2025", 4, {}, std::optional<QVariant>(QDate(2025, 9, 1)), std::optional<QVariant>(QDate(2025, 9, 1))},
        {"29.02.2025", 4, {}, none, none},
        {"Мужской", 6, 30, none, none},
        {"x|y|z|w", 8, {}, text("x|y|z|w"), none},
        // The object grids need four fields; the value keeps its "|".
        {"8|||a|b", 8, {}, text("a"), text("a|b")},
        {"8||", 8, {}, text(""), none},
        // Dates and times in the locale's formats.
        {"3|||05.01.2024 10:20:30", 4, {}, std::optional<QVariant>(QDate(2024, 1, 5)), std::optional<QVariant>(QDate(2024, 1, 5))},
        {"3|||05.01.2024 10:20", 5, {}, std::optional<QVariant>(QTime(10, 20)), std::optional<QVariant>(QTime(10, 20))},
        {"3|||10:20:30", 5, {}, std::optional<QVariant>(QTime(10, 20, 30)), std::optional<QVariant>(QTime(10, 20, 30))},
        {"4|||05.01.2024", 3, {}, std::optional<QVariant>(QDateTime(QDate(2024, 1, 5), QTime(0, 0))),
         std::optional<QVariant>(QDateTime(QDate(2024, 1, 5), QTime(0, 0)))},
        // A date is read as a date box reads it: the interchange form too,
        // no impossible date and none before 1900.
        {"4|||2024-01-05", 3, {}, std::optional<QVariant>(QDateTime(QDate(2024, 1, 5), QTime(0, 0))),
         std::optional<QVariant>(QDateTime(QDate(2024, 1, 5), QTime(0, 0)))},
        {"4|||31.02.2024", 3, {}, none, none},
        {"3|||01.09.0025 10:20", 4, {}, none, none},
        {"3|||когда-то", 8, {}, text("когда-то"), text("когда-то")},
        // Into its own kind a date or a time is read too, never copied as it
        // stands; a date-and-time keeps its time or is refused, never cut.
        {"4|||31.02.2027", 4, {}, none, none},
        {"4|||1.9.2025", 4, {}, std::optional<QVariant>(QDate(2025, 9, 1)), std::optional<QVariant>(QDate(2025, 9, 1))},
        {"3|||05.01.2024 10:20:30", 3, {}, std::optional<QVariant>(QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30))),
         std::optional<QVariant>(QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30)))},
        {"3|||05.01.2024 25:20", 3, {}, none, none},
        {"3|||30.02.2024 10:20", 3, {}, none, none},
        {"5|||09:05", 5, {}, std::optional<QVariant>(QTime(9, 5)), std::optional<QVariant>(QTime(9, 5))},
        {"5|||24:00", 5, {}, none, none},
        // Only the parameter grid takes an address as text.
        {"18|||ул. Мира, 1", 8, {}, text("ул. Мира, 1"), none},
        {"18|||ул. Мира, 1|R|D|T|S|St|H|C|F|123", 8, {}, text("ул. Мира, 1"), none},
        {"18|||ул. Мира, 1|R|D|T|S|St|H|C|F|123", 1, {}, none, none},
        // An address target takes only the thirteen fields of an address.
        {"18|||ул. Мира, 1", 18, {}, none, none},
        {"18|||ул. Мира, 1|R|D|T|S|St|H|C|F", 18, {}, none, none},
        {"18|||ул. Мира, 1|R|D|T|S|St|H|C|F|123", 18, {}, text("ул. Мира, 1"), text("ул. Мира, 1")},
        {"8|||ул. Мира, 1|R|D|T|S|St|H|C|F|123", 18, {}, none, none},
        {"ул. Мира", 18, {}, none, none},
        // Pairs outside the table.
        {"8|||x", 1, {}, none, none},
        {"7|||x", 6, 30, none, none},
        {"5|||10:00", 3, {}, none, none},
    };
    for (const Case& c : cases) {
        const QString clip = QString::fromUtf8(c.clip);
        // Both variants read the same text, each with its own expectation, so a row also records
        // where the two are meant to differ.
        for (const auto& [variant, expected] : {std::pair{V::ParamGrid, c.paramGrid}, std::pair{V::ObjectGrid, c.objectGrid}}) {
            const auto read = ReadClipboardValue(clip, variant);
            // A text may be turned down by the reading or by the conversion. Both end as an empty
            // optional here, so the table does not tell which of the two refused.
            const auto got = read ? ConvertPastedValue(*read, c.target, c.targetList, variant) : std::nullopt;
            // ASSERT rather than EXPECT: the lines below dereference both optionals, which is
            // valid only once they are known to agree on having a value.
            ASSERT_EQ(got.has_value(), expected.has_value())
                << c.clip << " -> " << c.target << (variant == V::ParamGrid ? " param grid" : " object grid");
            if (got) {
                // The type is compared on its own because QVariant's equality converts between
                // numeric types: a double 12 would equal a qint64 12 and pass unnoticed.
                EXPECT_EQ(got->typeId(), expected->typeId()) << c.clip << " -> " << c.target;
                EXPECT_EQ(*got, *expected) << c.clip << " -> " << c.target;
            }
        }
    }
}

TEST(PasteIntoRecord, WritesTheValueTheListAndTheAddressParts)
{
    RussianLocale ru;
    // Default format settings; the values that are not plain text are written into the record as
    // text with them.
    const TFormatSettings fs;
    // An address pasted in both variants hands over its nine parts.
    const QString address = QStringLiteral("18|||ул. Мира, 1|Область|Район|Город||Мира|1||12|123456");
    // A new target for each variant, so the second round cannot pass on values the first one
    // wrote.
    for (TPasteVariant variant : {TPasteVariant::ParamGrid, TPasteVariant::ObjectGrid}) {
        TAssociativeArray target;
        fill(target, {{"PARAM_TYPE", 18}, {"VAL", "старый"}, {"REGION", "старый"}, {"SETTLEMENT", "старый"}});
        ASSERT_TRUE(ApplyPastedValue(target, address, variant, fs));
        EXPECT_EQ(target.GetValue(QStringLiteral("VAL")).toString(), "ул. Мира, 1");
        EXPECT_EQ(target.GetValue(QStringLiteral("REGION")).toString(), "Область");
        // The copied address has no settlement, and the empty part is written as null over the old
        // one. Skipping empty parts would leave the old settlement inside the new address.
        EXPECT_TRUE(VarIsNull(target.GetValue(QStringLiteral("SETTLEMENT"))));
        EXPECT_EQ(target.GetValue(QStringLiteral("POST_INDEX")).toString(), "123456");
        // The four fields the grids copy would empty the parts: refused.
        EXPECT_FALSE(ApplyPastedValue(target, QStringLiteral("18|||Другой"), variant, fs));
        // VAL still holds the address pasted before, so the refusal came before anything was
        // written.
        EXPECT_EQ(target.GetValue(QStringLiteral("VAL")).toString(), "ул. Мира, 1");
    }

    // A list value keeps the copied list value; a float the module's mark.
    TAssociativeArray list;
    // The target's list 30 matches the copied one, so VAL and LISTVAL_ID move together, from 1 to
    // 7. Changing the text alone would leave the id pointing at the other entry.
    fill(list, {{"PARAM_TYPE", 6}, {"LIST_ID", 30}, {"LISTVAL_ID", 1}, {"VAL", "Женский"}});
    ASSERT_TRUE(ApplyPastedValue(list, QStringLiteral("6|30|7|Мужской"), TPasteVariant::ObjectGrid, fs));
    EXPECT_EQ(list.GetValue(QStringLiteral("LISTVAL_ID")).toLongLong(), 7);
    EXPECT_EQ(list.GetValue(QStringLiteral("VAL")).toString(), "Мужской");
    TAssociativeArray number;
    fill(number, {{"PARAM_TYPE", 2}});
    // An integer goes into a float target as the double 12 and is stored as "12", with no decimal
    // mark added.
    ASSERT_TRUE(ApplyPastedValue(number, QStringLiteral("1|||12"), TPasteVariant::ParamGrid, fs));
    EXPECT_EQ(number.GetValue(QStringLiteral("VAL")).toString(), "12");
    TAssociativeArray date;
    fill(date, {{"PARAM_TYPE", 3}});
    // A date pasted into a date-and-time target gets midnight, and the time is written out in full
    // although it is zero.
    ASSERT_TRUE(ApplyPastedValue(date, QStringLiteral("4|||05.01.2024"), TPasteVariant::ParamGrid, fs));
    EXPECT_EQ(date.GetValue(QStringLiteral("VAL")).toString(), "05.01.2024 00:00:00");
    // The acceptance test refuses without a change.
    TAssociativeArray masked;
    fill(masked, {{"PARAM_TYPE", 8}, {"VAL", "старый"}});
    // For kind 8 the conversion itself accepts "abc"; it is the caller's test, given the text,
    // that turns it down. It has to run before the record is touched.
    EXPECT_FALSE(ApplyPastedValue(masked, QStringLiteral("abc"), TPasteVariant::ParamGrid, fs,
                                  [](const QString& t) { return t == "xyz"; }));
    EXPECT_EQ(masked.GetValue(QStringLiteral("VAL")).toString(), "старый");

    // Copying: four fields in the grids, thirteen for an address with the parts.
    TAssociativeArray adr;
    // LITER is not one of the nine address parts, so its value must not show up in either copied
    // form.
    fill(adr, {{"PARAM_TYPE", 18}, {"LIST_ID", VarNull()}, {"VAL", "ул. Мира, 1"}, {"REGION", "Область"},
               {"LITER", "А"}, {"POST_INDEX", "123456"}});
    // The null LIST_ID and the missing LISTVAL_ID become empty fields, which keeps VAL in fourth
    // place where the readers look for it.
    EXPECT_EQ(ParamClipboardText(adr, false), "18|||ул. Мира, 1");
    // Region is the fifth field and the postal index the thirteenth. The seven missing parts
    // between them stay as empty fields, so the text counts as a full address when pasted.
    EXPECT_EQ(ParamClipboardText(adr, true), "18|||ул. Мира, 1|Область||||||||123456");
    adr.SetValue(QStringLiteral("VAL"), QString());
    // Without a VAL nothing is copied, even though the address parts are filled.
    EXPECT_EQ(ParamClipboardText(adr, true), "");
}

TEST(ValueMenu, EnablingByEditTypeKindAndList)
{
    struct Case
    {
        const char* what;
        // An initializer_list does not own its elements. They live as long as the table because
        // the braces initialise this member directly; passing the keys through a constructor of
        // Case would leave it dangling.
        Keys keys;
        // Five menu items follow two of these flags: edit stands for Edit, Reset and Paste, info
        // for Info and Copy.
        bool edit, info, listShown, openDoc;
    };
    // EDIT_TYPE 0 takes away the changing items but leaves Info and Copy, while -1 takes those
    // away too. Kinds 14 and 15 get nothing even when editable. OpenDoc looks at the file's VAL
    // and not at EDIT_TYPE, so a read-only file with a value can be opened and an editable one
    // without a value cannot.
    const Case cases[] = {
        {"editable", {{"EDIT_TYPE", 1}, {"PARAM_TYPE", 8}}, true, true, false, false},
        {"read only", {{"EDIT_TYPE", 0}, {"PARAM_TYPE", 8}}, false, true, false, false},
        {"no actions", {{"EDIT_TYPE", -1}, {"PARAM_TYPE", 8}}, false, false, false, false},
        {"kind 14", {{"EDIT_TYPE", 1}, {"PARAM_TYPE", 14}}, false, false, false, false},
        {"kind 15", {{"EDIT_TYPE", 1}, {"PARAM_TYPE", 15}}, false, false, false, false},
        {"list editing", {{"EDIT_TYPE", 1}, {"PARAM_TYPE", 6}, {"LIST_EDIT_TYPE", 1}}, true, true, true, false},
        {"list kept", {{"EDIT_TYPE", 1}, {"PARAM_TYPE", 6}, {"LIST_EDIT_TYPE", 0}}, true, true, false, false},
        {"file with a value", {{"EDIT_TYPE", 0}, {"PARAM_TYPE", 11}, {"VAL", "дело.doc"}}, false, true, false, true},
        {"file without", {{"EDIT_TYPE", 1}, {"PARAM_TYPE", 11}, {"VAL", ""}}, true, true, false, false},
    };
    for (const Case& c : cases) {
        TAssociativeArray r;
        fill(r, c.keys);
        const TValueMenuState m = ValueMenuState(&r);
        EXPECT_EQ(m.Edit, c.edit) << c.what;
        EXPECT_EQ(m.Reset, c.edit) << c.what;
        EXPECT_EQ(m.Paste, c.edit) << c.what;
        EXPECT_EQ(m.Info, c.info) << c.what;
        EXPECT_EQ(m.Copy, c.info) << c.what;
        EXPECT_EQ(m.EditList, c.listShown) << c.what;
        EXPECT_EQ(m.OpenDoc, c.openDoc) << c.what;
    }
    // Without a record the state is still returned and must be usable, with OpenDoc off.
    const TValueMenuState none = ValueMenuState(nullptr);
    EXPECT_FALSE(none.OpenDoc);
}
