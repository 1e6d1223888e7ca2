// Wall and processor time of one timed run, for the benchmarks that time our code and then a
// command beside it: ours counts this process's processor time, the command its children's, so
// that a busy machine shows in the two figures differing. Header only: each benchmark is one
// executable.
#pragma once

#include <sys/resource.h>

#include <chrono>

struct TTimes {
    double Wall = 0;
    double Processor = 0;
};

// User and system time in seconds of `who` (RUSAGE_SELF or RUSAGE_CHILDREN).
inline double ProcessorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename F>
TTimes Timed(int who, F&& run) {
    const double processor = ProcessorSeconds(who);
    const auto start = std::chrono::steady_clock::now();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessorSeconds(who) - processor};
}
