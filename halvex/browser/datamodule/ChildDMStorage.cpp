// The data module's stored filters, field sets and searches.

#include "ChildDMUnit.h"

#include "ApplyThreads.h"
#include "ChildDMInternal.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"

#include <algorithm>
#include <array>

namespace velmor {

using namespace childdm;

namespace {

const QString kFilterId = QStringLiteral("FILTER_ID");
const QString kFieldsSetId = QStringLiteral("FILTERFIELDSSET_ID");
const QString kTypeIdKey = QStringLiteral("TYPE_ID");
const QString kIsLast = QStringLiteral("IS_LAST");
const QString kIsChecked = QStringLiteral("IS_CHECKED");

// Only a value that converts to the number 1 counts as ticked: 1 or "1" passes, while a missing
// key, null, an empty value, 0, 2 or text such as "abc" does not.
bool isTicked(const TAssociativeArray& record)
{
    const QVariant v = keyOrNull(record, kIsChecked);
    bool ok = false;
    // The order of the tests matters: toLongLong fills ok before the last operand reads it, and
    // the null check comes first so that a record without the column is plainly unticked.
    return !VarIsNullOrEmpty(v) && v.toLongLong(&ok) == 1 && ok;
}

// Parameters the simple menu keeps out of a field set's choice.
constexpr std::array<int, 18> kSimpleMenuHiddenParams{827, 849, 851, 859, 860, 861, 863, 864, 902,
                                                      905, 931, 941, 942, 943, 944, 945, 946, 947};

// Works on the numeric PARAM_ID. With 849 the row is hidden, with 850 it stays, and a PARAM_ID
// that is not a number leaves ok false, so the row stays too.
bool hiddenBySimpleMenu(const TAssociativeArray& row)
{
    bool ok = false;
    const qint64 id = row.GetValue(QStringLiteral("PARAM_ID")).toLongLong(&ok);
    return ok && std::find(kSimpleMenuHiddenParams.begin(), kSimpleMenuHiddenParams.end(), id)
                     != kSimpleMenuHiddenParams.end();
}

// Runs a header's own statement; a new record (no id yet) takes the id of
// the returned row.
void storeHeader(fb::Query& q, TAssociativeArray& header, const QString& idKey)
{
    // A header that already has an id keeps it whatever the statement returns. A new header whose
    // statement gives no row keeps its null id, and SaveFilter and SaveFilterFieldsSet test for
    // that before they write any child rows.
    const bool isNew = VarIsNull(keyOrNull(header, idKey));
    q.execute();
    if (q.next() && isNew)
        header.SetValue(idKey, q.field(idKey).toVariant());
    q.close();
}

} // namespace

// Runs work as one transaction on the connector's trBase. An exception from work or from the
// commit goes on to the caller, since nothing here catches it. Calls must not be nested: an inner
// call would find trBase active and roll back what the outer work had done so far. That is why
// methods with several steps call this one after another.
void TChildDM::storageStep(const std::function<void()>& work)
{
    fb::Transaction& tr = Connector().trBase;
    // Whatever the GUI left pending in trBase is discarded, as every storage
    // operation has always done.
    if (tr.isActive())
        tr.rollback();
    fb::TransactionGuard guard(tr);
    work();
    // Reached only when work returns normally. An early return inside work, as in SaveSearch,
    // still ends here and commits, so throwing is the way to abandon a step.
    guard.commit();
}

// Reads all rows of one statement into list within its own storage step. It does not empty list
// itself, so the methods that want a fresh result call Clear first. Callers pass just the
// parameters particular to their statement; USER_ID, LEVEL_ID and LANG_CODE are not among them.
void TChildDM::appendRows(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                          TAssociativeArrayList& list)
{
    storageStep([&] {
        auto q = NewQuery(sql);
        setParams(*q, params);
        q->execute();
        RowsToRecords(*q, list);
    });
}

// ---- filters ----

void TChildDM::GetFilters(TAssociativeArrayList& list)
{
    // Cleared before the query runs, so a failed read leaves an empty list and not the rows of an
    // earlier call.
    list.Clear();
    appendRows(QStringLiteral("SELECT * FROM FILTERS_LIST(:USER_ID,:LEVEL_ID)"), {}, list);
}

// Replaces header with the stored record and then loads its conditions in a second storage step.
// When no record is found, header ends up holding nothing but IS_LAST = 1, ready to be saved as a
// new filter, because SaveFilter treats a missing id as new.
void TChildDM::GetFilter(TAssociativeArray& header, TAssociativeArrayList& conditions)
{
    storageStep([&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM FILTER_GET(:FILTER_ID,:USER_ID,:LEVEL_ID)"));
        // The id must be bound before header is cleared below, because header is both the request
        // and the result.
        q->setParam(kFilterId, fb::Value::fromVariant(keyOrNull(header, kFilterId)));
        q->execute();
        header.Clear();
        if (q->next())
            RowToRecord(*q, header);
        else
            header.SetValue(kIsLast, 1);
        q->close();
    });
    // The conditions are looked up by the id now in header, which is the one from the returned row
    // and not the one asked for. With no row found that id is null.
    conditions.Clear();
    appendRows(QStringLiteral("SELECT * FROM FILTERVALS_LIST(:FILTER_ID,:LANG_CODE)"),
               {{kFilterId, keyOrNull(header, kFilterId)}}, conditions);
}

void TChildDM::DeleteFilter(const TAssociativeArray& header)
{
    storageStep([&] {
        auto q = NewQuery(QStringLiteral("EXECUTE PROCEDURE FILTER_DEL(:FILTER_ID,:USER_ID,:LEVEL_ID)"));
        q->setParam(kFilterId, fb::Value::fromVariant(keyOrNull(header, kFilterId)));
        q->execute();
    });
}

// Saves in two storage steps: the header first, which gives a new filter its id, then the
// conditions that need this id. On return both header and the condition records carry FILTER_ID.
void TChildDM::SaveFilter(TAssociativeArray& header, TAssociativeArrayList& conditions)
{
    storageStep([&] {
        auto q = NewQuery(QStringLiteral(
            "SELECT * FROM FILTER_ADD(:FILTER_ID,:USER_ID,:TYPE_ID,:LEVEL_ID,:FILTER_NAME,:IS_LAST,"
            ":LOGICAL_OPERATOR,:PARENT_TYPE_ID,:ACTUAL_DATE,:IS_ACTUAL_DATE_USED)"));
        BindByName(*q, header);
        storeHeader(*q, header, kFilterId);
    });
    // Read back after the first step, so for a new filter this is the id storeHeader has just put
    // into header. Still null means there is nothing to attach conditions to, and the old ones are
    // not touched.
    const QVariant filterId = keyOrNull(header, kFilterId);
    if (VarIsNull(filterId))
        return;
    // The old conditions go in the same transaction as the new ones, so a
    // refused condition keeps the stored filter as it was.
    storageStep([&] {
        // All stored conditions are removed and the whole list is added again, so a condition
        // missing from the list is thereby deleted and an empty list leaves the filter with none.
        auto del = NewQuery(QStringLiteral("EXECUTE PROCEDURE FILTERVAL_DEL(:FILTER_ID,:USER_ID,:LEVEL_ID)"));
        del->setParam(kFilterId, fb::Value::fromVariant(filterId));
        del->execute();
        auto add = NewQuery(QStringLiteral(
            "SELECT * FROM FILTERVAL_ADD(:FILTER_ID,:PARAM_ID,:VAL,:OPERATOR,:REGION,:DISTRICT,:TOWN,:SETTLEMENT,"
            ":STREET,:HOUSE,:LITER,:CORP,:FLAT,:POST_INDEX)"));
        for (int i = 0; i < conditions.GetCount(); ++i) {
            TAssociativeArray& condition = *conditions.GetItem(i);
            condition.SetValue(kFilterId, filterId);
            // The same prepared statement serves each condition, so the address parts are set to
            // null before BindByName fills in what the record has. If the first condition has a
            // TOWN and the second has no such key, the second is stored with a null TOWN and not
            // with the first one's.
            for (const char* part : {"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET", "HOUSE", "LITER", "CORP",
                                     "FLAT", "POST_INDEX"})
                add->setParam(QString::fromLatin1(part), fb::Value());
            BindByName(*add, condition);
            // firstColumn also executes the statement, which is why there is no execute call here;
            // the returned value is not needed.
            firstColumn(*add);
        }
    });
}

// ---- field sets ----

void TChildDM::GetFilterFieldsSets(const QVariant& typeId, TAssociativeArrayList& list)
{
    list.Clear();
    appendRows(QStringLiteral("SELECT * FROM FILTERFIELDSSETS_LIST(:USER_ID,:LEVEL_ID,:TYPE_ID)"),
               {{kTypeIdKey, typeId}}, list);
}

// Unlike GetFilter, this clears header only once a row has arrived. When none is found the
// caller's values stay, the requested id included, and just IS_LAST is set to 1.
void TChildDM::GetFilterFieldsSet(const QVariant& typeId, TAssociativeArray& header)
{
    storageStep([&] {
        auto q = NewQuery(
            QStringLiteral("SELECT * FROM FILTERFIELDSSET_GET(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,:TYPE_ID)"));
        setParams(*q, {{kFieldsSetId, keyOrNull(header, kFieldsSetId)}, {kTypeIdKey, typeId}});
        q->execute();
        if (q->next()) {
            header.Clear();
            RowToRecord(*q, header);
        } else {
            header.SetValue(kIsLast, 1);
        }
        q->close();
    });
}

// Needs TYPE_ID in header: without it the result is an empty list and no query runs. A null set id
// is passed on to the procedure as it is.
void TChildDM::GetFilterFields(const TAssociativeArray& header, TAssociativeArrayList& list)
{
    list.Clear();
    const QVariant typeId = keyOrNull(header, kTypeIdKey);
    if (VarIsNull(typeId))
        return;
    appendRows(QStringLiteral("SELECT * FROM FILTERFIELDS_LIST(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,:TYPE_ID)"),
               {{kFieldsSetId, keyOrNull(header, kFieldsSetId)}, {kTypeIdKey, typeId}}, list);
    if (!simpleMenuOn())
        return;
    // Goes from the end because Delete moves later rows down. Going upwards, deleting row 2 would
    // bring row 3 to index 2 and the loop would step over it.
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (hiddenBySimpleMenu(*list.GetItem(i)))
            list.Delete(i);
}

void TChildDM::DeleteFilterFieldsSet(const TAssociativeArray& header)
{
    storageStep([&] {
        auto q = NewQuery(QStringLiteral(
            "EXECUTE PROCEDURE FILTERFIELDSSET_DEL(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,:TYPE_ID)"));
        setParams(*q, {{kFieldsSetId, keyOrNull(header, kFieldsSetId)}, {kTypeIdKey, keyOrNull(header, kTypeIdKey)}});
        q->execute();
    });
}

// Follows the two steps of SaveFilter, with one difference: the list may hold unticked fields, and
// those are not stored. As the old rows are deleted first, unticking a field is enough to drop it
// from the set.
void TChildDM::SaveFilterFieldsSet(TAssociativeArray& header, TAssociativeArrayList& fields)
{
    storageStep([&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM FILTERFIELDSSET_ADD(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,"
                                         ":TYPE_ID,:FILTERFIELDSSET_NAME,:IS_LAST)"));
        BindByName(*q, header);
        storeHeader(*q, header, kFieldsSetId);
    });
    // Null here means a new set got no id back, so the fields already stored are left alone.
    const QVariant setId = keyOrNull(header, kFieldsSetId);
    if (VarIsNull(setId))
        return;
    // As with a filter's conditions: old and new fields in one transaction.
    storageStep([&] {
        auto del = NewQuery(
            QStringLiteral("EXECUTE PROCEDURE FILTERFIELD_DEL(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,:TYPE_ID)"));
        setParams(*del, {{kFieldsSetId, setId}, {kTypeIdKey, keyOrNull(header, kTypeIdKey)}});
        del->execute();
        auto add = NewQuery(QStringLiteral("SELECT * FROM FILTERFIELD_ADD(:FILTERFIELDSSET_ID,:PARAM_ID)"));
        for (int i = 0; i < fields.GetCount(); ++i) {
            TAssociativeArray& field = *fields.GetItem(i);
            // Written into the record so that BindByName finds the set id next to PARAM_ID.
            // Unticked records get it as well, since the tick is tested afterwards.
            field.SetValue(kFieldsSetId, setId);
            if (!isTicked(field))
                continue;
            BindByName(*add, field);
            firstColumn(*add);
        }
    });
}

