// The search definition's state without its window: the rules of the grids'
// texts and of the picker, and every step on the school fixture.

#include "halvex/lists/search/SearchDefinition.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "testsupport/ScriptedPrompts.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <set>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Type ids of the school fixture. The tests build their chains from them, from the school down
// through stage and class to the pupil or the worker.
constexpr int kSchoolType = 2;
constexpr int kStageType = 77;
constexpr int kClassType = 8;
constexpr int kPupilType = 10;
constexpr int kWorkerType = 14;
const QString kIntEditor = QStringLiteral("TEditIntForm");

// The five operator sets differ in two ways: whether values can be ordered, and whether the field
// can be asked for emptiness. The number set for the tagged kinds has no question for emptiness.
const QStringList kAllCompared{"=", "<>", ">", "<", ">=", "<=", "пусто", "не пусто"};
const QStringList kListOps{"=", "<>", "пусто", "не пусто"};
const QStringList kTextOps{"=", "<>", "пусто", "не пусто", "по маске"};
const QStringList kNumberOps{"=", "<>", ">", "<", ">=", "<="};

// Kinds 17 and 19 are decided by their tag, so without a known one they offer nothing. The other
// kinds here are listed without a tag, and a null kind has to give an empty list too.
TEST(SearchRules, OperatorsFollowTheParametersKindAndTag)
{
    struct Case
    {
        QVariant kind;
        QVariant tag;
        QStringList offered;
    };
    const QList<Case> cases = {
        {1, {}, kAllCompared},        {2, {}, kAllCompared},          {4, {}, kAllCompared},
        {6, {}, kListOps},            {13, {}, kListOps},             {7, {}, kTextOps},
        {8, {}, kTextOps},            {9, {}, kTextOps},              {10, {}, kTextOps},
        {17, "NOT_DEL", kNumberOps},  {17, "INTEGER", kNumberOps},    {19, "NOT_DEL", kNumberOps},
        {19, "INTEGER", kNumberOps},  {17, "STRING", kTextOps},       {19, "STRING", kTextOps},
        {17, {}, {}},                 {19, "OTHER", {}},              {18, {}, {"=", "по маске"}},
        {3, {}, {}},                  {5, {}, {}},                    {11, {}, {}},
        {VarNull(), VarNull(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchOperatorTexts(c.kind, c.tag), c.offered)
            << c.kind.toString().toStdString() << " " << c.tag.toString().toStdString();
    // Every text maps back onto its code and the code onto the text.
    for (const QString& code : QStringList{"=", "<>", ">", "<", ">=", "<=", "empty", "not_empty", "mask"})
        EXPECT_EQ(SearchOperatorCode(SearchOperatorText(code)), code);
    // An unknown code gives an empty text instead of being passed through.
    EXPECT_TRUE(SearchOperatorText(QStringLiteral("like")).isEmpty());
    EXPECT_EQ(SearchTermText("or"), QStringLiteral("Поиск по условию \"ИЛИ\""));
    EXPECT_EQ(SearchViewText("not_exist"), QStringLiteral("Объект не существует"));
}

// The picker is stricter than the operator rules: kind 17 with NOT_DEL and kind 19 with STRING
// have operators in the test above and still must not be offered here.
TEST(SearchRules, ThePickerOffersOnlySearchableKindsOfItsTypeOnce)
{
    TAssociativeArrayList fields;
    const auto add = [&](int typeId, int paramId, QVariant kind, QVariant tag) {
        TAssociativeArray* r = fields.Add();
        r->SetValue("TYPE_ID", typeId);
        r->SetValue("PARAM_ID", paramId);
        r->SetValue("PARAM_TYPE", kind);
        r->SetValue("TAG", tag);
    };
    // Searchable: 1, 2, 4, 6, 7, 8, 9, 10, 13, 18; 17 STRING and INTEGER; 19 NOT_DEL.
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18})
        add(kPupilType, 100 + kind, kind, VarNull());
    add(kPupilType, 200, 17, "STRING");
    add(kPupilType, 201, 17, "INTEGER");
    add(kPupilType, 202, 17, "NOT_DEL");
    add(kPupilType, 203, 17, VarNull());
    add(kPupilType, 204, 19, "NOT_DEL");
    add(kPupilType, 205, 19, "STRING");
    add(kPupilType, 206, VarNull(), VarNull());
    add(kClassType, 101, 1, VarNull()); // another type
    add(kPupilType, 101, 1, VarNull()); // the type read twice

    QList<int> offered;
    // The function returns row indexes into the field list, not parameter ids, so each has to be
    // looked up. Parameter 101 occurs three times in the rows, and just its first row under the
    // pupil type may come back.
    for (const int i : SearchableFieldRows(fields, kPupilType))
        offered.append(fields.GetItem(i)->GetValue("PARAM_ID").toInt());
    EXPECT_EQ(offered, (QList<int>{101, 102, 104, 106, 107, 108, 109, 110, 113, 118, 200, 201, 204}));
}

