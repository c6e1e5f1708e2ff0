// The host program's start-up through the same function main() calls: its
// failures, the production dialog factory, and the browser it opens on a
// copy of the demo school.

#include "HostProgram.h"

#include "ChildDMUnit.h"
#include "DemoSchool.h"
#include "FrameworkHost.h"
#include "HostServices.h"
#include "HostTestSupport.h"
#include "MainUnit.h"
#include "ScriptedPrompts.h"
#include "VelmorDMConnectorUnit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace testsupport::school;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(HostStartUp, AFailureShowsOneErrorBoxAndEndsWithANonZeroCode)
{
    browsertest::RegistryScope registry;
    QTemporaryDir dir;
    const QString missingBase = dir.filePath(QStringLiteral("missing/BASE.FDB"));
    const QString iniNamingIt = dir.filePath(QStringLiteral("host.ini"));
    WriteFile(iniNamingIt, "[Databases]\nBase=" + missingBase.toUtf8() + "\nBlob=" + missingBase.toUtf8() + "\n");
    const struct
    {
        QString ini;
        QString says;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("не найден")},
        {iniNamingIt, missingBase},
    };
    for (const auto& c : cases) {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, c.says);
        EXPECT_NE(halvexhost::RunHost({QStringLiteral("HalvexHost"), QStringLiteral("/ini=") + c.ini}), 0);
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
        EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Ошибка инициализации"));
        // Nothing stays installed.
        EXPECT_EQ(velmor::MainMDIForm, nullptr);
        EXPECT_EQ(velmor::VelmorDMConnector, nullptr);
    }
}

TEST(ProductionDialogs, EveryWindowNotBuiltYetIsNotAvailable)
{
    browsertest::HostOnFixture f;
    velmor::TAssociativeArray task;
    task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
    task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
    velmor::TChildDM dm(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    halvexhost::ProductionDialogs dialogs;
    QObject verifyForm;
    velmor::TAssociativeArray verifier;
    velmor::TAssociativeArray typeRecord;
    typeRecord.SetValue(QStringLiteral("TYPE_ID"), 10);
    velmor::TAssociativeArrayList objects;
    velmor::TAssociativeArrayList fields;

    // A window that lands sets its row to built.
    struct Case
    {
        QString window;
        bool built;
        std::function<std::unique_ptr<QObject>()> create;
    };
    QList<Case> cases = {
        {"TObjectFilterForm", false, [&] { return dialogs.CreateFilteredListForm(dm); }},
        {"TObjectFilterFormPupilByName", false, [&] { return dialogs.CreateByNameSearchForm(dm); }},
        {"TMovement_JournalForm", false, [&] { return dialogs.CreateMovementJournalForm(dm); }},
        {"TMovement_VerifyForm", false, [&] { return dialogs.CreateMovementVerifyForm(dm); }},
        {"TVerifyForm", false, [&] { return dialogs.CreateVerifyForm(dm); }},
        {"TVerifyForm", false,
         [&] {
             dialogs.SetVerifier(verifyForm, verifier);
             return std::make_unique<QObject>();
         }},
        {"TFilterForm", false, [&] { return dialogs.CreateFilterForm(dm, QVariant(), QString()); }},
        {"TFilterFieldsForm", false, [&] { return dialogs.CreateFilterFieldsForm(dm, QVariant(kClass5A)); }},
        {"TSearchFieldsForm", false, [&] { return dialogs.CreateSearchFieldsForm(dm); }},
        {"TSearchDataForm", false, [&] { return dialogs.CreateSearchDataForm(dm); }},
        {"TSelectObjectsForm", false, [&] { return dialogs.CreateSelectObjectsForm(nullptr, dm, typeRecord); }},
        {"TExportParamsSelectForm", false,
         [&] {
             return dialogs.CreateExportParamsSelectForm(nullptr, dm, objects, fields, kBrowserLevel, 10);
         }},
        {"TExcelImportForm", false, [&] { return dialogs.CreateExcelImportForm(nullptr, dm); }},
        {"TListEditorForm", false, [&] { return dialogs.CreateListEditor(nullptr, dm, 30); }},
    };
    using velmor::TParamEditorKind;
    for (const TParamEditorKind kind : {TParamEditorKind::Int, TParamEditorKind::DateTime, TParamEditorKind::List,
                                        TParamEditorKind::File, TParamEditorKind::Address, TParamEditorKind::OUList,
                                        TParamEditorKind::OUSubtype})
        cases.append({velmor::ParamEditorClassName(kind), false,
                      [&dialogs, kind] { return dialogs.CreateParamEditor(kind, {}); }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        if (c.built) {
            EXPECT_NE(c.create(), nullptr);
            continue;
        }
        try {
            c.create();
            ADD_FAILURE() << "created";
        } catch (const velmor::EDialogNotAvailable& e) {
            EXPECT_TRUE(e.message().contains(c.window)) << e.message().toStdString();
        }
    }
}
