#pragma once

// A field of this process's /proc/self/status in kB ("VmRSS", "VmHWM"), the
// benchmarks' memory measure; -1 when the field is missing.

#include <QtGlobal>

#include <fstream>
#include <string>

inline qint64 statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    return -1;
}