// The order of the members matters: the module is built with pointers into the host and to the
// task, and being declared after both it is destroyed before them.
struct SearchDefinitionTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    testsupport::ScriptedPrompts prompts;
    std::unique_ptr<liststest::ListsDialogs> dialogs = std::make_unique<liststest::ListsDialogs>();

    SearchDefinitionTest()
    {
        // The level is put into the task before the module is built from it.
        task.SetValue("LEVEL_ID", kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        dm->CurrentTypeID = kSchoolType;
    }

    // Gives the place of the type among the offered ones, or a negative number when it is not
    // offered. The tests use the sign as the answer.
    static int offered(const TSearchDefinition& d, int typeId)
    {
        return d.OfferedTypes().IndexOfValue("TYPE_ID", typeId);
    }
    // A failed ASSERT leaves just this helper and not the calling test, which goes on with a
    // shorter chain; the first failure reported is then the one to look at.
    static void addType(TSearchDefinition& d, int typeId)
    {
        const int at = offered(d, typeId);
        ASSERT_GE(at, 0) << typeId;
        ASSERT_TRUE(d.AddObject(at));
    }
    // The field row of the parameter read for the type row.
    static int field(const TSearchDefinition& d, int typePos, int paramId)
    {
        // A parameter id alone is not enough, since the field rows hold the fields of the whole
        // chain. The search is therefore limited to the rows of the given type.
        for (const int i : d.FieldsOf(typePos))
            if (d.FieldRows().GetItem(i)->GetValue("PARAM_ID").toInt() == paramId)
                return i;
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and -1 is returned.
        ADD_FAILURE() << "no field " << paramId;
        return -1;
    }
    static QList<int> typeIds(const TSearchDefinition& d)
    {
        QList<int> out;
        for (int i = 0; i < d.TypeRows().GetCount(); ++i)
            out.append(d.TypeRows().GetItem(i)->GetValue("TYPE_ID").toInt());
        return out;
    }
    // The set refuses a second insert of the same number, which shows up as false in the pair's
    // second member.
    static void expectUniqueRowIndexes(const TAssociativeArrayList& list)
    {
        std::set<int> seen;
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_TRUE(seen.insert(list.GetItem(i)->GetValue("ROW_INDEX").toInt()).second)
                << "ROW_INDEX " << list.GetItem(i)->GetValue("ROW_INDEX").toInt() << " twice";
    }
    // The scripted integer editor answers OK with VAL.
    void editorWrites(const QVariant& val, int result = 1)
    {
        TAssociativeArray& writes = dialogs->EditorWrites(kIntEditor);
        // Clearing first keeps values of an earlier script from being written again.
        writes.Clear();
        writes.SetValue("VAL", val);
        dialogs->ScriptResult(kIntEditor, result);
    }
    QList<QVariant> stored(const QString& sql, const QVariant& id) const
    {
        QList<QVariant> out;
        // A database null becomes an invalid QVariant, so it can be compared with plain values in
        // the expected lists.
        for (const auto& row : f.school.rows(sql, {{"ID", fb::Value::fromVariant(id)}}))
            out.append(row[0].isNull() ? QVariant() : row[0].toVariant());
        return out;
    }
};

