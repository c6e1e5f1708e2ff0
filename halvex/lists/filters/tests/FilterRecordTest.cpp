/*
 * Runs the free functions behind a filter condition on fixed inputs and compares the results.
 * Operator texts and mask support are looked up by kind number, values and dates are converted
 * between their stored and shown forms, and a free name is found for a new saved record. The tests
 * share no state and can run in any order, since the fixture is built anew for each one.
 */
#include "halvex/lists/filters/FilterRecord.h"

#include "halvex/lists/tests/ListsTestSupport.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct FilterRecordTest : ::testing::Test
{
    liststest::Resources resources;
};

} // namespace

TEST_F(FilterRecordTest, AnOperatorPositionMeansWhatTheKindsListHoldsThere)
{
    struct Case
    {
        int kind;
        int op;
        QString text;
    };
    // Positions count from 1 and belong to the kind: 3 is ">" for kind 1 but "пусто" for kind 13.
    // Position 0, a position past the end and a kind without operators give an empty text.
    const QList<Case> cases = {
        {1, 3, ">"},         {2, 6, "<="}, {17, 8, "не пусто"}, {13, 3, "пусто"},
        {13, 4, "не пусто"}, {18, 1, "="}, {18, 3, "не пусто"}, {4, 9, "по маске"},
        {10, 9, "по маске"}, {1, 9, ""},   {13, 5, ""},         {1, 0, ""},
        {11, 1, ""},         {12, 1, ""},  {19, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterOperatorText(c.kind, c.op), c.text)
            << "kind " << c.kind << " operator " << c.op;
}

TEST_F(FilterRecordTest, OnlyTheTextAndDateKindsOfferTheMask)
{
    QList<int> withMask;
    for (int kind = 0; kind <= 20; ++kind)
        if (FilterKindHasMask(kind))
            withMask.append(kind);
    EXPECT_EQ(withMask, (QList<int>{4, 7, 8, 9, 10}));
    EXPECT_EQ(FilterOperators(8).size(), 9);
    EXPECT_EQ(FilterOperators(6).size(), 8);
    EXPECT_TRUE(FilterOperators(11).isEmpty());
    EXPECT_TRUE(FilterOperators(15).isEmpty());
}

TEST_F(FilterRecordTest, MaskValuesAreStoredWithTheServersWildcardsAndShownBack)
{
    // The star becomes % and the question mark becomes _, the wildcards of SQL LIKE; decoding
    // turns them back.
    EXPECT_EQ(EncodeFilterValue(8, kMaskOperator, "*a?b*"), "%a_b%");
    EXPECT_EQ(DecodeFilterValue(8, kMaskOperator, "", "%a_b%"), "*a?b*");
    // Another operation keeps the text as typed.
    EXPECT_EQ(EncodeFilterValue(8, 1, "*a?b*"), "*a?b*");
    EXPECT_EQ(DecodeFilterValue(8, 1, "", "%a_b%"), "%a_b%");

    // A date by mask: the day order changes as well.
    EXPECT_EQ(EncodeFilterValue(kDateKind, kMaskOperator, "??.05.2010"), "2010-05-__");
    EXPECT_EQ(DecodeFilterValue(kDateKind, kMaskOperator, "DATE", "2010-05-__"), "??.05.2010");
    // The type name may come padded with blanks to ten characters and must still count as a date.
    EXPECT_EQ(DecodeFilterValue(kDateKind, kMaskOperator, "DATE      ", "2010-05-__"),
              "??.05.2010");
}

TEST_F(FilterRecordTest, ConvertFilterDateReordersOnlyTenCharacterTexts)
{
    EXPECT_EQ(ConvertFilterDate("31.12.2009", TFilterDateDirection::ToStored), "2009-12-31");
    EXPECT_EQ(ConvertFilterDate("2009-12-31", TFilterDateDirection::ToShown), "31.12.2009");
    // Texts of nine and eleven characters in either notation must come back unchanged from both
    // directions.
    for (const QString text : {"1.12.2009", "031.12.2009", "2009-12-1", "2009-12-031"}) {
        EXPECT_EQ(ConvertFilterDate(text, TFilterDateDirection::ToStored), text);
        EXPECT_EQ(ConvertFilterDate(text, TFilterDateDirection::ToShown), text);
    }
}

TEST_F(FilterRecordTest, AListValueIsStoredByItsIdExceptForKind17)
{
    struct Case
    {
        int kind;
        QVariant listvalId;
        QVariant stored;
    };
    const QList<Case> cases = {
        {6, VarNull(), "Мужской"},
        {6, 0, "Мужской"},
        {6, 57, qlonglong(57)},
        {kIntOrTextKind, 57, "Мужской"},
    };
    for (const Case& c : cases) {
        TAssociativeArray condition;
        condition.SetValue("PARAM_TYPE", c.kind);
        condition.SetValue("LISTVAL_ID", c.listvalId);
        condition.SetValue("VAL", "Мужской");
        const QVariant stored = FilterStoredValue(condition);
        // The type is compared as well, so the id 57 has to come back as a qlonglong, not as an
        // int or a text.
        EXPECT_TRUE(VarEquals(stored, c.stored) && stored.typeId() == c.stored.typeId())
            << "kind " << c.kind << " LISTVAL_ID " << VarKeyText(c.listvalId).toStdString() << ": "
            << VarKeyText(stored).toStdString();
    }
}

TEST_F(FilterRecordTest, ANewSavedNameStartsAtTheNumberOfEntriesAndSkipsTakenOnes)
{
    const QString pattern = GetResourceText("RES#NEWFILTER");
    EXPECT_EQ(NewSavedRecordName(pattern, {}), "Новый экранный список 0");
    // Three entries, so counting starts at 3; 3 and 4 are taken, which leaves 5. With the two
    // entries below it starts at 2, which is free although 4 is taken.
    EXPECT_EQ(NewSavedRecordName(
                  pattern, {"Отличники", "Новый экранный список 3", "Новый экранный список 4"}),
              "Новый экранный список 5");
    EXPECT_EQ(NewSavedRecordName(pattern, {"Отличники", "Новый экранный список 4"}),
              "Новый экранный список 2");
    // A pattern without a place for the number comes back as it is, even when that name is taken.
    EXPECT_EQ(NewSavedRecordName("Без номера", {"Без номера"}), "Без номера");
    EXPECT_TRUE(IsUnchosenName("<...>"));
    EXPECT_TRUE(IsUnchosenName(VarNull()));
    EXPECT_FALSE(IsUnchosenName("Отличники"));
}
