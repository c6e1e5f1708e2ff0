#pragma once

// One child process of a benchmark, run to its end: its wall-clock and
// processor time and what it printed. A child that fails ends the benchmark:
// its times would mean nothing.

#include "CpuTime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct ChildRun
{
    double seconds = 0; // wall clock
    double cpu = 0;     // user and system time of the whole child
    QByteArray output;  // standard output, unless it went to a file
};

// stdoutFile: where the child's standard output goes; empty keeps it in
// `output`.
inline ChildRun runChild(const QString& program, const QStringList& args, const QString& stdoutFile = {})
{
    // The embedded engine now and then dies of a signal in its own exit code
    // after a service ran (gbak as well as ours; a thread of the engine is
    // still at work while the exit unloads it): such a run is run again, at
    // most four times.
    for (int attempt = 1;; ++attempt) {
        QProcess p;
        if (!stdoutFile.isEmpty())
            p.setStandardOutputFile(stdoutFile);
        // One child at a time: the growth of the children's usage is this one's.
        const double cpuBefore = childrenCpuSeconds();
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        const bool finished = p.waitForFinished(-1);
        if (finished && p.exitStatus() == QProcess::CrashExit && attempt < 5) {
            std::fprintf(stderr, "%s crashed; run again\n", qPrintable(program));
            continue;
        }
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                         p.readAllStandardError().constData());
            std::exit(2);
        }
        ChildRun r;
        r.seconds = t.nsecsElapsed() / 1e9;
        r.cpu = childrenCpuSeconds() - cpuBefore;
        if (stdoutFile.isEmpty())
            r.output = p.readAllStandardOutput();
        return r;
    }
}

// The median of get(run) over the runs.
template <class Run, class Get>
double median(const std::vector<Run>& runs, Get get)
{
    std::vector<double> v;
    for (const Run& r : runs)
        v.push_back(get(r));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
