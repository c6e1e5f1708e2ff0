/*
 * Drives the window that chooses a type's parameters and stores them as field sets, calling its
 * slots and actions directly and then reading the rows back from the test database. A set is one
 * FX_FIELDSET row plus one FX_FIELD row per parameter; IS_LAST 1 marks the current set, 0 a saved
 * set with a name. Tests seed such rows before opening the window, because it loads the current
 * set as it opens, and then compare the ticks in the tree model, the set id the window holds and
 * the stored rows. Server refusals and message boxes are scripted ahead of the click that meets
 * them.
 */
#include "halvex/lists/filters/FilterFieldsFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "platform/os/IniFile.h"
#include "testsupport/ScriptedPrompts.h"

#include <QComboBox>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kPupilType = 10;

// ModuleOnFixture supplies the data module, the school database and the settings path. The helpers
// address tree nodes by key: a plain number is a parameter, a key starting with T is a group.
struct FilterFieldsFormTest : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;

    std::unique_ptr<TFilterFieldsForm> open() const
    {
        return std::make_unique<TFilterFieldsForm>(nullptr, dm.get(), kPupilType);
    }
    // A field set of the admin for pupils, straight into the store.
    qint64 seedSet(const QString& name, int isLast, const QList<qint64>& params) const
    {
        // The id is drawn before the insert because the FX_FIELD rows refer to it and the caller
        // compares against it.
        const qint64 id =
            f.school.value("SELECT NEXT VALUE FOR FX_ID_GEN FROM RDB$DATABASE").toInt64();
        f.school.exec("INSERT INTO FX_FIELDSET (FILTERFIELDSSET_ID, USER_ID, LEVEL_ID, TYPE_ID, "
                      "FILTERFIELDSSET_NAME, "
                      "IS_LAST) VALUES (:ID, :U, :L, :T, :N, :LAST)",
                      {{"ID", id},
                       {"U", kAdminUser},
                       {"L", kBrowserLevel},
                       {"T", kPupilType},
                       {"N", isLast ? fb::Value() : fb::Value(name)},
                       {"LAST", isLast}});
        // Field ids come from the generator in the order of params, so reading ORDER BY ID gives
        // {55, 57} back for params {55, 57}.
        for (const qint64 p : params)
            f.school.exec("INSERT INTO FX_FIELD (ID, FILTERFIELDSSET_ID, PARAM_ID) "
                          "VALUES (NEXT VALUE FOR FX_ID_GEN, :ID, :P)",
                          {{"ID", id}, {"P", p}});
        return id;
    }
    QList<qint64> storedFields(const QVariant& setId) const
    {
        QList<qint64> out;
        for (const auto& row : f.school.rows(
                 "SELECT PARAM_ID FROM FX_FIELD WHERE FILTERFIELDSSET_ID = :ID ORDER BY ID",
                 {{"ID", fb::Value::fromVariant(setId)}}))
            out.append(row[0].toInt64());
        return out;
    }
    // Pairs each stored field with its set id, so a comparison also notices a half-written new set
    // or an emptied old one, which storedFields for one known id would miss.
    QList<std::pair<qint64, qint64>> allFields() const
    {
        QList<std::pair<qint64, qint64>> out;
        for (const auto& row :
             f.school.rows("SELECT FILTERFIELDSSET_ID, PARAM_ID FROM FX_FIELD ORDER BY ID"))
            out.append({row[0].toInt64(), row[1].toInt64()});
        return out;
    }
    static int rowOf(TFilterFieldsForm& w, const QString& key)
    {
        const int row = w.Fields().FindKey(key);
        // ASSERT cannot be used in a function that returns a value, so a missing key is reported
        // here and the negative row still goes on to the caller.
        EXPECT_GE(row, 0) << key.toStdString();
        return row;
    }
    static bool ticked(TFilterFieldsForm& w, const QString& key)
    {
        return w.Fields().IsChecked(rowOf(w, key));
    }
    static void tick(TFilterFieldsForm& w, const QString& key, bool on = true)
    {
        // A check box in an item view also writes Qt::CheckStateRole through the model, so the
        // rules for groups and children run here as they do for a click.
        w.Fields().setData(w.Fields().IndexOfRow(rowOf(w, key)), on ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
    }
    static QStringList checkedKeys(TFilterFieldsForm& w)
    {
        TAssociativeArrayList list;
        w.GetCheckedFields(list);
        QStringList keys;
        for (int i = 0; i < list.GetCount(); ++i)
            keys.append(VarKeyText(list.GetItem(i)->GetValue("PARAM_ID")));
        return keys;
    }
};

} // namespace

