// The pupil admission dialog's rules as tables: the insurance number's
// check digits, what "Откуда прибыл(а):" shows and clears, the district of
// a chosen institution, and the periodic check of the boxes.

#include "halvex/records/movement/PupilAcceptRules.h"

#include <gtest/gtest.h>

#include <array>

using namespace velmor;

namespace {

// Checks the admission rules without a form or a database: plain values, boxes and row lists go
// in, and marks and changed rows come out. The first tests are tables over SnilsPasses,
// ComingFromRule and the district functions. The later ones start from an Admission whose boxes
// all pass, change a little and run CheckPupilAccept, which both judges the boxes and writes them
// into the rows. The last test applies institution and address changes to the rows one after
// another, so each step relies on what the previous one left. Rows are addressed by index
// throughout.
TEST(PupilAcceptRules, InsuranceNumberCheckDigits)
{
    // The nine digits are weighted 9 down to 1. For 112-233-445 that is 9+8+14+12+15+12+12+8+5 =
    // 95, which is the check number itself. For 999-999-999 the sum is 9 × 45 = 405, and 405
    // modulo 101 leaves 1, hence 01. An empty text passes because the number is optional. The last
    // case holds 95 in Arabic-Indic digits, which Unicode counts as digits but the rule refuses.
    const std::pair<const char*, bool> cases[] = {
        {"112-233-445 95", true},
        {"112-233-445 96", false},
        {"", true},
        // Weighted sums of 100 and 101 both need 00.
        {"920-000-100 00", true},
        {"920-000-100 99", false},
        {"920-001-000 00", true},
        {"920-001-000 01", false},
        // Above 101 the remainder counts.
        {"999-999-999 01", true},
        {"000-000-000 00", true},
        // Incomplete or with a non-digit in a counted place.
        {"112-233-445 9", false},
        {"112-233-445", false},
        {"11a-233-445 95", false},
        {"112-233-445 9x", false},
        {"112-233-445 ٩٥", false},
    };
    for (const auto& [text, passes] : cases)
        EXPECT_EQ(SnilsPasses(QString::fromUtf8(text)), passes) << text;
}

TEST(PupilAcceptRules, WhereThePupilCameFrom)
{
    struct Case
    {
        QVariant value;
        // With this false, 813 loses only the short-name popup; what is shown and what is
        // mandatory stay the same.
        bool bin;
        // short name, kind, legal form, short-name popup, kind mandatory
        std::array<bool, 5> rule;
    };
    // Three groups come out of the table: 813, 814 and 3144 show all three boxes, 815 and 816 only
    // the short name, 812 and an empty choice none. 3144 differs from 813 only in that the kind
    // may stay empty.
    const Case cases[] = {
        {813, true, {true, true, true, true, true}},
        {814, true, {true, true, true, true, true}},
        {815, true, {true, false, false, false, false}},
        {816, true, {true, false, false, false, false}},
        {3144, true, {true, true, true, true, false}},
        {813, false, {true, true, true, false, true}},
        {812, true, {false, false, false, false, false}},
        {QVariant(), true, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString() + (c.bin ? "" : " without dbBin"));
        const TComingFromRule r = ComingFromRule(c.value, c.bin);
        // The fields are listed in the order of Case::rule; a different order here would compare
        // the wrong flags.
        EXPECT_EQ((std::array<bool, 5>{r.ShortNameVisible, r.KindVisible, r.LegalFormVisible, r.ShortNamePopup,
                                       r.KindMandatory}),
                  c.rule);
    }
    // Only negative district numbers give a value, and both pairs fit 1025 minus the number: 1025
    // + 1 = 1026 and 1025 + 5 = 1030. Zero and positive numbers give none.
    const std::pair<qint64, std::optional<qint64>> districts[] = {{-1, 1026}, {-5, 1030}, {0, std::nullopt},
                                                                  {3, std::nullopt}};
    for (const auto& [district, value] : districts)
        EXPECT_EQ(InstitutionDistrictValue(district), value) << district;
    EXPECT_EQ(InstitutionDistrictText(), QStringLiteral("Район СПб"));
}

// The rows of the three lists and boxes that pass, on 15.12.2026.
struct Admission
{
    // The check writes into these lists, so a test that needs untouched rows takes a new
    // Admission.
    TAssociativeArrayList pupil, movement, identity;
    // A fixed day keeps the birth date cases independent of the clock.
    const QDate today{2026, 12, 15};
    TPupilAcceptBoxes boxes;