// ---- searches ----

void TChildDM::GetSearches(const QVariant& typeId, TAssociativeArrayList& list)
{
    list.Clear();
    appendRows(QStringLiteral("SELECT * FROM SEARCH_LIST(:USER_ID, :TYPE_ID, :LEVEL_ID)"), {{kTypeIdKey, typeId}},
               list);
}

// Loads the three parts of a search by the same id, each in its own storage step. The result is
// true even when no rows match, so an unknown id shows only in what the lists hold; a database
// error comes as an exception.
bool TChildDM::GetSearch(const QVariant& searchId, TAssociativeArrayList& types, TAssociativeArrayList& params,
                         TAssociativeArrayList& fields)
{
    const QList<std::pair<QString, QVariant>> id{{QStringLiteral("SEARCH_ID"), searchId}};
    appendRows(QStringLiteral("SELECT * FROM SEARCHTYPES_GET(:SEARCH_ID)"), id, types);
    appendRows(QStringLiteral("SELECT * FROM SEARCHPARAMS_GET(:SEARCH_ID)"), id, params);
    appendRows(QStringLiteral("SELECT * FROM SEARCHFIELDS_GET(:SEARCH_ID)"), id, fields);
    return true;
}

void TChildDM::DeleteSearch(const QVariant& searchId, QVariant& resultId)
{
    // Reset first, so that a failure before the procedure answers leaves null and not the caller's
    // old value.
    resultId = VarNull();
    storageStep([&] {
        auto q = NewQuery(QStringLiteral("SELECT SEARCH_ID FROM SEARCH_DEL(:SEARCH_ID)"));
        q->setParam(QStringLiteral("SEARCH_ID"), fb::Value::fromVariant(searchId));
        resultId = firstColumn(*q);
    });
}