TEST_F(FilterFieldsFormTest, GroupTicksFollowTheFrameworksRulesNotQtsTristate)
{
    // The stored set holds the address, the only member of its composite group.
    seedSet({}, 1, {103});
    auto w = open();
    EXPECT_TRUE(ticked(*w, "TT3109"))
        << "a group whose children are all ticked shows ticked after loading";
    EXPECT_FALSE(ticked(*w, "T5")) << "its tab holds unticked parameters";

    // The stored tick on 103 has to go first; otherwise the checks on TT3109 and 103 below could
    // not show how far a tick on T5 reaches.
    w->actClearSelection->trigger();
    tick(*w, "T5");
    EXPECT_TRUE(ticked(*w, "3101"));
    EXPECT_TRUE(ticked(*w, "3108"));
    EXPECT_FALSE(ticked(*w, "TT3109")) << "a sub-group keeps its tick";
    EXPECT_FALSE(ticked(*w, "103")) << "and so do its children";

    // Unticking a child leaves the group's display as it was.
    tick(*w, "3101", false);
    EXPECT_TRUE(ticked(*w, "T5"));
    EXPECT_FALSE(checkedKeys(*w).contains("T5"));

    // A group ticked over unticked children: inverted, the children are all
    // ticked and the group is recomputed (a plain flip would untick it).
    tick(*w, "TT3109");
    tick(*w, "103", false);
    EXPECT_TRUE(ticked(*w, "TT3109"));
    w->actInvertSelection->trigger();
    EXPECT_TRUE(ticked(*w, "103"));
    EXPECT_TRUE(ticked(*w, "TT3109"));

    // Groups are never collected.
    w->actSelectAll->trigger();
    const QStringList keys = checkedKeys(*w);
    EXPECT_TRUE(keys.contains("103"));
    EXPECT_TRUE(keys.contains("441")) << "a linked type's parameter";
    for (const QString& key : keys)
        EXPECT_FALSE(key.startsWith(u'T')) << key.toStdString();
}

TEST_F(FilterFieldsFormTest, ApplyStoresOnlyTheTickedFieldsAsTheCurrentSet)
{
    auto w = open();
    // Starts from no ticks, so the stored set can hold nothing but the two parameters ticked next.
    w->actClearSelection->trigger();
    tick(*w, "55");
    tick(*w, "89");
    w->btnApplyClick();
    EXPECT_EQ(w->result(), TFilterFieldsForm::mrOk);
    const QVariant id = w->GetFieldsSetID();
    ASSERT_FALSE(VarIsNull(id));
    EXPECT_EQ(w->Header().GetValue("IS_LAST").toInt(), 1);
    EXPECT_EQ(storedFields(id), (QList<qint64>{55, 89}));
    EXPECT_FALSE(w->btnDeleteFilterFieldSet->isEnabled()) << "the current set is never deleted";

    // The module reads the current set back.
    TAssociativeArray header;
    // The header goes in with the type alone; GetFilterFieldsSet completes it for the current set,
    // and GetFilterFields then needs that completed header.
    header.SetValue("TYPE_ID", kPupilType);
    dm->GetFilterFieldsSet(kPupilType, header);
    TAssociativeArrayList fields;
    dm->GetFilterFields(header, fields);
    ASSERT_EQ(fields.GetCount(), 2);
    EXPECT_EQ(fields.GetItem(1)->GetValue("PARAM_ID").toLongLong(), 89);

    // Without a tick the new current set has no fields.
    w->actClearSelection->trigger();
    w->btnApplyClick();
    EXPECT_TRUE(storedFields(w->GetFieldsSetID()).isEmpty());
}

