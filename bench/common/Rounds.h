#pragma once

// A side's times over a benchmark's rounds: measure() runs the work once and
// hands its processor time (the verdict) and wall time to what keeps them.

#include "CpuTime.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

// The least processor time and the least wall time of the rounds, each on
// its own.
struct Times
{
    double cpu = 1e9;
    double wall = 1e9;
    void keep(double c, double w)
    {
        cpu = std::min(cpu, c);
        wall = std::min(wall, w);
    }
};

// The round with the least processor time, and its wall time (0 where a
// side measures none); cpu is negative until the first round.
struct BestRound
{
    double cpu = -1;
    double wall = 0;
    void keep(double c, double w = 0)
    {
        if (cpu < 0 || c < cpu) {
            cpu = c;
            wall = w;
        }
    }
};

template <typename Kept, typename F> void measure(Kept& best, F&& work)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    work();
    best.keep(processCpuSeconds() - cpu0, wall.nsecsElapsed() / 1e9);
}

// The two sides of a round, the first one first on even rounds and second
// on odd ones, so that neither always meets a warmer cache.
template <typename A, typename B> void inTurn(int round, A&& first, B&& second)
{
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// The verdict line, "ratio R (limit L): OK" or "TOO SLOW", R with the given
// decimals; whether the ratio is within the limit.
inline bool reportRatio(double ratio, double limit, int decimals = 2)
{
    const bool ok = ratio <= limit;
    std::printf("ratio %.*f (limit %.1f): %s\n", decimals, ratio, limit, ok ? "OK" : "TOO SLOW");
    return ok;
}