void TChildDM::FindSearch(const QVariant& typeId, const QVariant& findTypeId, QVariant& searchId)
{
    searchId = VarNull();
    storageStep([&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM SEARCH_FIND(:USER_ID, :TYPE_ID, :LEVEL_ID, :FIND_TYPE_ID)"));
        setParams(*q, {{kTypeIdKey, typeId}, {QStringLiteral("FIND_TYPE_ID"), findTypeId}});
        // The column is asked for by name because SELECT * leaves the column order to the
        // procedure.
        searchId = firstColumn(*q, QStringLiteral("SEARCH_ID"));
    });
}

void TChildDM::GetSearchParams(const QVariant& typeId, TAssociativeArrayList& list)
{
    // Goes through ReadRows as a plain read instead of appendRows, so storageStep and its rollback
    // of pending work in trBase are not involved.
    ReadRows(QStringLiteral("SELECT * FROM SEARCH_PARAMS_LIST(:TYPE_ID, :LEVEL_ID, :LANG_CODE)"),
             {{kTypeIdKey, typeId}}, list, TDiscipline::PlainRead);
}

void TChildDM::GetSearchColumns(const QVariant& objId, TAssociativeArrayList& list)
{
    list.Clear();
    appendRows(QStringLiteral("SELECT * FROM SEARCH_COLUMNS_LIST(:USER_ID, :OBJ_ID, :LEVEL_ID)"),
               {{QStringLiteral("OBJ_ID"), objId}}, list);
}