    Admission()
    {
        for (TAssociativeArrayList* rows : {&pupil, &movement, &identity}) {
            // The rules reach rows by index, so each list needs its full length before the first
            // check. PARAM_ID is just the index here, not a real parameter number.
            const int n = rows == &pupil ? 18 : rows == &movement ? 8 : 6;
            for (int i = 0; i < n; ++i)
                rows->Add()->SetValue(QStringLiteral("PARAM_ID"), i);
        }
        boxes.LastName = QStringLiteral("Иванов");
        boxes.Name = QStringLiteral("Пётр");
        // The day before today, the latest birth date that passes.
        boxes.BirthDate = QStringLiteral("14.12.2026");
        boxes.Sex = QStringLiteral("Мужской");
        boxes.Citizenship = QStringLiteral("Россия");
        boxes.Registration = QStringLiteral("Постоянная");
        boxes.ComingFrom = QStringLiteral("Из ОУ Санкт-Петербурга");
        boxes.AcceptedFor = QStringLiteral("Продолжения обучения");
        boxes.AcceptDate = QStringLiteral("01.09.2026");
        boxes.OrderNumber = QStringLiteral("12-у");
        boxes.OrderDate = QStringLiteral("31.08.2026");
    }
    // Runs the check on the current boxes and may change all three lists. Dates are formatted as
    // dd.MM.yyyy, the form the boxes are filled in.
    TPupilAcceptMarks check()
    {
        return CheckPupilAccept(boxes, pupil, movement, identity, today,
                                [](const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); });
    }
    // A missing value and an empty one both come back as an empty text, so a test that must tell
    // them apart has to look at the variant itself.
    static QString val(const TAssociativeArrayList& rows, int i)
    {
        return rows.GetItem(i)->GetValue(QStringLiteral("VAL")).toString();
    }
};

TEST(PupilAcceptCheck, TheBoxesGoIntoTheRows)
{
    Admission a;
    auto& pupil = a.pupil;
    auto& movement = a.movement;
    auto& identity = a.identity;
    auto& boxes = a.boxes;
    const auto check = [&a] { return a.check(); };
    const auto val = Admission::val;
    EXPECT_TRUE(check().Passed);
    EXPECT_EQ(val(pupil, 0), QStringLiteral("Иванов"));
    EXPECT_EQ(val(pupil, 3), QStringLiteral("14.12.2026"));
    EXPECT_EQ(val(movement, 1), QStringLiteral("01.09.2026"));
    EXPECT_EQ(val(movement, 2), QStringLiteral("12-у"));
    EXPECT_EQ(val(movement, 3), QStringLiteral("31.08.2026"));

    // An emptied or half-typed box keeps the row; the patronymic, the place
    // of birth, the insurance number and three document rows always follow.
    pupil.GetItem(2)->SetValue(QStringLiteral("VAL"), QStringLiteral("Иванович"));
    identity.GetItem(1)->SetValue(QStringLiteral("VAL"), QStringLiteral("IV"));
    identity.GetItem(3)->SetValue(QStringLiteral("VAL"), QStringLiteral("01.02.2020"));
    boxes.LastName.clear();
    // The year is only half typed, so the box is marked and row 3 keeps the date stored by the
    // first check.
    boxes.BirthDate = QStringLiteral("14.12.20");
    boxes.PassDate1 = QStringLiteral("1.2.2020");
    const TPupilAcceptMarks m = check();
    EXPECT_FALSE(m.Passed);
    EXPECT_TRUE(m.LastName);
    EXPECT_TRUE(m.BirthDate);
    EXPECT_EQ(val(pupil, 0), QStringLiteral("Иванов"));
    EXPECT_EQ(val(pupil, 3), QStringLiteral("14.12.2026"));
    // The patronymic box was never filled, and this row follows its box even when that is empty,
    // so the value set by hand is gone.
    EXPECT_EQ(val(pupil, 2), QString());
    EXPECT_EQ(val(identity, 1), QString());
    EXPECT_EQ(val(identity, 3), QStringLiteral("01.02.2020"));
}

