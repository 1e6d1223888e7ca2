// Formatting throughput beside Qt's own formatting of the same texts: the vault file name (made
// for every file the vault opens or writes) and the time stamp text of a snapshot name.
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Format.h"
#include "tools/bench/BenchSummary.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

// The pattern and the extension are made before the loop, so an iteration times the argument list
// and both walks of the pattern, the measuring one and the writing one. The precisions pad with
// zeros: 9 becomes "09", and the whole text is "20200905_21.dar".
void FormatVaultFileName(benchmark::State& state) {
    const QString pattern = QStringLiteral("%.4d%.2d%.2d_%.2d%s");
    const QString extension = QStringLiteral(".dar");
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(pattern, {2020, 9, 5, 21, extension}));
}
BENCHMARK(FormatVaultFileName);

// Gives the same "20200905_21.dar". Each arg() call fills the lowest-numbered marker left and
// returns a new string, so the order of the calls must follow the order of the fields.
void QtArgVaultFileName(benchmark::State& state) {
    const QString extension = QStringLiteral(".dar");
    for (auto _ : state)
        benchmark::DoNotOptimize(QStringLiteral("%1%2%3_%4%5")
                                     .arg(2020, 4, 10, QChar(u'0'))
                                     .arg(9, 2, 10, QChar(u'0'))
                                     .arg(5, 2, 10, QChar(u'0'))
                                     .arg(21, 2, 10, QChar(u'0'))
                                     .arg(extension));
}
BENCHMARK(QtArgVaultFileName);

void FormatDateTimeStamp(benchmark::State& state) {
    const QString pattern = QStringLiteral("yyyymmdd hhmmsszzz");
    const TDateTime value = EncodeDateTime(2020, 9, 5, 7, 8, 9, 45);
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDateTime(pattern, value));
}
BENCHMARK(FormatDateTimeStamp);

// Qt tells months from minutes by case, so the month is "MM" here where the other pattern has
// "mm"; the text is "20200905 070809045".
void QtDateTimeStamp(benchmark::State& state) {
    const QString pattern = QStringLiteral("yyyyMMdd HHmmsszzz");
    const QDateTime value(QDate(2020, 9, 5), QTime(7, 8, 9, 45));
    for (auto _ : state)
        benchmark::DoNotOptimize(value.toString(pattern));
}
BENCHMARK(QtDateTimeStamp);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        // The quoted names repeat those BENCHMARK registers, which are the function names, so
        // renaming a benchmark means changing its string here too.
        rows.PrintTimes("vault file name beside Qt's arg()", "FormatVaultFileName", "QtArgVaultFileName",
                        "ns", TBenchGoal::NoGoal());
        rows.PrintTimes("time stamp text beside Qt's formatting", "FormatDateTimeStamp", "QtDateTimeStamp",
                        "ns", TBenchGoal::NoGoal());
    });
}
