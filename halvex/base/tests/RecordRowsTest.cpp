// Query rows become records with the kinds the framework tells apart.

#include "halvex/base/RecordRows.h"

#include "testsupport/SchoolFixture.h"

#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

TEST(RecordRowsTest, ColumnsKeepNullWidthsScalesAndBlobKinds)
{
    testsupport::SchoolFixture school;
    auto db = school.connectBase();
    fb::Transaction tr(*db);
    fb::TransactionGuard guard(tr);
    // One column for each kind to be told apart. The two tables have no join condition, so both
    // must be narrowed to one row by their ids for the result to be a single record.
    fb::Query q(tr, QStringLiteral(
        "SELECT CAST(NULL AS INTEGER) AS N, CAST(5 AS SMALLINT) AS S, CAST(7 AS INTEGER) AS I, O.OBJ_ID, "
        "CAST(12.34 AS NUMERIC(15,2)) AS NUM, CAST('Школа' AS BLOB SUB_TYPE TEXT) AS TB, I.ICON_16, "
        "CAST('01.09.2024' AS DATE) AS D, CAST('01.09.2024 08:30:00' AS TIMESTAMP) AS DT, '' AS E "
        "FROM OBJECTS O, ICONS I WHERE O.OBJ_ID = :OBJ_ID AND I.ICON_ID = 1"));
    q.setParam(QStringLiteral("OBJ_ID"), fb::Value(kSchool));
    q.execute();
    TAssociativeArrayList rows;
    ASSERT_EQ(RowsToRecords(q, rows), 1);
    const TAssociativeArray& r = *rows.GetItem(0);
    EXPECT_EQ(r.Count(), 10);
    struct Case
    {
        const char* column;
        int type;
    };
    // The NULL cast to INTEGER must come out as Null and not as an int, while the empty text in E
    // stays a text. NUMERIC(15,2) is expected as a double with its scale applied.
    const std::vector<Case> cases = {
        {"N", QMetaType::Nullptr},      {"S", QMetaType::Short},      {"I", QMetaType::Int},
        {"OBJ_ID", QMetaType::LongLong}, {"NUM", QMetaType::Double},   {"TB", QMetaType::QString},
        {"ICON_16", QMetaType::QByteArray}, {"D", QMetaType::QDate}, {"DT", QMetaType::QDateTime},
        {"E", QMetaType::QString},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.GetValue(c.column).userType(), c.type) << c.column;
    // The column is N in the query; the lower-case key must find it too.
    EXPECT_TRUE(VarIsNull(r.GetValue("n")));
    EXPECT_EQ(r.GetValue("OBJ_ID").toLongLong(), kSchool);
    EXPECT_DOUBLE_EQ(r.GetValue("NUM").toDouble(), 12.34);
    EXPECT_EQ(r.GetValue("TB").toString(), QStringLiteral("Школа"));
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end.
    EXPECT_TRUE(r.GetValue("ICON_16").toByteArray().startsWith(QByteArray("\0\0\1\0", 4)));
    EXPECT_EQ(r.GetIndex(), 0);
    // the keys are in record order, as if set one by one
    TAssociativeArray bySetValue;
    // Filled from the last key to the first, so the records can be equal only if the order of the
    // SetValue calls does not count.
    for (int i = r.Count() - 1; i >= 0; --i)
        bySetValue.SetValue(r.GetKey(i), r.GetValueAt(i));
    EXPECT_TRUE(bySetValue.IsEqual(r));
}

TEST(RecordRowsTest, AStandInsRowsBecomeOneRecordEach)
{
    testsupport::SchoolFixture school;
    auto db = school.connectBase();
    fb::Transaction tr(*db);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, QStringLiteral("SELECT * FROM OBJECTS_LIST(:ROOT_ID, 1, 3)"));
    q.setParam(QStringLiteral("ROOT_ID"), fb::Value(kClass5A));
    q.execute();
    TAssociativeArrayList rows;
    ASSERT_EQ(RowsToRecords(q, rows), 4);
    // Indexes start at 0, so 3 is the last of the four records. The id is cast to qlonglong to
    // make the QVariant a 64-bit integer, the type OBJ_ID has in the test above.
    EXPECT_EQ(rows.IndexOfValue("link_id", qlonglong(kWorker2ClassLink)), 3);
    EXPECT_EQ(rows.GetItem(0)->GetParam("caption").Value.toString(), QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(rows.GetItem(0)->GetValue("HAS_CHILD").userType(), QMetaType::Int);
}

} // namespace