// The identity document's optional dates and values are stored or refused,
// never dropped: an impossible date fails its box, an emptied one empties
// its row, and values typed with no document type fail the type.
TEST(PupilAcceptCheck, TheDocumentsValuesAreStoredOrRefused)
{
    Admission a;
    a.boxes.PassType = QStringLiteral("Паспорт");
    // 2025 is no leap year, so this day does not exist.
    a.boxes.PassDate1 = QStringLiteral("29.02.2025");
    a.boxes.PassDate2 = QStringLiteral("01.09.2031");
    TPupilAcceptMarks m = a.check();
    EXPECT_FALSE(m.Passed);
    EXPECT_TRUE(m.PassDate1);
    EXPECT_FALSE(m.PassDate2);
    EXPECT_FALSE(m.PassType);
    // A failed check still stores the boxes that are good: the second date reaches its row
    // although the first was refused.
    EXPECT_EQ(Admission::val(a.identity, 4), QStringLiteral("01.09.2031"));

    a.boxes.PassDate1 = QStringLiteral("28.02.2025");
    // Clearing an optional date empties its row and still passes, whereas a cleared mandatory box
    // fails and keeps its row.
    a.boxes.PassDate2.clear();
    m = a.check();
    EXPECT_TRUE(m.Passed);
    EXPECT_EQ(Admission::val(a.identity, 3), QStringLiteral("28.02.2025"));
    EXPECT_EQ(Admission::val(a.identity, 4), QString());

    for (const auto field : {&TPupilAcceptBoxes::PassSeria, &TPupilAcceptBoxes::PassNum,
                             &TPupilAcceptBoxes::PassDate1, &TPupilAcceptBoxes::PassOrg}) {
        // A new Admission for each field, so that a single document value without a type is the
        // only thing wrong.
        Admission without;
        without.boxes.*field = QStringLiteral("12");
        // The text "12" is no date and would fail the date box as well; a real date leaves the
        // missing type as the only reason.
        if (field == &TPupilAcceptBoxes::PassDate1)
            without.boxes.PassDate1 = QStringLiteral("01.02.2020");
        m = without.check();
        EXPECT_TRUE(m.PassType);
        EXPECT_FALSE(m.Passed);
    }
}

