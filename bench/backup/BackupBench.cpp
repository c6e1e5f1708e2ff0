// Packing and unpacking a backup archive side by side with the reference
// tools on the same file: our pack against `gzip -9` (wall-clock time,
// processor time and archive size), our unpack against a plain C program that
// inflates the same stream with zlib (processor time). Each run goes in a
// fresh process, rounds alternate who goes first, medians are compared. Also
// reports the peak memory of our runs beyond that of an idle process, on the
// whole file and on its first megabyte, and the number of cores.
//
// Fails when packing takes more than 0.35 times gzip's wall-clock time (judged
// on 8 cores or more, where the workers have room), more than 1.15 times its
// processor time (the cost of the parallel work), the archive is more than
// 1.01 times gzip's, unpacking takes more than 1.1 times the C program's
// processor time, or a run of ours reaches 16 MB beyond the idle process.
// Processor time is what the other programs of a busy machine disturb least.
//
// The runs of ours are the pack and unpack work of the data manager's routines
// without their wait dialog and message boxes, in a process that loads only Qt
// Core (the program's windows are no part of what packing costs).
//
//   bench_backup --file <backup> [--rounds N]
#include "admin/data/ArchiveStream.h"
#include "bench/common/ChildProcess.h"
#include "bench/common/ProcStatus.h"
#include "bench/common/Rounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double MaxPackWallRatio = 0.35;
constexpr int WallJudgedFromCores = 8;
constexpr double MaxPackCpuRatio = 1.15;
constexpr double MaxSizeRatio = 1.01;
constexpr double MaxUnpackRatio = 1.1;
constexpr qint64 MaxPeakKb = 16 * 1024;

// One run of ours in this process; prints the peak memory ("idle": none).
int child(const QString& mode, const QString& in, const QString& out)
{
    try {
        if (mode == QLatin1String("pack"))
            WriteBackupArchive(in, out);
        else if (mode == QLatin1String("unpack"))
            ReadBackupArchive(in, out);
    } catch (const EArchiveError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(statusKb("VmHWM")));
    return 0;
}

struct Run
{
    double seconds = 0; // wall clock
    double cpu = 0;     // user and system time of the process
    qint64 peakKb = 0;
};

Run runProcess(const QString& program, const QStringList& args, const QString& stdoutFile = {})
{
    const ChildRun c = runChild(program, args, stdoutFile);
    return {c.seconds, c.cpu, stdoutFile.isEmpty() ? c.output.trimmed().toLongLong() : 0};
}

bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--child"))
        return child(args[2], args.value(3), args.value(4));

    QString file;
    int rounds = 3;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--file"))
            file = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = qMax(1, args[i + 1].toInt());
    }
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    const QString inflater = QDir(app.applicationDirPath()).filePath(QStringLiteral("bench_backup_inflate"));
    if (file.isEmpty() || !QFileInfo(file).isFile() || gzip.isEmpty() || !QFileInfo(inflater).isExecutable()) {
        std::fprintf(stderr, "usage: bench_backup --file <backup> [--rounds N] (gzip must be installed and "
                             "bench_backup_inflate built beside this program)\n");
        return 2;
    }

    QTemporaryDir dir(QFileInfo(file).absolutePath() + QStringLiteral("/bench-XXXXXX"));
    const QString backup = dir.filePath(QStringLiteral("bench.fbk"));
    if (!QFile::link(QFileInfo(file).absoluteFilePath(), backup)) {
        std::fprintf(stderr, "cannot link %s\n", qPrintable(file));
        return 2;
    }
    const QString self = app.applicationFilePath();
    const QString archive = dir.filePath(QStringLiteral("bench.ca2"));
    const QString unpacked = dir.filePath(QStringLiteral("unpacked.fbk"));
    const QString inflated = dir.filePath(QStringLiteral("inflated.fbk"));
    const QString gz = dir.filePath(QStringLiteral("bench.gz"));

    std::vector<Run> pack, gzipPack, unpack, plainUnpack;
    qint64 peakKb = 0;
    const QString child = QStringLiteral("--child");
    for (int r = 0; r < rounds; ++r) {
        auto ourPack = [&] {
            pack.push_back(runProcess(self, {child, QStringLiteral("pack"), backup, archive}));
            peakKb = qMax(peakKb, pack.back().peakKb);
        };
        auto theirPack = [&] {
            gzipPack.push_back(runProcess(gzip, {QStringLiteral("-9"), QStringLiteral("-c"), backup}, gz));
        };
        auto ourUnpack = [&] {
            unpack.push_back(runProcess(self, {child, QStringLiteral("unpack"), archive, unpacked}));
            peakKb = qMax(peakKb, unpack.back().peakKb);
        };
        auto theirUnpack = [&] { plainUnpack.push_back(runProcess(inflater, {archive, inflated}, QStringLiteral("/dev/null"))); };
        // Alternate who goes first, so that neither always meets a warmer cache.
        inTurn(r, ourPack, theirPack);
        inTurn(r, ourUnpack, theirUnpack);
        std::printf("round %d (wall/cpu s): pack %.2f/%.2f, gzip -9 %.2f/%.2f, unpack %.2f/%.2f, zlib C %.2f/%.2f\n",
                    r + 1, pack.back().seconds, pack.back().cpu, gzipPack.back().seconds, gzipPack.back().cpu,
                    unpack.back().seconds, unpack.back().cpu, plainUnpack.back().seconds, plainUnpack.back().cpu);
        std::fflush(stdout);
    }
    if (!sameContent(file, unpacked) || !sameContent(file, inflated)) {
        std::fprintf(stderr, "unpacked file differs from the original\n");
        return 2;
    }

    // The same work on a small file, and a process that does none.
    const QString small = dir.filePath(QStringLiteral("small.fbk"));
    const QString smallArchive = dir.filePath(QStringLiteral("small.ca2"));
    {
        QFile in(file), out(small);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.read(1 << 20)) <= 0)
            return 2;
    }
    const qint64 smallPackKb = runProcess(self, {child, QStringLiteral("pack"), small, smallArchive}).peakKb;
    const qint64 smallUnpackKb = runProcess(self, {child, QStringLiteral("unpack"), smallArchive, small}).peakKb;
    const qint64 idleKb = runProcess(self, {child, QStringLiteral("idle")}).peakKb;

    auto wall = [](const Run& r) { return r.seconds; };
    auto cpu = [](const Run& r) { return r.cpu; };
    const int cores = QThread::idealThreadCount();
    const double packWallRatio = median(pack, wall) / median(gzipPack, wall);
    const double packCpuRatio = median(pack, cpu) / median(gzipPack, cpu);
    const double sizeRatio = double(QFileInfo(archive).size() - 58) / QFileInfo(gz).size();
    const double unpackCpuRatio = median(unpack, cpu) / median(plainUnpack, cpu);
    const qint64 beyondIdleKb = peakKb - idleKb;
    const bool wallJudged = cores >= WallJudgedFromCores;
    std::printf("file:          %s, %.1f MB; %d cores\n", qPrintable(file), QFileInfo(file).size() / 1048576.0, cores);
    std::printf("pack wall:     %.3f (%.2f s vs gzip -9 %.2f s); limit %.2f%s\n", packWallRatio, median(pack, wall),
                median(gzipPack, wall), MaxPackWallRatio, wallJudged ? "" : " (not judged below 8 cores)");
    std::printf("pack cpu:      %.3f (%.2f s vs %.2f s); limit %.2f\n", packCpuRatio, median(pack, cpu),
                median(gzipPack, cpu), MaxPackCpuRatio);
    std::printf("archive size:  %.4f (%.1f MB vs gzip -9 %.1f MB); limit %.2f\n", sizeRatio,
                QFileInfo(archive).size() / 1048576.0, QFileInfo(gz).size() / 1048576.0, MaxSizeRatio);
    std::printf("unpack cpu:    %.3f (%.2f s vs zlib C %.2f s; wall %.2f s vs %.2f s); limit %.2f\n", unpackCpuRatio,
                median(unpack, cpu), median(plainUnpack, cpu), median(unpack, wall), median(plainUnpack, wall),
                MaxUnpackRatio);
    std::printf("peak memory:   %.1f MB beyond an idle process (limit %.0f MB); %.1f MB in all, on the first MB: "
                "%.1f MB; idle: %.1f MB\n",
                beyondIdleKb / 1024.0, MaxPeakKb / 1024.0, peakKb / 1024.0,
                qMax(smallPackKb, smallUnpackKb) / 1024.0, idleKb / 1024.0);
    const bool pass = (!wallJudged || packWallRatio <= MaxPackWallRatio) && packCpuRatio <= MaxPackCpuRatio
                      && sizeRatio <= MaxSizeRatio && unpackCpuRatio <= MaxUnpackRatio && beyondIdleKb < MaxPeakKb;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