// A chain can be shortened from its end alone, because each type is offered as a child of the one
// before it. Removing a type has to take its conditions and fields along and offer the children of
// the new last type.
TEST_F(SearchDefinitionTest, OnlyTheLastTypeGoesAndTakesItsConditionsAndFields)
{
    TSearchDefinition d(dm.get());
    ASSERT_TRUE(d.SetTypeID(kSchoolType));
    EXPECT_TRUE(d.TypeRows().GetCount() == 0 && !d.SearchEnabled());
    addType(d, kStageType);
    addType(d, kClassType);
    EXPECT_EQ(typeIds(d), (QList<int>{kStageType, kClassType}));
    // The order counts from 0, so two types give 1.
    EXPECT_EQ(d.LastOrder(), 1);
    EXPECT_TRUE(d.SearchEnabled());
    // The chain grows one level deeper each time.
    EXPECT_LT(offered(d, kStageType), 0);
    EXPECT_GE(offered(d, kPupilType), 0);
    EXPECT_FALSE(d.IsLastType(0));
    EXPECT_TRUE(d.IsLastType(1));

    d.AddCondition(0, field(d, 0, 3001));
    d.AddCondition(1, field(d, 1, 48));
    d.AddCondition(1, field(d, 1, 48)); // one parameter may be chosen twice
    ASSERT_EQ(d.ConditionRows().GetCount(), 3);
    // Condition 0 belongs to the stage, 1 and 2 to the class. Both conditions on parameter 48 are
    // kept as rows of their own, told apart by ROW_INDEX.
    EXPECT_EQ(d.ConditionsOf(1), (QList<int>{1, 2}));
    // A new condition starts with "=" and no value in either field looked at here.
    const TAssociativeArray& c = *d.ConditionRows().GetItem(1);
    EXPECT_EQ(c.GetValue("SEARCH_TERM").toString(), "=");
    EXPECT_TRUE(VarIsNull(c.GetValue("VAL_I")) && c.GetValue("VAL_S").toString().isEmpty());
    expectUniqueRowIndexes(d.ConditionRows());

    ASSERT_TRUE(d.RemoveLastObject());
    EXPECT_EQ(typeIds(d), (QList<int>{kStageType}));
    EXPECT_EQ(d.LastOrder(), 0);
    // The class took its two conditions with it, so of three the stage's one is left.
    EXPECT_EQ(d.ConditionRows().GetCount(), 1);
    for (int i = 0; i < d.FieldRows().GetCount(); ++i)
        EXPECT_EQ(d.FieldRows().GetItem(i)->GetValue("TYPE_ID").toInt(), kStageType);
    // The children of the new last type are offered again.
    EXPECT_GE(offered(d, kClassType), 0);
    EXPECT_LT(offered(d, kStageType), 0);
    ASSERT_TRUE(d.RemoveLastObject());
    EXPECT_GE(offered(d, kStageType), 0) << "the start type's children";
    // With an empty chain there is nothing to remove, which is answered with false and not with an
    // error.
    EXPECT_FALSE(d.RemoveLastObject());
}