TEST_F(FilterFieldsFormTest, SavedSetsAreSavedUnderANewNameBesideTheOldOneAndDeletedOnlyWhenSaved)
{
    const qint64 first = seedSet("Первый", 0, {55});
    auto w = open();
    // A saved set is listed but not loaded on opening, so there is nothing to delete until it is
    // chosen.
    ASSERT_EQ(w->cbFilterFieldSets->count(), 1);
    EXPECT_FALSE(w->btnDeleteFilterFieldSet->isEnabled());

    w->cbFilterFieldSetsChosen(0);
    EXPECT_EQ(w->GetFieldsSetID().toLongLong(), first);
    EXPECT_TRUE(w->btnDeleteFilterFieldSet->isEnabled());
    EXPECT_TRUE(ticked(*w, "55"));

    tick(*w, "56");
    // The typed name decides the outcome: a new name gives a new id and leaves the first set at
    // {55}, while the new one takes all present ticks, 55 and 56.
    w->cbFilterFieldSets->setEditText("Второй");
    w->btnAddFilterFieldsSetClick();
    const qint64 second = w->GetFieldsSetID().toLongLong();
    EXPECT_NE(second, first);
    EXPECT_EQ(storedFields(first), QList<qint64>{55});
    EXPECT_EQ(storedFields(second), (QList<qint64>{55, 56}));
    EXPECT_EQ(w->cbFilterFieldSets->count(), 2);

    // Under its own name the set is stored over.
    tick(*w, "57");
    w->btnAddFilterFieldsSetClick();
    EXPECT_EQ(w->GetFieldsSetID().toLongLong(), second);
    EXPECT_EQ(storedFields(second), (QList<qint64>{55, 56, 57}));

    w->btnDeleteFilterFieldSetClick();
    EXPECT_EQ(f.school
                  .value("SELECT COUNT(*) FROM FX_FIELDSET WHERE FILTERFIELDSSET_ID = :ID",
                         {{"ID", second}})
                  .toInt64(),
              0);
    EXPECT_EQ(w->cbFilterFieldSets->count(), 1);
}

TEST_F(FilterFieldsFormTest, TheCurrentSetSavedWithoutANameIsNamedByTheRule)
{
    seedSet("Новый набор полей 1", 0, {55});
    seedSet({}, 1, {56});
    // The current set {56} is loaded but has no entry among the saved names, hence index -1.
    // Saving it without typing a name skips the taken number 1 and gives 2.
    auto w = open();
    EXPECT_EQ(w->cbFilterFieldSets->currentIndex(), -1);
    w->btnAddFilterFieldsSetClick();
    EXPECT_EQ(w->Header().GetValue("FILTERFIELDSSET_NAME").toString(), "Новый набор полей 2");
    EXPECT_EQ(storedFields(w->GetFieldsSetID()), QList<qint64>{56});
}

TEST_F(FilterFieldsFormTest, OpenFieldsSetMakesAStoredSetTheCurrentOne)
{
    const qint64 id = seedSet("Импорт", 0, {55, 57});
    auto w = open();
    // Takes effect in the store at once, without Apply: IS_LAST goes from 0 to 1 while the id and
    // the fields stay the same.
    w->OpenFieldsSet(id);
    EXPECT_EQ(w->GetFieldsSetID().toLongLong(), id);
    EXPECT_EQ(
        f.school
            .value("SELECT IS_LAST FROM FX_FIELDSET WHERE FILTERFIELDSSET_ID = :ID", {{"ID", id}})
            .toInt64(),
        1);
    EXPECT_EQ(checkedKeys(*w), (QStringList{"55", "57"}));
    EXPECT_EQ(storedFields(id), (QList<qint64>{55, 57}));
}

