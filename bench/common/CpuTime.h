#pragma once

// Processor time of this whole process (every thread, the embedded database
// engine's included) in seconds: the benchmarks' verdict, as it moves far
// less with the machine's load than the wall clock.

#include <ctime>

inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