// Saving checks in steps: first that there is a type at all, then that the list part has a ticked
// field. Both refusals come back as results, and SEARCH_ADD is not called.
TEST_F(SearchDefinitionTest, SavingChecksTheChainAndStoresOnlyTheFieldsOfTheListPart)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    EXPECT_EQ(d.SaveDefinition(VarNull(), kSchoolType, "x", 1), TSearchSaveResult::NoTypes);
    EXPECT_EQ(SearchSaveMessage(TSearchSaveResult::NoTypes),
              QStringLiteral("Не заданы объекты для поиска. Сохранение невозможно."));

    addType(d, kStageType);
    addType(d, kClassType);
    addType(d, kPupilType);
    // Starts from no ticked field whatever adding the types has left, so that the second check is
    // the one that fails.
    d.ClearSelection();
    EXPECT_EQ(d.SaveDefinition(VarNull(), kSchoolType, "x", 1), TSearchSaveResult::NoTickedField);
    // Names the type row where the tick is missing, here the first one, the stage.
    EXPECT_EQ(d.FailedTypePos(), 0);
    EXPECT_TRUE(f.school.calls("SEARCH_ADD").isEmpty());

    // A "list", B "count", C "list": one tick under A is enough, C's go.
    d.SetTicked(field(d, 0, 3001), true);
    // View 1 is "count", as the stored views below show. It ends the list part: the pupil's type
    // after it keeps its view "list", but its fields no longer count.
    d.SetView(1, 1);
    d.SetTicked(field(d, 2, 55), true);
    ASSERT_EQ(d.SaveDefinition(VarNull(), kSchoolType, "x", 1), TSearchSaveResult::Saved);
    // Saving itself takes the tick away in memory, so the window shows the same as what was
    // stored.
    EXPECT_EQ(d.FieldRows().GetItem(field(d, 2, 55))->GetValue("IS_CHECKED").toInt(), 0);
    EXPECT_EQ(stored("SELECT PARAM_ID FROM FX_SEARCHFIELD WHERE SEARCH_ID = :ID", d.SearchID()),
              (QList<QVariant>{qlonglong(3001)}));
    // The views are stored for the whole chain, also for the type whose fields were dropped.
    EXPECT_EQ(stored("SELECT SEARCH_VIEW FROM FX_SEARCHTYPE WHERE SEARCH_ID = :ID ORDER BY SEARCH_ORDER", d.SearchID()),
              (QList<QVariant>{"list", "count", "list"}));
}

TEST_F(SearchDefinitionTest, StartingStoresANewActiveSearchThatLoadsBackWithUniqueRowIndexes)
{
    QVariant first;
    {
        // The first definition lives in its own block, so what the second one shows further down
        // must come from the stored search and not from shared rows.
        TSearchDefinition d(dm.get());
        d.SetTypeID(kSchoolType);
        addType(d, kStageType);
        addType(d, kClassType);
        // Sets the second type to the term "or", which the reloaded row confirms below.
        d.SetTerm(1, 1);
        d.AddCondition(1, field(d, 1, 48));
        // This operator needs no value, so the start is not refused for a condition without one.
        d.ChooseOperator(0, "не пусто");
        d.SetTicked(field(d, 0, 3001), true);
        d.SetTicked(field(d, 1, 49), true);
        ASSERT_EQ(d.StartSearch(), TSearchSaveResult::Saved);
        EXPECT_TRUE(d.ClosePermission());
        first = d.SearchID();
        ASSERT_EQ(d.StartSearch(), TSearchSaveResult::Saved);
        // Starting does not overwrite the search stored a moment ago.
        EXPECT_NE(d.SearchID(), first) << "every start asks for a new search";
        EXPECT_EQ(d.ShownName(), CurrentSearchName());
    }
    const auto adds = f.school.calls("SEARCH_ADD");
    ASSERT_EQ(adds.size(), 2);
    // A null id in the call is what asks the server for a new search; the flag IS_ACTIVE makes it
    // the one that is loaded the next time.
    EXPECT_TRUE(adds[0].arg("SEARCH_ID").isNull());
    EXPECT_EQ(adds[0].arg("IS_ACTIVE").toInt64(), 1);
    EXPECT_EQ(adds[0].arg("TYPE_ID").toInt64(), kSchoolType);
    EXPECT_EQ(adds[0].arg("SEARCH_NAME").toString(), "Текущий поиск");

    // A window of a new module loads the user's active search.
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    EXPECT_EQ(typeIds(d), (QList<int>{kStageType, kClassType}));
    EXPECT_EQ(d.TypeRows().GetItem(1)->GetValue("SEARCH_TERM").toString(), "or");
    ASSERT_EQ(d.ConditionRows().GetCount(), 1);
    const TAssociativeArray& c = *d.ConditionRows().GetItem(0);
    EXPECT_EQ(c.GetValue("PARAM_ID").toInt(), 48);
    EXPECT_EQ(c.GetValue("SEARCH_TERM").toString(), "not_empty");
    // The condition has to be attached to the class again, the second type of the loaded chain.
    EXPECT_EQ(d.ConditionsOf(1), (QList<int>{0}));
    EXPECT_EQ(d.FieldRows().GetItem(field(d, 0, 3001))->GetValue("IS_CHECKED").toInt(), 1);
    EXPECT_EQ(d.FieldRows().GetItem(field(d, 1, 49))->GetValue("IS_CHECKED").toInt(), 1);
    // A field used in a condition is not ticked by that; the two are stored apart.
    EXPECT_EQ(d.FieldRows().GetItem(field(d, 1, 48))->GetValue("IS_CHECKED").toInt(), 0);
    EXPECT_TRUE(d.DeleteEnabled());
    EXPECT_GE(offered(d, kPupilType), 0) << "the last type's children";
    // New rows after loading take indexes no row of their list has.
    addType(d, kPupilType);
    d.AddCondition(1, field(d, 1, 49));
    d.AddCondition(2, field(d, 2, 55));
    expectUniqueRowIndexes(d.TypeRows());
    expectUniqueRowIndexes(d.ConditionRows());
}

