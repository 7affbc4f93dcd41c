// Small helpers shared by the installer's measurement programs: a monotonic clock in
// milliseconds, the median of a series, a process's memory figures and the figures' output.
// Files and folders come from the tests' own helpers (TestFiles.h).
#pragma once

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace bench {

inline double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(freq.QuadPart);
}

// A benchmark that cannot measure a step says so and ends with a failure: it never prints a
// figure made up in its place.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::fflush(stdout);
    std::exit(1);
}

inline void NeedSamples(const std::vector<double>& values) {
    if (values.empty()) Fail("a series has no samples");
    for (double v : values)
        if (!std::isfinite(v) || v < 0) Fail("a series has a negative or undefined sample");
}

// Median of the series (the upper one of the two middle values for an even count).
inline double Median(std::vector<double> values) {
    NeedSamples(values);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Min(const std::vector<double>& values) {
    NeedSamples(values);
    return *std::min_element(values.begin(), values.end());
}

inline double Max(const std::vector<double>& values) {
    NeedSamples(values);
    return *std::max_element(values.begin(), values.end());
}

// a / b of two measured figures; a zero or undefined one fails the run.
inline double Ratio(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b) || a <= 0 || b <= 0)
        Fail("a ratio of a figure that was not measured");
    return a / b;
}

struct MemoryFigures {
    bool ok = false;
    SIZE_T workingSet = 0;
    SIZE_T peakWorkingSet = 0;
    SIZE_T privateBytes = 0;
};

// The system's view of the process's memory (under Wine: Wine's view of it).
inline MemoryFigures QueryMemory(HANDLE process) {
    MemoryFigures m;
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof(pmc);
    if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc))) {
        m.ok = true;
        m.workingSet = pmc.WorkingSetSize;
        m.peakWorkingSet = pmc.PeakWorkingSetSize;
        m.privateBytes = pmc.PrivateUsage;
    }
    return m;
}

// Prints one "name: value" line, the format every figure of the benchmark uses. A figure is
// measured and above zero; small ones get the decimals they need to show it.
inline void Figure(const char* name, double value, int decimals = 2) {
    if (!std::isfinite(value) || value <= 0) {
        std::fprintf(stderr, "bench: %s was not measured (%g)\n", name, value);
        Fail("no figure is printed in place of a measurement");
    }
    while (decimals < 6 && value < 0.5 * std::pow(10.0, -decimals)) ++decimals;
    std::printf("%s: %.*f\n", name, decimals, value);
}
inline void FigureKb(const char* name, SIZE_T bytes) {
    if (bytes == 0) Fail("a memory figure was not measured");
    std::printf("%s: %llu\n", name, static_cast<unsigned long long>(bytes / 1024));
}

}  // namespace bench
