// The data manager's two heavy operations side by side with the reference
// tools on the same files: the export's copy of an archive to another folder
// against `cp`, and a backup through our service layer (the embedded engine's
// service manager on a thread of its own while the caller's events run, as
// the main window runs it) against `gbak -b -se service_mgr`. Each run goes in a fresh
// process, rounds alternate who goes first, medians of processor time are
// compared; wall-clock times are printed too.
//
// Both sides are timed alike: as whole processes (every thread, the
// engine's included), their start and loading included.
//
// Fails when either ratio is above 1.2.
//
//   bench_dessary --archive <file> --database <fdb> [--rounds N]
#include "admin/data/DessaryMainForm.h"

#include "bench/common/ChildProcess.h"
#include "bench/common/Rounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/fb/Services.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double MaxRatio = 1.2;

// One run of ours in this process.
int child(const QString& mode, const QString& in, const QString& out)
{
    if (mode == QLatin1String("copy")) {
        QString error;
        if (!CopyFileWithProgress(in, out, [](qint64) { QCoreApplication::processEvents(); }, error)) {
            std::fprintf(stderr, "copy failed: %s\n", qPrintable(error));
            return 1;
        }
    } else {
        try {
            ServiceBackup(fb::ServiceParams{}, in, out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "backup failed: %s\n", e.what());
            return 1;
        }
    }
    return 0;
}

struct Run
{
    double seconds = 0;
    double cpu = 0;
};

Run runProcess(const QString& program, const QStringList& args)
{
    const ChildRun c = runChild(program, args);
    return {c.seconds, c.cpu};
}

// Runs both sides `rounds` times, alternating who goes first; prints both
// times and the ratio; True when within the limit.
bool compare(const char* what, int rounds, const std::function<Run()>& ours, const std::function<Run()>& theirs,
             const char* theirName)
{
    std::vector<Run> a, b;
    for (int i = 0; i < rounds; ++i) {
        inTurn(i, [&] { a.push_back(ours()); }, [&] { b.push_back(theirs()); });
    }
    const auto cpu = [](const Run& r) { return r.cpu; };
    const auto wall = [](const Run& r) { return r.seconds; };
    const double ratio = median(a, cpu) / std::max(1e-6, median(b, cpu));
    std::printf("%s: ours %.3f s processor (%.3f s wall), %s %.3f s processor (%.3f s wall), ratio %.2f "
                "(limit %.1f) %s\n",
                what, median(a, cpu), median(a, wall), theirName, median(b, cpu), median(b, wall), ratio, MaxRatio,
                ratio <= MaxRatio ? "OK" : "TOO SLOW");
    std::fflush(stdout);
    return ratio <= MaxRatio;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3], args[4]);

    QString archive, database;
    int rounds = 3;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--archive"))
            archive = args[i + 1];
        else if (args[i] == QLatin1String("--database"))
            database = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = qMax(1, args[i + 1].toInt());
    }
    const QString cp = QStandardPaths::findExecutable(QStringLiteral("cp"));
    QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (gbak.isEmpty())
        gbak = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/bin/gbak");
    if (!QFileInfo(archive).isFile() || !QFileInfo(database).isFile() || cp.isEmpty()
        || !QFileInfo(gbak).isExecutable()) {
        std::fprintf(stderr, "usage: bench_dessary --archive <file> --database <fdb> [--rounds N] "
                             "(cp and gbak must be installed)\n");
        return 2;
    }
    QTemporaryDir out(QFileInfo(archive).absolutePath() + QStringLiteral("/out-XXXXXX"));
    const QString self = app.applicationFilePath();
    const QString copyTarget = out.filePath(QStringLiteral("export.ca2"));
    const QString backupTarget = out.filePath(QStringLiteral("bench.fbk"));
    const auto fresh = [](const QString& path) { QFile::remove(path); };

    const bool copyOk = compare(
        "export copy", rounds,
        [&] {
            fresh(copyTarget);
            return runProcess(self, {QStringLiteral("--child"), QStringLiteral("copy"), archive, copyTarget});
        },
        [&] {
            fresh(copyTarget);
            return runProcess(cp, {archive, copyTarget});
        },
        "cp");
    fresh(copyTarget);
    const bool backupOk = compare(
        "backup", rounds,
        [&] {
            fresh(backupTarget);
            return runProcess(self, {QStringLiteral("--child"), QStringLiteral("backup"), database, backupTarget});
        },
        [&] {
            fresh(backupTarget);
            return runProcess(gbak, {QStringLiteral("-b"), QStringLiteral("-se"), QStringLiteral("service_mgr"),
                                     QStringLiteral("-user"), QStringLiteral("SYSDBA"), database, backupTarget});
        },
        "gbak -se service_mgr");
    fresh(backupTarget);
    return copyOk && backupOk ? 0 : 1;
}
