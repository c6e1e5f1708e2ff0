// The data manager's two heavy operations side by side with the reference
// tools on the same files: the export's copy of an archive to another folder
// against `cp`, and a backup through our service layer (the embedded engine's
// service manager on a thread of its own while the caller's events run, as
// the main window runs it) against `gbak -b -se service_mgr`. Rounds
// alternate who goes first, medians of processor time are compared;
// wall-clock times are printed too.
//
// The copy three ways: as whole processes (ours a Qt program linked against
// the suite, whose start alone outweighs cp's), the same with each side's
// start taken off (the copy of an empty file), and, the verdict, the copy as
// the user waits for it: CopyFileWithProgress in this process against bare
// copy_file_range calls over the same file. The backup as whole processes
// (every thread, the engine's included), their start and loading included.
//
// Fails when the copy itself or the backup is above 1.2.
//
//   bench_dessary --archive <file> --database <fdb> [--rounds N]
#include "admin/data/DessaryMainForm.h"

#include "bench/common/ChildProcess.h"
#include "bench/common/Rounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/fb/Services.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// Work done in this process, timed.
Run runHere(const std::function<void()>& work)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    work();
    return {wall.nsecsElapsed() / 1e9, processCpuSeconds() - cpu0};
}

// The medians of both sides over `rounds` rounds, alternating who goes first.
std::pair<Run, Run> medians(int rounds, const std::function<Run()>& ours, const std::function<Run()>& theirs)
{
    std::vector<Run> a, b;
    for (int i = 0; i < rounds; ++i)
        inTurn(i, [&] { a.push_back(ours()); }, [&] { b.push_back(theirs()); });
    const auto cpu = [](const Run& r) { return r.cpu; };
    const auto wall = [](const Run& r) { return r.seconds; };
    return {Run{median(a, wall), median(a, cpu)}, Run{median(b, wall), median(b, cpu)}};
}

// Prints both sides' times and the ratio of their processor times, with the
// verdict when `judged`; true when within the limit.
bool report(const char* what, const Run& ours, const Run& theirs, const char* theirName, bool judged)
{
    const double ratio = ours.cpu / std::max(1e-6, theirs.cpu);
    std::printf("%s: ours %.3f s processor (%.3f s wall), %s %.3f s processor (%.3f s wall), ratio %.2f", what,
                ours.cpu, ours.seconds, theirName, theirs.cpu, theirs.seconds, ratio);
    if (judged)
        std::printf(" (limit %.1f) %s", MaxRatio, ratio <= MaxRatio ? "OK" : "TOO SLOW");
    std::printf("\n");
    std::fflush(stdout);
    return ratio <= MaxRatio;
}

// Runs both sides `rounds` times, alternating who goes first; prints both
// times and the ratio; True when within the limit.
bool compare(const char* what, int rounds, const std::function<Run()>& ours, const std::function<Run()>& theirs,
             const char* theirName)
{
    const auto [a, b] = medians(rounds, ours, theirs);
    return report(what, a, b, theirName, true);
}

// The kernel's copy alone, the least a copy can cost: copy_file_range
// until the whole file is written.
void copyFileRangeAlone(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ssize_t n = in >= 0 && out >= 0 ? 1 : -1;
    while (n > 0)
        n = ::copy_file_range(in, nullptr, out, nullptr, std::numeric_limits<ssize_t>::max() / 2, 0);
    if (n < 0 || ::close(out) != 0) {
        std::fprintf(stderr, "copy_file_range failed: %s\n", strerror(errno));
        std::exit(2);
    }
    ::close(in);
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

    // Whole processes, on the archive and on an empty file.
    const auto processes = [&](const QString& source) {
        return medians(
            rounds,
            [&] {
                fresh(copyTarget);
                return runProcess(self, {QStringLiteral("--child"), QStringLiteral("copy"), source, copyTarget});
            },
            [&] {
                fresh(copyTarget);
                return runProcess(cp, {source, copyTarget});
            });
    };
    const QString empty = out.filePath(QStringLiteral("empty.ca2"));
    QFile(empty).open(QIODevice::WriteOnly);
    const auto [ours, theirs] = processes(archive);
    const auto [oursEmpty, theirsEmpty] = processes(empty);
    const double megabytes = QFileInfo(archive).size() / 1048576.0;
    std::printf("export copy of %.0f MB\n", megabytes);
    report("  whole processes", ours, theirs, "cp", false);
    report("  start only (an empty file)", oursEmpty, theirsEmpty, "cp", false);
    report("  start taken off", Run{ours.seconds - oursEmpty.seconds, ours.cpu - oursEmpty.cpu},
           Run{theirs.seconds - theirsEmpty.seconds, theirs.cpu - theirsEmpty.cpu}, "cp", false);
    // The verdict: the copy as the user waits for it, in one process, with
    // the progress step the export's bar takes.
    const auto [copy, kernel] = medians(
        rounds,
        [&] {
            fresh(copyTarget);
            return runHere([&] {
                QString error;
                if (!CopyFileWithProgress(archive, copyTarget, [](qint64) { QCoreApplication::processEvents(); },
                                          error)) {
                    std::fprintf(stderr, "copy failed: %s\n", qPrintable(error));
                    std::exit(2);
                }
            });
        },
        [&] {
            fresh(copyTarget);
            return runHere([&] { copyFileRangeAlone(archive, copyTarget); });
        });
    const bool copyOk = report("  the copy itself, in one process", copy, kernel, "copy_file_range alone", true);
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