// A condition that compares with a value it does not have is refused before
// anything reaches the server, naming its field; one that asks whether the
// field is empty needs none.
TEST_F(SearchDefinitionTest, AConditionWithoutAValueIsRefusedNamingItsField)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    addType(d, kStageType);
    addType(d, kClassType);
    // Ticks the fields first, so the start cannot be turned down for a missing tick and the
    // condition is the one reason left.
    d.SelectAll();
    d.AddCondition(1, field(d, 1, 48));
    const QString caption = SearchParamCaption(*d.ConditionRows().GetItem(0));
    // With an empty caption the check of the message below would look for an empty pair of quotes
    // and say nothing about the field.
    ASSERT_FALSE(caption.isEmpty());
    for (const char* op : {"=", "по маске"}) {
        SCOPED_TRACE(op);
        d.ChooseOperator(0, op);
        // The exception is caught by hand because its message is checked too; reaching the line
        // after the start counts as a failure.
        try {
            d.StartSearch();
            ADD_FAILURE() << "no refusal";
        } catch (const os::Exception& e) {
            EXPECT_TRUE(e.message().contains("\"" + caption + "\"")) << e.what();
        }
        EXPECT_FALSE(d.ClosePermission());
        // The check has to run before the first call. Otherwise a search without its conditions
        // would be left on the server.
        EXPECT_TRUE(f.school.calls("SEARCH_ADD").isEmpty());
        EXPECT_TRUE(f.school.calls("SEARCHPARAMS_ADD").isEmpty());
    }
    d.ChooseOperator(0, "пусто");
    EXPECT_EQ(d.StartSearch(), TSearchSaveResult::Saved);
}

