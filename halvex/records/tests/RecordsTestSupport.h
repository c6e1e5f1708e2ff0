#pragma once

// The records windows on a fresh school fixture: a host, a data module of
// the school's level whose window has the given node focused under its
// parent, and a recording double of the browser calls for each dialog.

#include "RecordingBrowserCalls.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/base/VelmorSysUtils.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace recordstest {

// A browser window that only has a node focused under its parent.
struct FocusedWindow : browsertest::IdleObjectWindow
{
    velmor::TAssociativeArray parent;
    velmor::TAssociativeArray node;
    std::optional<QList<velmor::TTreeNodeInfo>> FocusedNodePath() const override
    {
        return QList<velmor::TTreeNodeInfo>{{QStringLiteral("parent"), &parent},
                                            {QStringLiteral("node"), &node}};
    }
};

class RecordsOnFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
        task.SetValue(QStringLiteral("LEVEL_ID"), testsupport::school::kBrowserLevel);
        dm = std::make_unique<velmor::TChildDM>(&f.host->Connector().CurrentUser, &task,
                                                qlonglong(testsupport::school::kSchool));
        dm->OwnerForm = &window;
    }
    void TearDown() override { velmor::SetTodayProvider({}); }

    // The focused node and its parent.
    void Focus(qint64 parentId, qint64 objId, const QString& caption)
    {
        window.parent.SetValue(QStringLiteral("OBJ_ID"), parentId);
        window.node.SetValue(QStringLiteral("OBJ_ID"), objId);
        dm->FocusedParentID = parentId;
        dm->FocusedObjID = objId;
        dm->FocusedCaption = caption;
    }

    // The dialog with the recording double in place of the browser.
    template <class Form, class... Args> std::unique_ptr<Form> Make(Args&&... args)
    {
        auto form = std::make_unique<Form>(nullptr, *dm, std::forward<Args>(args)...);
        Record(*form);
        return form;
    }
    void Record(velmor::TRecordDialog& form)
    {
        form.SetBrowserCalls(std::make_unique<RecordingBrowserCalls>(calls));
    }

    browsertest::HostOnFixture f;
    velmor::TAssociativeArray task;
    FocusedWindow window;
    std::unique_ptr<velmor::TChildDM> dm;
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
};

} // namespace recordstest
