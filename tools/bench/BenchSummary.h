// The one summary line a benchmark prints for each of its figures, after its own detailed output, in
// the same form for every benchmark so that scripts/bench.sh can collect them:
//   summary | <figure> | ours <value> <unit> | reference <value> <unit> | ratio <ours/reference> | goal
//   <goal> | met
// A figure measured against a reference gives the ratio of ours to the reference and, where it has
// one, a goal on that ratio (at most or at least); a figure with a fixed limit (a stall under 40 ms,
// no wrong picture) gives the limit instead of a reference. The machine's load is added by the
// script. Header only: each benchmark is one executable.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A goal on a figure: ours at most or at least `Value` times the reference (or, for a limit, at most
// or at least `Value` in the figure's unit). `None` prints "-" and is always "met".
struct TBenchGoal {
    enum TKind { None, AtMost, AtLeast };
    TKind Kind = None;
    double Value = 0;

    static TBenchGoal NoGoal() { return {}; }
    static TBenchGoal Max(double value) { return {AtMost, value}; }
    static TBenchGoal Min(double value) { return {AtLeast, value}; }

    bool MetBy(double figure) const {
        return Kind == None || (Kind == AtMost ? figure <= Value : figure >= Value);
    }
    // "met", "not met", or "-" without a goal.
    const char* Verdict(double figure) const {
        return Kind == None ? "-" : (MetBy(figure) ? "met" : "not met");
    }
    std::string Text(const char* unit) const {
        if (Kind == None)
            return "-";
        char text[64];
        std::snprintf(text, sizeof text, "%s %g%s%s", Kind == AtMost ? "<=" : ">=", Value, *unit ? " " : "x",
                      unit);
        return text;
    }
};

// A figure beside its reference; the goal is on the ratio ours / reference.
inline void PrintBenchSummary(const std::string& figure, double ours, double reference, const char* unit,
                              TBenchGoal goal) {
    const double ratio = reference != 0 ? ours / reference : 0;
    std::printf("summary | %s | ours %.4g %s | reference %.4g %s | ratio %.3f | goal %s | %s\n",
                figure.c_str(), ours, unit, reference, unit, ratio, goal.Text("").c_str(),
                reference == 0 ? "no reference" : goal.Verdict(ratio));
    std::fflush(stdout);
}

// A figure measured only as a ratio to its reference (each run compares the two itself); the goal is
// on the ratio.
inline void PrintBenchRatio(const std::string& figure, double ratio, TBenchGoal goal) {
    std::printf("summary | %s | ours - | reference - | ratio %.3f | goal %s | %s\n", figure.c_str(), ratio,
                goal.Text("").c_str(), goal.Verdict(ratio));
    std::fflush(stdout);
}

// A figure with a fixed limit instead of a reference.
inline void PrintBenchLimit(const std::string& figure, double ours, const char* unit, TBenchGoal limit) {
    std::printf("summary | %s | ours %.4g %s | reference - | ratio - | goal %s | %s\n", figure.c_str(), ours,
                unit, limit.Text(unit).c_str(), limit.Verdict(ours));
    std::fflush(stdout);
}

// Keeps what each benchmark row measured (per iteration, in the row's own time unit, and its
// counters), so that a program whose figure and reference are rows of its own table can print its
// summary lines after the table. Aggregate rows (mean, median) are kept under their own names.
class TBenchSummaryReporter : public benchmark::ConsoleReporter {
public:
    // Without colour, so that the summary lines printed after the table start their own lines.
    TBenchSummaryReporter() : ConsoleReporter(OO_Tabular) {}

    struct TRow {
        double RealTime = 0;
        double CpuTime = 0;
        std::map<std::string, double> Counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            TRow& row = Rows[run.benchmark_name()];
            row.RealTime = run.GetAdjustedRealTime();
            row.CpuTime = run.GetAdjustedCPUTime();
            for (const auto& [name, counter] : run.counters)
                row.Counters[name] = counter.value;
        }
    }

    // The row whose name starts with `prefix` and ends with `suffix` (the first in name order), or
    // null when none ran (a filter left it out, or it failed). A row repeated with statistics has
    // one row per statistic, named with "_min", "_mean" and so on at its end.
    const TRow* Find(const std::string& prefix, const std::string& suffix = {}) const {
        for (auto row = Rows.lower_bound(prefix);
             row != Rows.end() && row->first.compare(0, prefix.size(), prefix) == 0; ++row)
            if (row->first.size() >= suffix.size() &&
                row->first.compare(row->first.size() - suffix.size(), suffix.size(), suffix) == 0)
                return &row->second;
        return nullptr;
    }

    // A counter of a row, or 0 when the row or the counter is missing.
    double Counter(const std::string& row, const std::string& name) const {
        const TRow* found = Find(row);
        if (!found)
            return 0;
        const auto counter = found->Counters.find(name);
        return counter != found->Counters.end() ? counter->second : 0;
    }

    // Prints the summary of two rows compared by wall time per iteration (lower is better): the
    // ratio is ours / reference.
    void PrintTimes(const std::string& figure, const std::string& ours, const std::string& reference,
                    const char* unit, TBenchGoal goal, const std::string& suffix = {}) const {
        const TRow* a = Find(ours, suffix);
        const TRow* b = Find(reference, suffix);
        if (a && b)
            PrintBenchSummary(figure, a->RealTime, b->RealTime, unit, goal);
    }

    // Prints the summary of two rows compared by a rate counter (higher is better), such as
    // "items_per_second" or "bytes_per_second"; the ratio is ours / reference.
    void PrintRates(const std::string& figure, const std::string& ours, const std::string& reference,
                    const std::string& counter, const char* unit, double scale, TBenchGoal goal,
                    const std::string& suffix = {}) const {
        const TRow* a = Find(ours, suffix);
        const TRow* b = Find(reference, suffix);
        if (!a || !b)
            return;
        const auto x = a->Counters.find(counter);
        const auto y = b->Counters.find(counter);
        if (x != a->Counters.end() && y != b->Counters.end())
            PrintBenchSummary(figure, x->second * scale, y->second * scale, unit, goal);
    }

    // Prints the summary of two counters of one row, such as a figure and the reference the row
    // measured beside it.
    void PrintCounters(const std::string& figure, const std::string& row, const std::string& ours,
                       const std::string& reference, const char* unit, TBenchGoal goal) const {
        const TRow* found = Find(row);
        if (!found)
            return;
        const auto x = found->Counters.find(ours);
        const auto y = found->Counters.find(reference);
        if (x != found->Counters.end() && y != found->Counters.end())
            PrintBenchSummary(figure, x->second, y->second, unit, goal);
    }

private:
    std::map<std::string, TRow> Rows;
};

// The main of a benchmark whose figures are rows of its own table: runs the rows through the
// summary reporter, then `summarise` prints the summary lines.
template <typename F>
int RunBenchmarksWithSummary(int argc, char** argv, F&& summarise) {
    benchmark::Initialize(&argc, argv);
    TBenchSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarise(reporter);
    benchmark::Shutdown();
    return 0;
}