// Stores the search header and its types, conditions and columns in one storage step, using the id
// returned by SEARCH_ADD for all the child rows. newSearchId stays null unless the step has
// committed with an id.
void TChildDM::SaveSearch(const QVariant& searchId, const QVariant& typeId, const QVariant& isActive,
                          const QString& name, const TAssociativeArrayList& typeRows,
                          const TAssociativeArrayList& params, const TAssociativeArrayList& fields,
                          QVariant& newSearchId)
{
    newSearchId = VarNull();
    // Kept apart from newSearchId until the commit is through. addRows captures it by reference,
    // so it sees the value SEARCH_ADD returns although the lambda is created while id is still
    // null; a capture by value would send null for each row.
    QVariant id = VarNull();
    // Each list's rows with the named columns.
    const auto addRows = [&](fb::Query& q, const TAssociativeArrayList& rows,
                             const QList<std::pair<QString, QString>>& columns, bool tickedOnly) {
        for (int i = 0; i < rows.GetCount(); ++i) {
            const TAssociativeArray& row = *rows.GetItem(i);
            if (tickedOnly && !isTicked(row))
                continue;
            q.setParam(QStringLiteral("SEARCH_ID"), fb::Value::fromVariant(id));
            // Each pair is the statement's parameter and the record's column. All listed
            // parameters are set again for each row, so a missing column is sent as null and
            // nothing carries over from the row before.
            for (const auto& [param, column] : columns)
                q.setParam(param, fb::Value::fromVariant(keyOrNull(row, column)));
            firstColumn(q);
        }
    };
    // For the usual case where parameter and column share a name. SORT_ORDER is the exception
    // below: it is taken from ROW_INDEX, so a condition with ROW_INDEX 3 is stored with SORT_ORDER
    // 3.
    const auto same = [](const char* key) { return std::pair{QString::fromLatin1(key), QString::fromLatin1(key)}; };
    // The header and all its rows go in one transaction: a failure part-way
    // leaves the previous search as it was instead of a partial search that
    // would be marked active and run next time.
    storageStep([&] {
        auto q = NewQuery(QStringLiteral(
            "SELECT SEARCH_ID FROM SEARCH_ADD(:SEARCH_ID, :USER_ID, :TYPE_ID, :LEVEL_ID, :IS_ACTIVE, :SEARCH_NAME)"));
        setParams(*q, {{QStringLiteral("SEARCH_ID"), searchId},
                       {kTypeIdKey, typeId},
                       {QStringLiteral("IS_ACTIVE"), isActive},
                       {QStringLiteral("SEARCH_NAME"), name.isEmpty() ? QStringLiteral("< ... >") : name}});
        id = firstColumn(*q);
        // Leaves only the lambda: the step still commits, no child rows are added, and the caller
        // gets a null newSearchId.
        if (VarIsNull(id))
            return;
        auto types = NewQuery(QStringLiteral("SELECT SEARCH_ID FROM SEARCHTYPES_ADD(:SEARCH_ID, :TYPE_ID, "
                                             ":SEARCH_ORDER, :SEARCH_TERM, :SEARCH_VIEW, :OWNER_TYPE_ID)"));
        addRows(*types, typeRows,
                {same("TYPE_ID"), same("SEARCH_ORDER"), same("SEARCH_TERM"), same("SEARCH_VIEW"),
                 same("OWNER_TYPE_ID")},
                false);
        auto conditions = NewQuery(QStringLiteral("SELECT SEARCH_ID FROM SEARCHPARAMS_ADD(:SEARCH_ID, :TYPE_ID, "
                                                  ":PARAM_ID, :SORT_ORDER, :SEARCH_TERM, :VAL_S, :VAL_I, :VAL_F, "
                                                  ":VAL_D)"));
        addRows(*conditions, params,
                {same("TYPE_ID"), same("PARAM_ID"), {QStringLiteral("SORT_ORDER"), QStringLiteral("ROW_INDEX")},
                 same("SEARCH_TERM"), same("VAL_S"), same("VAL_I"), same("VAL_F"), same("VAL_D")},
                false);
        auto fieldRows = NewQuery(QStringLiteral("SELECT SEARCH_ID FROM SEARCHFIELDS_ADD(:SEARCH_ID, :TYPE_ID, "
                                                 ":PARAM_ID, :GRID_ORDER, :SEARCH_AGREGATE)"));
        // The one list filtered by tick: fields may contain columns the user has not chosen, while
        // types and conditions are stored in full.
        addRows(*fieldRows, fields, {same("TYPE_ID"), same("PARAM_ID"), same("GRID_ORDER"), same("SEARCH_AGREGATE")},
                true);
    });
    // Only a stored search gives its id; a failure propagates with none.
    newSearchId = id;
}

// ---- worker threads ----

void TChildDM::StartFilterThread(const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results,
                                 QObject* window)
{
    // No pointer to the thread object is kept, so this class cannot stop it or wait for it later.
    // The shared pointer lets the caller keep its own reference to the results list, which lives
    // as long as either side holds it.
    new TApplyFilterThred(UserID, objId, LevelID, std::move(results), window);
}

void TChildDM::StartSearchThread(const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results,
                                 QObject* window)
{
    new TApplySearchThread(UserID, objId, LevelID, std::move(results), window);
}

} // namespace velmor
