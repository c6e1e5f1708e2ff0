#include "DemoSchool.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace hosttest {

DemoSchoolRun RunDemoSchool(const QString& folder, const QString& ini)
{
    DemoSchoolRun run;
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(DEMO_SCHOOL_SCRIPT), {folder, ini});
    if (!script.waitForFinished(600000)) {
        script.kill();
        script.waitForFinished();
    } else if (script.exitStatus() == QProcess::NormalExit) {
        run.exitCode = script.exitCode();
    }
    run.output = QString::fromUtf8(script.readAll());
    return run;
}

QString SharedDemoSchool()
{
    static QTemporaryDir dir;
    static const DemoSchoolRun run = RunDemoSchool(dir.path(), dir.filePath(QStringLiteral("HalvexHost.ini")));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return dir.path();
}

} // namespace hosttest
