/*
 * Exercises the storage of filters, field sets and searches in the data module against the school
 * fixture's database. A test fills header and list records with the helpers here, hands them to
 * one TChildDM, then reads the FX_ tables through the school fixture rather than through the
 * module's own transaction. The id that a first save returns drives the later reads, replacements
 * and deletions. Failures are scripted into the stored procedures, so a rollback shows in what is
 * still stored. Checks that trBase() is inactive mean that the module has ended its transaction
 * itself before returning or throwing.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Text for the scripted refusals. The tests expect just a throw and do not compare the message.
const QString kRefused = QStringLiteral("Отказ сервера");

// The order of the members matters: they are destroyed from the last to the first, so the module
// goes before the task record whose address it was given, and both go before the host that holds
// the connection.
struct FilterStorageTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;

    FilterStorageTest()
    {
        // The level is in the task record before the module is constructed with its address.
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    }
    fb::Transaction& trBase() { return f.host->Connector().trBase; }
    // Runs a query whose one parameter is :ID and returns the first column, row by row. A database
    // Null becomes an invalid QVariant, so it compares equal to the QVariant() in an expected
    // list.
    QList<QVariant> column(const QString& sql, const QVariant& id)
    {
        QList<QVariant> out;
        for (const auto& row : f.school.rows(sql, {{"ID", fb::Value::fromVariant(id)}}))
            out.append(row[0].isNull() ? QVariant() : row[0].toVariant());
        return out;
    }
    // Sorting by ID makes the result comparable position by position with the conditions in the
    // order they were passed to the save.
    QList<QVariant> storedVals(const QVariant& filterId)
    {
        return column(QStringLiteral("SELECT VAL FROM FX_FILTERVAL WHERE FILTER_ID = :ID ORDER BY ID"), filterId);
    }
    QList<QVariant> storedFields(const QVariant& setId)
    {
        return column(QStringLiteral("SELECT PARAM_ID FROM FX_FIELD WHERE FILTERFIELDSSET_ID = :ID ORDER BY ID"),
                      setId);
    }
    // Without a region the REGION key is absent, not set to an empty text. That is how a test
    // builds a condition that has no address parts.
    static void addCondition(TAssociativeArrayList& list, int paramId, const QString& val,
                             const QString& region = {})
    {
        TAssociativeArray* c = list.Add();
        c->SetValue(QStringLiteral("PARAM_ID"), paramId);
        c->SetValue(QStringLiteral("VAL"), val);
        c->SetValue(QStringLiteral("OPERATOR"), 1);
        if (!region.isEmpty())
            c->SetValue(QStringLiteral("REGION"), region);
    }
    // checked is 1 for a ticked field and 0 for an unticked one; an unticked field is expected to
    // leave no row in FX_FIELD.
    static void addField(TAssociativeArrayList& list, int paramId, int checked)
    {
        TAssociativeArray* r = list.Add();
        r->SetValue(QStringLiteral("PARAM_ID"), paramId);
        r->SetValue(QStringLiteral("IS_CHECKED"), checked);
    }
    // Filters and field sets keep their name under different keys, hence nameKey. No id is set, so
    // the first save with this record creates a new one.
    static TAssociativeArray& header(TAssociativeArray& h, const QString& nameKey, const QString& name)
    {
        h.SetValue(QStringLiteral("TYPE_ID"), 10);
        h.SetValue(nameKey, name);
        h.SetValue(QStringLiteral("IS_LAST"), 0);
        return h;
    }
};

} // namespace

// Takes one filter through save, read, list and delete. The id is made during the save and written
// into the caller's records, so the same header can be used afterwards to save again or to delete.
TEST_F(FilterStorageTest, SavingANewFilterWritesItsIdIntoTheHeaderAndEveryConditionWithNullAddressParts)
{
    TAssociativeArray h;
    header(h, QStringLiteral("FILTER_NAME"), QStringLiteral("Отличники"));
    TAssociativeArrayList conditions;
    addCondition(conditions, 55, QStringLiteral("Иванов"), QStringLiteral("Тверская"));
    addCondition(conditions, 56, QStringLiteral("5"));
    dm->SaveFilter(h, conditions);
    EXPECT_FALSE(trBase().isActive());

    const QVariant id = h.GetValue(QStringLiteral("FILTER_ID"));
    ASSERT_FALSE(VarIsNull(id));
    for (int i = 0; i < conditions.GetCount(); ++i)
        EXPECT_EQ(conditions.GetItem(i)->GetValue(QStringLiteral("FILTER_ID")), id);
    // The second condition has no address keys: the first one's region must not carry over.
    EXPECT_EQ(column(QStringLiteral("SELECT REGION FROM FX_FILTERVAL WHERE FILTER_ID = :ID ORDER BY ID"), id),
              (QList<QVariant>{QStringLiteral("Тверская"), QVariant()}));

    // Read back; the header is replaced by the stored row.
    TAssociativeArray read;
    read.SetValue(QStringLiteral("FILTER_ID"), id);
    // No stored column has this name. If GetFilter merged the row into the header instead of
    // replacing it, the key would survive.
    read.SetValue(QStringLiteral("STALE"), 1);
    TAssociativeArrayList readConditions;
    // A leftover row: GetFilter has to empty the list before filling it, or the count below would
    // be 3 and not 2.
    addCondition(readConditions, 1, QStringLiteral("old"));
    dm->GetFilter(read, readConditions);
    EXPECT_FALSE(read.HasKey(QStringLiteral("STALE")));
    EXPECT_EQ(read.GetValue(QStringLiteral("FILTER_NAME")).toString(), "Отличники");
    ASSERT_EQ(readConditions.GetCount(), 2);
    EXPECT_EQ(readConditions.GetItem(1)->GetValue(QStringLiteral("VAL")).toString(), "5");

    TAssociativeArrayList list;
    dm->GetFilters(list);
    EXPECT_NE(list.IndexOfValue(QStringLiteral("FILTER_ID"), id), -1);
    dm->DeleteFilter(h);
    // The list still holds the filter from the first call, so finding -1 afterwards also shows
    // that GetFilters starts from an empty list.
    dm->GetFilters(list);
    EXPECT_EQ(list.IndexOfValue(QStringLiteral("FILTER_ID"), id), -1);
    // The conditions go with their filter, although DeleteFilter was given the header alone.
    EXPECT_TRUE(storedVals(id).isEmpty());
    EXPECT_FALSE(trBase().isActive());
}

// A header that already has its FILTER_ID makes the save a replacement: the stored conditions are
// removed and the passed ones written. With nothing to write the removal must still happen, so one
// stored row becomes none.
TEST_F(FilterStorageTest, AnEmptyConditionListStillDeletesTheStoredConditions)
{
    TAssociativeArray h;
    header(h, QStringLiteral("FILTER_NAME"), QStringLiteral("Ф"));
    TAssociativeArrayList conditions;
    addCondition(conditions, 55, QStringLiteral("a"));
    dm->SaveFilter(h, conditions);
    const QVariant id = h.GetValue(QStringLiteral("FILTER_ID"));
    ASSERT_EQ(storedVals(id).size(), 1);

    TAssociativeArrayList none;
    dm->SaveFilter(h, none);
    EXPECT_TRUE(storedVals(id).isEmpty());
    // The second save has to keep the record's id; a different one would mean that a second filter
    // was made.
    EXPECT_EQ(h.GetValue(QStringLiteral("FILTER_ID")), id);
}

// The module was constructed with the host's current user, yet a USER_ID found in the header
// decides who owns the stored filter.
TEST_F(FilterStorageTest, AHeadersOwnUserIdOverridesTheModules)
{
    TAssociativeArray h;
    header(h, QStringLiteral("FILTER_NAME"), QStringLiteral("Чужой"));
    h.SetValue(QStringLiteral("USER_ID"), kOtherUser);
    TAssociativeArrayList none;
    dm->SaveFilter(h, none);
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT USER_ID FROM FX_FILTER WHERE FILTER_ID = :ID"),
                             {{"ID", fb::Value::fromVariant(h.GetValue(QStringLiteral("FILTER_ID")))}})
                  .toInt64(),
              kOtherUser);
}

// Replacing a list must be all or nothing. When the server refuses an added row, the rollback has
// to bring back the rows the save had removed: old1 and old2 are still there, and new1 is not. The
// same is checked for field sets, which are stored through a procedure of their own.
TEST_F(FilterStorageTest, ARefusedAdditionKeepsTheStoredConditionsAndFields)
{
    TAssociativeArray filter;
    header(filter, QStringLiteral("FILTER_NAME"), QStringLiteral("Ф"));
    TAssociativeArrayList conditions;
    addCondition(conditions, 55, QStringLiteral("old1"));
    addCondition(conditions, 56, QStringLiteral("old2"));
    dm->SaveFilter(filter, conditions);
    const QVariant filterId = filter.GetValue(QStringLiteral("FILTER_ID"));

    TAssociativeArray set;
    header(set, QStringLiteral("FILTERFIELDSSET_NAME"), QStringLiteral("Поля"));
    TAssociativeArrayList fields;
    addField(fields, 55, 1);
    addField(fields, 56, 1);
    dm->SaveFilterFieldsSet(set, fields);
    const QVariant setId = set.GetValue(QStringLiteral("FILTERFIELDSSET_ID"));
    ASSERT_EQ(storedFields(setId).size(), 2);

    TAssociativeArrayList newConditions;
    addCondition(newConditions, 55, QStringLiteral("new1"));
    addCondition(newConditions, 57, QStringLiteral("new2"));
    // Scripted after the first saves, since they use the same procedure and would be refused too.
    f.school.setBehaviour(QStringLiteral("FILTERVAL_ADD"), QStringLiteral("raise"), kRefused);
    EXPECT_ANY_THROW(dm->SaveFilter(filter, newConditions));
    EXPECT_FALSE(trBase().isActive());
    EXPECT_EQ(storedVals(filterId), (QList<QVariant>{QStringLiteral("old1"), QStringLiteral("old2")}));

    TAssociativeArrayList newFields;
    addField(newFields, 57, 1);
    f.school.setBehaviour(QStringLiteral("FILTERFIELD_ADD"), QStringLiteral("raise"), kRefused);
    EXPECT_ANY_THROW(dm->SaveFilterFieldsSet(set, newFields));
    EXPECT_FALSE(trBase().isActive());
    EXPECT_EQ(storedFields(setId), (QList<QVariant>{qlonglong(55), qlonglong(56)}));
}

// An id with no stored row is not an error, and IS_LAST becomes 1 in both cases. GetFilter drops
// the keys it was given, so one key is left; GetFilterFieldsSet keeps its two and adds IS_LAST,
// which makes three.
TEST_F(FilterStorageTest, ReadingMissingRecordsLeavesIsLast)
{
    TAssociativeArray filter;
    filter.SetValue(QStringLiteral("FILTER_ID"), 999999);
    filter.SetValue(QStringLiteral("FILTER_NAME"), QStringLiteral("x"));
    TAssociativeArrayList conditions;
    dm->GetFilter(filter, conditions);
    EXPECT_EQ(filter.Count(), 1);
    EXPECT_EQ(filter.GetValue(QStringLiteral("IS_LAST")).toInt(), 1);
    EXPECT_EQ(conditions.GetCount(), 0);

    TAssociativeArray set;
    set.SetValue(QStringLiteral("FILTERFIELDSSET_ID"), 999999);
    set.SetValue(QStringLiteral("TYPE_ID"), 10);
    dm->GetFilterFieldsSet(10, set);
    EXPECT_EQ(set.Count(), 3);
    EXPECT_EQ(set.GetValue(QStringLiteral("FILTERFIELDSSET_ID")).toInt(), 999999);
    EXPECT_EQ(set.GetValue(QStringLiteral("IS_LAST")).toInt(), 1);
    EXPECT_FALSE(trBase().isActive());
}

// Covers two separate filters: the save leaves out unticked fields, and the read leaves out some
// parameters when the simple menu is on.
TEST_F(FilterStorageTest, FieldSetsStoreOnlyTickedFieldsAndTheSimpleMenuHidesItsParameters)
{
    TAssociativeArray set;
    header(set, QStringLiteral("FILTERFIELDSSET_NAME"), QStringLiteral("Поля"));
    TAssociativeArrayList unticked;
    addField(unticked, 55, 0);
    dm->SaveFilterFieldsSet(set, unticked);
    const QVariant setId = set.GetValue(QStringLiteral("FILTERFIELDSSET_ID"));
    ASSERT_FALSE(VarIsNull(setId));
    // The unticked row gets the set's id as well, although no row is stored for it.
    EXPECT_EQ(unticked.GetItem(0)->GetValue(QStringLiteral("FILTERFIELDSSET_ID")), setId);
    EXPECT_TRUE(storedFields(setId).isEmpty());

    TAssociativeArrayList fields;
    addField(fields, 827, 1);
    addField(fields, 55, 1);
    addField(fields, 947, 1);
    dm->SaveFilterFieldsSet(set, fields);

    TAssociativeArrayList read;
    dm->GetFilterFields(set, read);
    EXPECT_EQ(read.GetCount(), 3);
    // The setting changes after the save, so it is the read that hides fields. The same set gives
    // three fields, then just 55, with 827 and 947 left out.
    f.host->UserSettings().SimpleMenu = true;
    dm->GetFilterFields(set, read);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetItem(0)->GetValue(QStringLiteral("PARAM_ID")).toInt(), 55);

    // Without a TYPE_ID the result is empty even though the set exists, and the row left in the
    // list by the previous read is gone too.
    TAssociativeArray noType;
    noType.SetValue(QStringLiteral("FILTERFIELDSSET_ID"), setId);
    dm->GetFilterFields(noType, read);
    EXPECT_EQ(read.GetCount(), 0);

    TAssociativeArrayList sets;
    dm->GetFilterFieldsSets(10, sets);
    EXPECT_NE(sets.IndexOfValue(QStringLiteral("FILTERFIELDSSET_ID"), setId), -1);
    dm->DeleteFilterFieldsSet(set);
    dm->GetFilterFieldsSets(10, sets);
    EXPECT_EQ(sets.IndexOfValue(QStringLiteral("FILTERFIELDSSET_ID"), setId), -1);
    EXPECT_FALSE(trBase().isActive());
}

namespace {

// The lists of a small search: one type, one parameter and two fields. In the loop 55 + checked
// gives parameter 56 for the ticked field and 55 for the unticked one, so a stored field tells by
// its number which of them it was.
struct SearchRows
{
    TAssociativeArrayList types, params, fields;
    SearchRows()
    {
        TAssociativeArray* t = types.Add();
        t->SetValue(QStringLiteral("TYPE_ID"), 10);
        t->SetValue(QStringLiteral("SEARCH_ORDER"), 1);
        TAssociativeArray* p = params.Add();
        p->SetValue(QStringLiteral("TYPE_ID"), 10);
        p->SetValue(QStringLiteral("PARAM_ID"), 55);
        p->SetValue(QStringLiteral("ROW_INDEX"), 3);
        p->SetValue(QStringLiteral("VAL_S"), QStringLiteral("Иванов"));
        for (int checked : {1, 0}) {
            TAssociativeArray* fl = fields.Add();
            fl->SetValue(QStringLiteral("TYPE_ID"), 10);
            fl->SetValue(QStringLiteral("PARAM_ID"), 55 + checked);
            fl->SetValue(QStringLiteral("IS_CHECKED"), checked);
        }
    }
};

} // namespace

// Takes a search through save, read, find and delete. A Null first argument asks for a new search,
// and its id comes back through the last one.
TEST_F(FilterStorageTest, SearchesAreStoredReadFoundAndDeleted)
{
    SearchRows rows;
    QVariant id;
    dm->SaveSearch(VarNull(), 2, 1, QString(), rows.types, rows.params, rows.fields, id);
    ASSERT_FALSE(VarIsNull(id));
    EXPECT_FALSE(trBase().isActive());
    // No name was passed to the save, and this text is stored in its place.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT SEARCH_NAME FROM FX_SEARCH WHERE SEARCH_ID = :ID"), {{"ID", fb::Value::fromVariant(id)}})
                  .toString(),
              "< ... >");
    // SORT_ORDER comes from the row's ROW_INDEX, which is 3 in SearchRows. The place of the single
    // row in its list would give 0 or 1 instead.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT SORT_ORDER FROM FX_SEARCHPARAM WHERE SEARCH_ID = :ID"),
                             {{"ID", fb::Value::fromVariant(id)}})
                  .toInt(),
              3);
    EXPECT_EQ(column(QStringLiteral("SELECT PARAM_ID FROM FX_SEARCHFIELD WHERE SEARCH_ID = :ID"), id),
              (QList<QVariant>{qlonglong(56)}));

    SearchRows read; // one row in each list already: reading appends
    EXPECT_TRUE(dm->GetSearch(id, read.types, read.params, read.fields));
    // Each count is what SearchRows put in plus one stored row: 1 + 1, 1 + 1 and 2 + 1, because
    // the unticked field was not stored.
    EXPECT_EQ(read.types.GetCount(), 2);
    EXPECT_EQ(read.params.GetCount(), 2);
    EXPECT_EQ(read.fields.GetCount(), 3);

    TAssociativeArrayList list;
    dm->GetSearches(2, list);
    EXPECT_NE(list.IndexOfValue(QStringLiteral("SEARCH_ID"), id), -1);
    QVariant found;
    // The 2 is the value the search was saved with, and the 10 is the TYPE_ID of its type row.
    dm->FindSearch(2, 10, found);
    EXPECT_EQ(found, id);
    QVariant deleted;
    dm->DeleteSearch(id, deleted);
    EXPECT_EQ(deleted, id);
    // The id is gone by now, so the second call has nothing to delete and must overwrite the id
    // still held in deleted with Null. FindSearch below does the same with found.
    dm->DeleteSearch(id, deleted);
    EXPECT_TRUE(VarIsNull(deleted));
    dm->FindSearch(2, 10, found);
    EXPECT_TRUE(VarIsNull(found));
    EXPECT_FALSE(trBase().isActive());
}

// A search is written by several procedures inside one transaction, so a refusal half way must
// undo the steps before it and leave the earlier search active.
TEST_F(FilterStorageTest, ARefusedSearchStepStoresNothingAndKeepsThePreviousActiveSearch)
{
    SearchRows rows;
    QVariant previous;
    dm->SaveSearch(VarNull(), 2, 1, QStringLiteral("Прежний"), rows.types, rows.params, rows.fields, previous);
    ASSERT_FALSE(VarIsNull(previous));

    // The second group of rows fails after the header and the types went in.
    QVariant id = 5;
    f.school.setBehaviour(QStringLiteral("SEARCHPARAMS_ADD"), QStringLiteral("raise"), kRefused);
    EXPECT_ANY_THROW(dm->SaveSearch(VarNull(), 2, 1, QStringLiteral("Поиск"), rows.types, rows.params, rows.fields, id));
    // The variable held 5 before the call: a failed save sets the output to Null and does not
    // leave the old value in it.
    EXPECT_TRUE(VarIsNull(id));
    EXPECT_FALSE(trBase().isActive());
    // One call belongs to the previous search and one to the refused save. The second shows that
    // the types did go in, so it is the rollback that leaves no rows of them below.
    EXPECT_EQ(f.school.calls(QStringLiteral("SEARCHTYPES_ADD")).size(), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT SEARCH_ID FROM FX_SEARCH WHERE SEARCH_ID <> :ID"), previous),
              QList<QVariant>{});
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT IS_ACTIVE FROM FX_SEARCH WHERE SEARCH_ID = :ID"),
                             {{"ID", fb::Value::fromVariant(previous)}})
                  .toInt(),
              1);
    // The previous search has rows in these tables, so its id is excluded; what is counted could
    // come from the refused save alone.
    for (const char* table : {"FX_SEARCHTYPE", "FX_SEARCHPARAM", "FX_SEARCHFIELD"})
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SEARCH_ID <> :ID").arg(QLatin1String(table)),
                         previous),
                  (QList<QVariant>{qlonglong(0)}))
            << table;
}

// The read happens while the caller has a transaction open with an uncommitted row in it.
// GetSearchParams must neither commit nor roll it back.
TEST_F(FilterStorageTest, SearchParametersReadInsideThePendingTransaction)
{
    trBase().start();
    trBase().execute(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, VAL) "
                                    "VALUES (NEXT VALUE FOR FX_ID_GEN, 30, 'ru', 'pending')"));
    TAssociativeArrayList list;
    dm->GetSearchParams(10, list);
    ASSERT_TRUE(trBase().isActive());
    // Counted through trBase() because the row is not committed. Finding it shows that this is
    // still the caller's transaction and not a new one started in its place.
    EXPECT_EQ(trBase().queryRows(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE VAL = 'pending'"))
                  .at(0)[0]
                  .toInt(),
              1);
    trBase().rollback();
}
