// EditObjectParam carrying out its decision with the recording factory's
// stub editors, on the school fixture.

#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "testsupport/RecordingShell.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// The member order matters: dm is declared last and so destroyed first. It is built on the
// addresses of task and of the host's current user, and both must outlive it.
struct ParamEditDispatchTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    browsertest::RecordingDialogs dialogs;
    testsupport::RecordingShell shell;
    std::unique_ptr<TChildDM> dm;

    ParamEditDispatchTest()
    {
        // The module receives the task by pointer, so the level is stored before the module is
        // built and is in place from its first look at the task.
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    }
    // Builds the record handed to EditObjectParam. OBJ_ID is written before the listed keys, so a
    // list that names OBJ_ID replaces pupil 1. Keys are decoded as Latin-1 while QVariant reads a
    // const char* value as UTF-8, so Cyrillic may stand in the values but not in the keys.
    std::unique_ptr<TAssociativeArray> record(std::initializer_list<std::pair<const char*, QVariant>> keys)
    {
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil1));
        for (const auto& [k, v] : keys)
            r->SetValue(QString::fromLatin1(k), v);
        return r;
    }
};

} // namespace

TEST_F(ParamEditDispatchTest, AnEditorAnsweringOkWritesTheRecordAndIsFreed)
{
    // Kind 8 with no TAG leads to the list editor, so the stub is scripted under the name
    // TEditListForm; the scripted result 1 becomes the return value 1.
    auto r = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 8}, {"PARAM_ID", 57}, {"VAL", "Петрович"}});
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(QStringLiteral("VAL"), QStringLiteral("Ильич"));
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    EXPECT_EQ(EditObjectParam(dm.get(), r.get(), false), 1);
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), "Ильич");
    // The order is part of the check: the client function's object is created before the editor,
    // even for a record without DO_FUNC.
    EXPECT_EQ(dialogs.Created, (QStringList{"VelmorFunctions", "TEditListForm"}));
    EXPECT_EQ(dialogs.Destroyed(), QStringList{"TEditListForm"});
    // LastHanded keeps the record as the editor received it, so it still shows the old value after
    // the stub has written the new one into r.
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("VAL")).toString(), "Петрович");

    // Cancel, and any other result, give 2; the editor is freed as well.
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 6);
    EXPECT_EQ(EditObjectParam(dm.get(), r.get(), false), 2);
    // Destroyed() adds up over the whole test, so the second editor makes the count 2. Created, in
    // contrast, is cleared by hand before the calls that must create nothing.
    EXPECT_EQ(dialogs.Destroyed().size(), 2);
    // Without a data module nothing is asked.
    dialogs.Created.clear();
    EXPECT_EQ(EditObjectParam(nullptr, r.get(), false), 2);
    EXPECT_EQ(EditObjectParam(dm.get(), nullptr, false), 2);
    EXPECT_TRUE(dialogs.Created.isEmpty());
}

TEST_F(ParamEditDispatchTest, ClientFunctionFilesAndPictures)
{
    // A read-only file opens and never asks the client function.
    f.host->Connector().DataFolder = f.school.dir();
    auto file = record({{"EDIT_TYPE", 0}, {"PARAM_TYPE", 11}, {"VAL", "дело.doc"}, {"BLOB_ID", VarNull()}});
    EXPECT_EQ(EditObjectParam(dm.get(), file.get(), false), 2);
    // The shell's calls add up too: 1 after the read-only file, 2 after the editable one, and
    // still 2 after the forced edit, which shows that force skips opening.
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_TRUE(dialogs.Created.isEmpty());

    // Editable: the stored file opens instead of the editor, unless forced.
    file->SetValue(QStringLiteral("EDIT_TYPE"), 1);
    // The editor's result is scripted before a call that must not reach it. The 2 that call
    // returns therefore comes from the opened file, since an editor would have given 1.
    dialogs.ScriptResult(QStringLiteral("TEditFileForm"), 1);
    EXPECT_EQ(EditObjectParam(dm.get(), file.get(), false), 2);
    EXPECT_EQ(shell.calls().size(), 2);
    EXPECT_EQ(EditObjectParam(dm.get(), file.get(), true), 1);
    EXPECT_EQ(shell.calls().size(), 2);
    EXPECT_EQ(dialogs.Created.last(), "TEditFileForm");
    shell.setResult(false); // nothing opened: the editor
    EXPECT_EQ(EditObjectParam(dm.get(), file.get(), false), 1);

    // A picture the viewer showed needs no editor.
    auto picture = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 12}, {"VAL", "фото.png"}});
    dialogs.Created.clear();
    // The stub viewer now reports the picture as shown, which ends the call with 2. For the
    // editable record the client function's object comes before the viewer; with EDIT_TYPE 0 the
    // viewer is created alone.
    dialogs.PictureShown = true;
    EXPECT_EQ(EditObjectParam(dm.get(), picture.get(), false), 2);
    EXPECT_EQ(dialogs.Created, (QStringList{"VelmorFunctions", "TPictureViewForm"}));
    picture->SetValue(QStringLiteral("EDIT_TYPE"), 0);
    dialogs.Created.clear();
    EXPECT_EQ(EditObjectParam(dm.get(), picture.get(), false), 2);
    EXPECT_EQ(dialogs.Created, QStringList{"TPictureViewForm"});

    // The client function: RC 5 leads on to the editor, RC 1 (the function
    // edited the value) ends with 1 for the caller to store, another RC or
    // none ends with 2.
    auto number = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 1}, {"DO_FUNC", 1}});
    // This answer stays in force for the four cases below. With RC 1 the result is 1 as well, so
    // the editor flag is what tells the two ways apart.
    dialogs.ScriptResult(QStringLiteral("TEditIntForm"), 1);
    struct Case
    {
        QVariant rc;
        int expected;
        bool editor;
    };
    for (const Case& c : {Case{5, 1, true}, Case{1, 1, false}, Case{3, 2, false}, Case{QVariant(), 2, false}}) {
        // A fresh map in each round keeps the RC of the round before from leaking in. The last
        // case leaves it empty: the function answered, but without an RC.
        dialogs.FunctionResult = QMap<QString, QVariant>{};
        if (c.rc.isValid())
            dialogs.FunctionResult->insert(QStringLiteral("RC"), c.rc);
        dialogs.Created.clear();
        EXPECT_EQ(EditObjectParam(dm.get(), number.get(), false), c.expected) << c.rc.toInt();
        EXPECT_EQ(dialogs.Created.contains(QStringLiteral("TEditIntForm")), c.editor) << c.rc.toInt();
    }
}

