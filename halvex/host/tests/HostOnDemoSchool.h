#pragma once

// A copy of the demo school in a folder of the test's own, with an ini of
// two tasks: the school opened at start, the criteria level in the menu.
// Tests start the host on it with startHost() (or arguments()).

#include "DemoSchool.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace hosttest {

class HostOnDemoSchool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The windows' places go to the test's folder unless it names another.
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
        const QDir demo(DemoSchoolTemplate());
        for (const char* name : {"BASE.FDB", "BLOB.FDB"})
            ASSERT_TRUE(QFile::copy(demo.filePath(QString::fromLatin1(name)), dir.filePath(QString::fromLatin1(name))));
        ini = dir.filePath(QStringLiteral("HalvexHost.ini"));
        testsupport::writeFile(ini, "[Databases]\n"
                       "Base=" + dir.filePath(QStringLiteral("BASE.FDB")).toUtf8() + "\n"
                       "Blob=" + dir.filePath(QStringLiteral("BLOB.FDB")).toUtf8() + "\n"
                       "[User]\nUSER_ID=10\nUSER_FIO=Белова Ольга Николаевна\n"
                       "[Settings]\nLANG=ru\nLOG_ID=0\n"
                       "[Host]\nDataFolder=" + dir.filePath(QStringLiteral("data")).toUtf8() + "\n"
                       "[Task1]\nTASK_CAPTION=Образовательное учреждение\nLEVEL_ID=1\nOpen=1\n"
                       "[Task2]\nTASK_CAPTION=Критерии конкурса\nLEVEL_ID=7\n");
    }

    // The host goes first, and with it the windows that store their places;
    // a test may have sent those to a file of its own folder.
    void TearDown() override
    {
        program.reset();
        velmor::SetGeometryFileName({});
    }

    QStringList arguments() const { return {QStringLiteral("HalvexHost"), QStringLiteral("/ini=") + ini}; }

    // The host started on the copy with `w` its first window; call it under
    // ASSERT_NO_FATAL_FAILURE.
    void startHost()
    {
        program = halvexhost::StartHost(arguments());
        ASSERT_TRUE(program);
        w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
        ASSERT_NE(w, nullptr);
    }

    browsertest::RegistryScope registry;
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<halvexhost::THostProgram> program;
    velmor::TMDIChildForm* w = nullptr;
};

} // namespace hosttest