TEST_F(FilterFieldsFormTest, AFailedApplyShowsTheErrorAndKeepsTheTicksAndTheStore)
{
    seedSet("Сохранённый", 0, {55, 56});
    auto w = open();
    const QVariant before = w->GetFieldsSetID();
    w->actClearSelection->trigger();
    tick(*w, "57");
    tick(*w, "3101");
    // Taken before the failure, so the comparison at the end covers the rows of all sets.
    const auto stored = allFields();

    f.school.setBehaviour("FILTERFIELD_ADD", "raise", "Отказ сервера");
    // The message comes up inside the click, so its answer has to be scripted beforehand.
    prompts.answerMessage(os::ModalResult::OK, "Отказ сервера");
    w->btnApplyClick();
    EXPECT_NE(w->result(), TFilterFieldsForm::mrOk);
    EXPECT_EQ(checkedKeys(*w), (QStringList{"57", "3101"}));
    // Only a saved set is seeded, so the window may hold no id at all; the second half accepts
    // null before and after.
    EXPECT_TRUE(VarEquals(w->GetFieldsSetID(), before) ||
                (VarIsNull(before) && VarIsNull(w->GetFieldsSetID())));
    EXPECT_EQ(allFields(), stored);
    // A failed apply must also end its transaction, not just restore the window.
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}

TEST_F(FilterFieldsFormTest, GeometryComesBackOnlyWhenAllFourKeysAreStored)
{
    struct Case
    {
        QStringList keys;
        bool placed;
    };
    for (const Case& c :
         {Case{{"X", "Y", "Width", "Height"}, true}, Case{{"X", "Y", "Width"}, false}}) {
        // Closing the window writes all four keys, so without this the Height stored by the first
        // case would complete the three keys of the second.
        QFile::remove(iniPath());
        {
            os::IniFile ini(iniPath());
            const QMap<QString, int> values{{"X", 31}, {"Y", 42}, {"Width", 503}, {"Height", 604}};
            for (const QString& key : c.keys)
                ini.writeInteger(TFilterFieldsForm::GeometrySection(), key, values[key]);
        }
        auto w = open();
        // The place counts as restored only if position and size both match; for three keys the
        // whole comparison must come out false.
        EXPECT_EQ(w->pos() == QPoint(31, 42) && w->size() == QSize(503, 604), c.placed)
            << c.keys.size() << " keys";
        w->done(TFilterFieldsForm::mrCancel);
        os::IniFile ini(iniPath());
        EXPECT_TRUE(ini.valueExists(TFilterFieldsForm::GeometrySection(), "Height"))
            << "closing stores the place";
    }
}

TEST_F(FilterFieldsFormTest, TheModuleKeepsOneWindowThatGivesTheCurrentSetsFieldsForAType)
{
    // Stored as 57, 55 but expected with 55 first: the list does not follow the order of storing.
    seedSet({}, 1, {57, 55});
    // Has to exist before the first GetFilterFieldsForm, or the creation of the window would go
    // unrecorded.
    liststest::ListsDialogs dialogs;
    QObject* window = dm->GetFilterFieldsForm();
    EXPECT_EQ(dm->GetFilterFieldsForm(), window);
    EXPECT_EQ(dialogs.Created, QStringList{"TFilterFieldsForm"});

    // As the object window's export asks for the ticked fields.
    auto& fields = WindowAs<IFilterFieldsWindow>(window);
    // The window is never shown here; giving it the type is enough for GetCheckedFields to answer
    // from the stored current set.
    fields.SetTypeID(kPupilType);
    TAssociativeArrayList list;
    fields.GetCheckedFields(list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0)->GetValue("PARAM_ID").toLongLong(), 55);
    EXPECT_EQ(list.GetItem(0)->GetValue("PARAM_CAPTION").toString(), "Фамилия");
}
