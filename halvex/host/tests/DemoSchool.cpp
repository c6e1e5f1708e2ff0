#include "DemoSchool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString DemoSchoolTemplate()
{
    const QString folder = QStringLiteral(DEMO_SCHOOL_TEMPLATE);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("school.ready"))))
        << "the build sets the demo school up in " << folder.toStdString();
    return folder;
}

namespace {

DemoSchoolRun FinishFromTemplate(const QDir& to)
{
    const QDir from(DemoSchoolTemplate());
    // The marker last, as the script leaves it.
    for (const char* name : {"BASE.FDB", "BLOB.FDB", "school.ready"}) {
        if (!QFile::copy(from.filePath(QLatin1String(name)), to.filePath(QLatin1String(name))))
            return {-1, QStringLiteral("cannot copy %1 from %2").arg(QLatin1String(name), from.path())};
    }
    return RunDemoSchool(to.path(), to.filePath(QStringLiteral("HalvexHost.ini")));
}

} // namespace

QDate DemoSchoolYear()
{
    // The marker is written at the end of the set-up: its day is the day
    // the scripts read the date.
    const QDate day = QFileInfo(QDir(DemoSchoolTemplate()).filePath(QStringLiteral("school.ready")))
                          .lastModified().date();
    return QDate(day.month() >= 9 ? day.year() : day.year() - 1, 9, 1);
}

QString SharedDemoSchool()
{
    static QTemporaryDir dir;
    static const DemoSchoolRun run = FinishFromTemplate(QDir(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Up to date: the script only copies the import files and writes the ini.
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    return dir.path();
}

} // namespace hosttest