TEST_F(SearchDefinitionTest, ReopeningAndChoosingReloadOnlyWhatChanged)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    addType(d, kStageType);
    d.SetTicked(field(d, 0, 3001), true);
    ASSERT_EQ(d.Save("Ступени"), TSearchSaveResult::Saved);
    const QVariant saved = d.SearchID();
    // This type works as a marker: any reload would drop it, so finding it later proves that the
    // rows were left alone.
    addType(d, kClassType); // not stored

    f.school.clearCalls();
    // False means that nothing was loaded. The empty call log after it shows that the server was
    // not even asked.
    EXPECT_FALSE(d.SetTypeID(kSchoolType));
    EXPECT_EQ(typeIds(d), (QList<int>{kStageType, kClassType})) << "the same type keeps what it shows";
    EXPECT_TRUE(f.school.calls().isEmpty());
    const int current = d.SavedSearches().IndexOfValue("SEARCH_ID", saved);
    ASSERT_GE(current, 0);
    // Choosing the search that is already current is no change either, so its types are not read
    // again.
    EXPECT_FALSE(d.ChooseSavedSearch(current));
    EXPECT_TRUE(f.school.calls("SEARCHTYPES_GET").isEmpty());
    EXPECT_EQ(d.TypeRows().GetCount(), 2);

    // Another start type without a search of its own: an empty chain.
    EXPECT_TRUE(d.SetTypeID(kClassType));
    EXPECT_EQ(d.TypeRows().GetCount(), 0);
    EXPECT_TRUE(VarIsNull(d.SearchID()));
    EXPECT_GE(offered(d, kPupilType), 0);
    // Back to the school: its active search.
    EXPECT_TRUE(d.SetTypeID(kSchoolType));
    // Coming back from another type does load: the saved search returns with its name, and the
    // class added without saving is gone.
    EXPECT_EQ(d.SearchID(), saved);
    EXPECT_EQ(d.ShownName(), "Ступени");
    EXPECT_EQ(typeIds(d), (QList<int>{kStageType}));

    // Deleting asks nothing and empties the definition.
    ASSERT_TRUE(d.DeleteCurrent());
    EXPECT_TRUE(VarIsNull(d.SearchID()));
    EXPECT_EQ(d.TypeRows().GetCount(), 0);
    EXPECT_EQ(d.SavedSearches().IndexOfValue("SEARCH_ID", saved), -1);
    EXPECT_GE(offered(d, kStageType), 0);
    EXPECT_TRUE(prompts.shown().isEmpty());
}

// The store can fail in two ways: without giving back an id, which is reported as NotStored, or
// with an exception, which passes through. In both cases the window must not be allowed to close.
TEST_F(SearchDefinitionTest, AFailedStartClearsTheClosePermission)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    addType(d, kStageType);
    d.SelectAll();
    f.school.setBehaviour("SEARCH_ADD", "empty");
    EXPECT_EQ(d.StartSearch(), TSearchSaveResult::NotStored);
    EXPECT_FALSE(d.ClosePermission());
    EXPECT_TRUE(VarIsNull(d.SearchID()));
    f.school.setBehaviour("SEARCH_ADD", "raise", "Отказ сервера");
    // The failed start before has already cleared the permission. Setting it by hand makes visible
    // that the exception clears it as well.
    d.SetClosePermission(true);
    EXPECT_ANY_THROW(d.StartSearch());
    EXPECT_FALSE(d.ClosePermission());
    // The chain survives both failures, so the user can start again without building it anew.
    EXPECT_EQ(d.TypeRows().GetCount(), 1);
    // Opening it again gives the permission back.
    d.SetTypeID(kSchoolType);
    EXPECT_TRUE(d.ClosePermission());
}

TEST_F(SearchDefinitionTest, OwnerTypesAreTheSortedParentsAfterAnEmptyItem)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    addType(d, kStageType);
    addType(d, kClassType);
    addType(d, kWorkerType);
    int current = -1;
    // Stage, class and worker are in the chain, and the choices are asked for the worker's row.
    // Item 0 is empty and stands for no owner.
    EXPECT_EQ(d.OwnerChoices(2, current), (QStringList{"", "Класс", "Сотрудники"}));
    EXPECT_EQ(current, 0);
    d.ChooseOwner(2, 2);
    // The owner's id is looked up from the chosen item. It is 84 here and differs from the type id
    // 14 of the row itself, so the two must not be mixed up.
    EXPECT_EQ(d.TypeRows().GetItem(2)->GetValue("OWNER_TYPE_ID").toInt(), 84);
    EXPECT_EQ(d.TypeRows().GetItem(2)->GetValue("OWNER_TYPE_CAPTION").toString(), "Сотрудники");
    // Asked again for the current item alone: it has to follow the choice and point to item 2.
    d.OwnerChoices(2, current);
    EXPECT_EQ(current, 2);
    d.ChooseOwner(2, 0);
    // Choosing the empty item stores null, not an empty caption's id.
    EXPECT_TRUE(VarIsNull(d.TypeRows().GetItem(2)->GetValue("OWNER_TYPE_ID")));
}