TEST(PupilAcceptCheck, MandatoryBoxes)
{
    struct Case
    {
        const char* what;
        // Applied to an Admission that passes, so the expected result depends on this change
        // alone.
        std::function<void(Admission&)> change;
        bool passes;
    };
    // The birth date must lie before today: 15.12.2026 is today and fails, 14.12.2026 passes.
    const Case cases[] = {
        {"born today", [](auto& t) { t.boxes.BirthDate = QStringLiteral("15.12.2026"); }, false},
        {"born yesterday", [](auto& t) { t.boxes.BirthDate = QStringLiteral("14.12.2026"); }, true},
        {"no sex", [](auto& t) { t.boxes.Sex.clear(); }, false},
        {"no registration", [](auto& t) { t.boxes.Registration.clear(); }, false},
        {"no order number", [](auto& t) { t.boxes.OrderNumber.clear(); }, false},
        {"no admission date", [](auto& t) { t.boxes.AcceptDate.clear(); }, false},
        {"no admission group, no admission values",
         [](auto& t) {
             t.boxes.AdmissionVisible = false;
             t.boxes.AcceptedFor.clear();
             t.boxes.AcceptDate.clear();
             t.boxes.OrderNumber.clear();
             // Even an impossible date does not matter here, because a hidden admission group is
             // not checked at all.
             t.boxes.OrderDate = QStringLiteral("31.02.2026");
         },
         true},
        {"kind of a school of the city, shown and empty",
         [](auto& t) {
             // The check takes the origin from LISTVAL_ID of row 8, not from the text in the box.
             // The kind is asked for only when this origin makes it mandatory and KindVisible is
             // set, as the next two cases show.
             t.pupil.GetItem(8)->SetValue(QStringLiteral("LISTVAL_ID"), 813);
             t.boxes.KindVisible = true;
         },
         false},
        {"kind of a school of the region, shown and empty",
         [](auto& t) {
             t.pupil.GetItem(8)->SetValue(QStringLiteral("LISTVAL_ID"), 3144);
             t.boxes.KindVisible = true;
         },
         true},
        {"kind hidden",
         [](auto& t) { t.pupil.GetItem(8)->SetValue(QStringLiteral("LISTVAL_ID"), 813); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admission t;
        c.change(t);
        EXPECT_EQ(t.check().Passed, c.passes);
    }
}

TEST(PupilAcceptRows, TheInstitutionsRowsAndTheAddressBoxes)
{
    Admission a;
    TAssociativeArrayList& p = a.pupil;
    const auto val = Admission::val;
    const auto id = [&p](int i) { return p.GetItem(i)->GetValue(QStringLiteral("LISTVAL_ID")); };

    // The order matters: -5 fills the district row with its text and 1030, and 3 must then clear
    // both. The other way round, a district left over from the previous institution would go
    // unnoticed.
    for (const qint64 district : {-5, 3}) {
        SCOPED_TRACE(district);
        // Short name, kind with its id, legal form with its id, and district go to rows 10, 11, 9
        // and 13.
        ApplyInstitution(p, {QStringLiteral("МБОУ СОШ № 7"), 3145, QStringLiteral("Средняя школа"), 6,
                             QStringLiteral("Муниципальное"), district});
        EXPECT_EQ(val(p, 10), QStringLiteral("МБОУ СОШ № 7"));
        EXPECT_EQ(id(11).toLongLong(), 3145);
        EXPECT_EQ(val(p, 11), QStringLiteral("Средняя школа"));
        EXPECT_EQ(id(9).toLongLong(), 6);
        EXPECT_EQ(val(p, 13), district < 0 ? QStringLiteral("Район СПб") : QString());
        EXPECT_EQ(VarIsNull(id(13)), district >= 0);
    }
    // Fills the district row again, since the loop ended with it cleared and the next steps need
    // something to keep and to clear.
    ApplyInstitution(p, {QStringLiteral("МБОУ СОШ № 7"), 3145, {}, 6, {}, -5});
    EXPECT_EQ(id(13).toLongLong(), 1030);

    // 815: only the short name stays.
    ApplyComingFromRule(p, ComingFromRule(815, true));
    EXPECT_EQ(val(p, 10), QStringLiteral("МБОУ СОШ № 7"));
    // The district goes with the short name: 815 keeps both, and 812 below clears both.
    EXPECT_EQ(id(13).toLongLong(), 1030);
    EXPECT_TRUE(VarIsNull(id(11)));
    EXPECT_TRUE(VarIsNull(id(9)));
    EXPECT_EQ(val(p, 11), QString());
    ApplyComingFromRule(p, ComingFromRule(812, true));
    EXPECT_EQ(val(p, 10), QString());
    EXPECT_TRUE(VarIsNull(id(13)));

    // "Как фактический": the registration row becomes a copy of the actual
    // address with its own PARAM_ID; an erase key then empties its text only.
    TAssociativeArray& fact = *p.GetItem(6);
    TAssociativeArray& reg = *p.GetItem(7);
    // The two ids must differ, or the copy could overwrite the registration's PARAM_ID without the
    // test seeing it.
    fact.SetValue(QStringLiteral("PARAM_ID"), 103);
    reg.SetValue(QStringLiteral("PARAM_ID"), 111);
    fact.SetValue(QStringLiteral("VAL"), QStringLiteral("188300, Ленинградская обл"));
    fact.SetValue(QStringLiteral("REGION"), QStringLiteral("Ленинградская обл"));
    fact.SetValue(QStringLiteral("POST_INDEX"), QStringLiteral("188300"));
    CopyAddressRow(fact, reg);
    EXPECT_EQ(reg.GetValue(QStringLiteral("PARAM_ID")).toInt(), 111);
    EXPECT_EQ(reg.GetValue(QStringLiteral("REGION")).toString(), QStringLiteral("Ленинградская обл"));
    EXPECT_EQ(reg.GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("188300, Ленинградская обл"));
    // Only VAL is emptied; address parts such as REGION stay in the row.
    EraseAddressValue(reg);
    EXPECT_EQ(reg.GetValue(QStringLiteral("VAL")).toString(), QString());
    EXPECT_EQ(reg.GetValue(QStringLiteral("REGION")).toString(), QStringLiteral("Ленинградская обл"));
    // The actual address is unchanged, so the copy shares nothing with its source that erasing
    // could reach.
    EXPECT_EQ(fact.GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("188300, Ленинградская обл"));
}

} // namespace
