#pragma once

// A module of the school tree on the school fixture, opened at the school,
// with a settings file of the test's own for the windows it shows.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "testsupport/SchoolSeed.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace liststest {

struct ModuleOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir dir;
    velmor::TAssociativeArray task;
    std::unique_ptr<velmor::TChildDM> dm;

    ModuleOnFixture()
    {
        velmor::SetGeometryFileName(iniPath());
        task.SetValue(QStringLiteral("LEVEL_ID"), testsupport::school::kBrowserLevel);
        dm = std::make_unique<velmor::TChildDM>(&f.host->Connector().CurrentUser, &task,
                                                qlonglong(testsupport::school::kSchool));
    }
    ~ModuleOnFixture() override { velmor::SetGeometryFileName({}); }

    QString iniPath() const { return dir.filePath(QStringLiteral("tesseran.ini")); }
};

} // namespace liststest