TEST_F(SearchDefinitionTest, AFractionTakesEitherDecimalMarkInAnyLocale)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    addType(d, kStageType);
    addType(d, kClassType);
    addType(d, kPupilType);
    d.AddCondition(2, field(d, 2, kAverageMark));
    const TAssociativeArray& c = *d.ConditionRows().GetItem(0);
    // Keeps the default locale of the process, which the loop changes; it is put back after the
    // loop for the tests that follow.
    const QLocale before;
    // Two languages and two spellings make four rounds. Each has to give 3.7, so neither mark may
    // depend on the locale or be taken as a thousands separator.
    for (const QLocale::Language language : {QLocale::Russian, QLocale::English})
        for (const QString& text : QStringList{"3.7", "3,7"}) {
            QLocale::setDefault(QLocale(language));
            editorWrites(text);
            EXPECT_EQ(d.EditConditionValue(0), 1);
            EXPECT_DOUBLE_EQ(c.GetValue("VAL_F").toDouble(), 3.7) << text.toStdString() << " " << language;
            // The number goes to VAL_F, while VAL_S keeps the text as it was typed, with its own
            // decimal mark.
            EXPECT_EQ(c.GetValue("VAL_S").toString(), text);
            EXPECT_EQ(c.GetValue("PARAM_TYPE").toInt(), 2);
        }
    QLocale::setDefault(before);

    // No number: the error names the value and the parameter, and the
    // condition keeps its value.
    editorWrites("три");
    try {
        d.EditConditionValue(0);
        ADD_FAILURE() << "a text that is no number was taken";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Значение \"три\" параметра \"%1\" не является числом.").arg(SearchParamCaption(c)));
    }
    EXPECT_DOUBLE_EQ(c.GetValue("VAL_F").toDouble(), 3.7);
    // "3,7" is left from the last round of the loop; the refused text has replaced neither the
    // number nor the text.
    EXPECT_EQ(c.GetValue("VAL_S").toString(), "3,7");
    EXPECT_EQ(c.GetValue("PARAM_TYPE").toInt(), 2);
    // An editor that fails puts the kind back as well.
    editorWrites("4", browsertest::RecordedWindow::kFails);
    EXPECT_ANY_THROW(d.EditConditionValue(0));
    EXPECT_EQ(c.GetValue("PARAM_TYPE").toInt(), 2);
}

TEST_F(SearchDefinitionTest, SeniorityIsEnteredAsDaysAndKeepsItsKind)
{
    TSearchDefinition d(dm.get());
    d.SetTypeID(kSchoolType);
    addType(d, kStageType);
    addType(d, kClassType);
    addType(d, kWorkerType);
    d.AddCondition(2, field(d, 2, kTeachingSeniority));
    TAssociativeArray& c = *d.ConditionRows().GetItem(0);
    c.SetValue("TAG", "NOT_DEL"); // the server's tag of seniority
    // Kind 19 with this tag gets the number operators, which is why the tag has to be set before
    // they are asked for.
    EXPECT_EQ(d.OperatorChoices(0), kNumberOps);
    editorWrites("720");
    ASSERT_EQ(d.EditConditionValue(0), 1);
    // The editor is handed kind 1, an integer, because the seniority is typed as a number of days.
    // The condition itself has to have kind 19 again afterwards.
    EXPECT_EQ(dialogs->LastHanded.GetValue("PARAM_TYPE").toInt(), 1);
    EXPECT_TRUE(dialogs->LastHanded.GetValue("HINT_CAPTION").toString().startsWith("Стаж нужно вводить"));
    EXPECT_EQ(c.GetValue("PARAM_TYPE").toInt(), 19);
    // 720 days go to the integer field VAL_I, unlike a fraction, which goes to VAL_F.
    EXPECT_EQ(c.GetValue("VAL_I").toLongLong(), 720);
    EXPECT_EQ(c.GetValue("VAL_S").toString(), "720");
}

} // namespace
