#pragma once

// Around a list window whose cells a test edits: a module on the school of
// the fixture, the value editors of the recording factory, a clock that
// stands still, a settings file of the test's own, and the cell records the
// window's scripted thread hands over (`canned`). The values stored are the
// fixture's logged VAL_ADD calls.

#include "ChildDMUnit.h"
#include "FakeWaitClock.h"
#include "HostTestSupport.h"
#include "ListsDialogs.h"
#include "SchoolSeed.h"
#include "ScriptedPrompts.h"
#include "WindowGeometryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace liststest {

struct CellEditingFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir dir;
    velmor::TAssociativeArray task;
    std::unique_ptr<velmor::TChildDM> dm;
    testsupport::ScriptedPrompts prompts;
    ListsDialogs dialogs;
    FakeWaitClock clock;
    velmor::TAssociativeArrayList canned;

    CellEditingFixture()
    {
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
        task.SetValue(QStringLiteral("LEVEL_ID"), testsupport::school::kBrowserLevel);
        dm = std::make_unique<velmor::TChildDM>(&f.host->Connector().CurrentUser, &task,
                                                qlonglong(testsupport::school::kSchool));
    }
    ~CellEditingFixture() override { velmor::SetGeometryFileName({}); }

    QList<testsupport::FixtureCall> stores() const { return f.school.calls(QStringLiteral("VAL_ADD")); }
};

} // namespace liststest