TEST_F(ParamEditDispatchTest, SubtypeCostAddressFilterAndTheDeletedValue)
{
    // The subtype editor gets the COST of parameter 10 of the current list.
    auto subtype = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 6}, {"TAG", "OU_PODVID"}});
    // The list of parameters has no parameter 10 yet, so the lookup of its COST throws. The
    // exception is caught by hand because its text is checked, not just its type.
    try {
        EditObjectParam(dm.get(), subtype.get(), false);
        ADD_FAILURE() << "no parameter 10";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), "Таблица не содержит параметр с PARAM_ID = 10");
    }
    dm->Params.Add()->SetValue(QStringLiteral("PARAM_ID"), qlonglong(10));
    // Item 0 is the record added on the line above only because the list was empty until then; a
    // parameter added earlier in this test would get the COST instead.
    dm->Params.GetItem(0)->SetValue(QStringLiteral("COST"), 12.0);
    EditObjectParam(dm.get(), subtype.get(), false);
    EXPECT_EQ(dialogs.Created.last(), "TOUSubtypeEditorForm");
    EXPECT_EQ(dialogs.LastEditorOptions.KindCost.toDouble(), 12.0);
    EXPECT_EQ(dialogs.Destroyed().last(), "TOUSubtypeEditorForm");

    // The TAG outranks the kind: kind 8 alone would open TEditListForm.
    auto shortName = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 8}, {"TAG", "OU_SHORTNAME"}});
    EditObjectParam(dm.get(), shortName.get(), false);
    EXPECT_EQ(dialogs.Created.last(), "TEditOUListForm");

    auto address = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 18}, {"FILTER", true}});
    EditObjectParam(dm.get(), address.get(), false);
    EXPECT_EQ(dialogs.Created.last(), "TEditAddressForm");
    EXPECT_TRUE(dialogs.LastEditorOptions.FilterMode);
    // Switching FILTER off in the same record checks that the options are worked out anew for each
    // call and do not keep the filter mode of the last one.
    address->SetValue(QStringLiteral("FILTER"), false);
    EditObjectParam(dm.get(), address.get(), false);
    EXPECT_FALSE(dialogs.LastEditorOptions.FilterMode);

    // An absent value comes with its last deleted one; a present one does not.
    f.school.setValue(kPupil3, 57, "Сергеевич");
    f.school.exec(QStringLiteral("UPDATE VALS SET IS_DEL = 1 WHERE OBJ_ID = :O AND PARAM_ID = 57"), {{"O", kPupil3}});
    auto deleted = record({{"EDIT_TYPE", 1}, {"PARAM_TYPE", 8}, {"PARAM_ID", 57}, {"IS_EXISTS", 0}});
    // record() has put pupil 1 into OBJ_ID, but the deleted value belongs to pupil 3, so the
    // object is changed before the call.
    deleted->SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil3));
    f.school.clearCalls();
    EditObjectParam(dm.get(), deleted.get(), false);
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_GET")).size(), 1);
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("DEL_VAL")).toString(), "Сергеевич");
    // A null IS_EXISTS is not taken for 0: the value counts as present and no VAL_GET is sent.
    deleted->SetValue(QStringLiteral("IS_EXISTS"), VarNull());
    f.school.clearCalls();
    EditObjectParam(dm.get(), deleted.get(), false);
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_GET")).isEmpty());
}
