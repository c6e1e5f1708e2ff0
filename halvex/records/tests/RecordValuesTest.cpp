// How the records windows read the server's rows: an absent key, a Null and
// an Unassigned value, and ids of different kinds.

#include "halvex/records/RecordValues.h"
#include "halvex/base/VelmorUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

using namespace velmor;

// Both keys run through the same checks, since callers must not see a difference between a missing
// column and a Null.
TEST(RecordValues, AnAbsentKeyAndANullReadAsNullWithNoTextAndNoNumber)
{
    TAssociativeArray record;
    record.SetValue(QStringLiteral("NULL"), VarNull());
    record.SetValue(QStringLiteral("ID"), qlonglong(42));
    record.SetValue(QStringLiteral("CAPTION"), QStringLiteral("5А"));
    for (const char* key : {"ABSENT", "NULL"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(IsNullValue(record, QString::fromLatin1(key)));
        EXPECT_TRUE(VarIsNull(ValueOrNull(record, QString::fromLatin1(key))));
        EXPECT_EQ(TextOf(record, QString::fromLatin1(key)), QString());
        // A Null reads as 0, the same as a stored 0, so code that must tell them apart has to ask
        // IsNullValue first.
        EXPECT_EQ(IntOf(record, QString::fromLatin1(key)), 0);
    }
    EXPECT_FALSE(IsNullValue(record, QStringLiteral("ID")));
    EXPECT_EQ(IntOf(record, QStringLiteral("ID")), 42);
    EXPECT_EQ(TextOf(record, QStringLiteral("ID")), QStringLiteral("42"));
    EXPECT_EQ(TextOf(record, QStringLiteral("CAPTION")), QStringLiteral("5А"));
}

TEST(RecordValues, AValueIsSetUnlessUnassignedNullOrAnEmptyText)
{
    EXPECT_FALSE(HasValue(QVariant()));
    EXPECT_FALSE(HasValue(VarNull()));
    EXPECT_FALSE(HasValue(QString()));
    // Only an empty text counts as unset. A single space and the number 0 are values.
    EXPECT_TRUE(HasValue(QStringLiteral(" ")));
    EXPECT_TRUE(HasValue(0));
}

TEST(RecordValues, IdsCompareAsNumbersAndANullOnlyEqualsANull)
{
    EXPECT_TRUE(SameId(qlonglong(7), 7));
    // Ids may arrive as text or as integers of different sizes, so "7" must equal 7.
    EXPECT_TRUE(SameId(QStringLiteral("7"), qlonglong(7)));
    EXPECT_TRUE(SameId(VarNull(), QVariant()));
    // A Null converted to a number would be 0, so the Null test has to come before the comparison.
    EXPECT_FALSE(SameId(VarNull(), 0));
    EXPECT_FALSE(SameId(7, 8));
}
