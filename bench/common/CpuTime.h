#pragma once

// Processor time of this whole process (every thread, the embedded database
// engine's included) in seconds: the benchmarks' verdict, as it moves far
// less with the machine's load than the wall clock.

#include <ctime>

#include <sys/resource.h>

inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of the children this process has waited for, in seconds:
// run one child at a time, and its whole process's time is the growth of
// this across its run.
inline double childrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
