// Throughput of enciphering and deciphering 64 KiB frames into and out of containers with AES and
// SHA-256 after the key set-up, as the protected vault does per frame (Reset, then one call),
// printed beside the OpenSSL command-line figure for AES-256 in CFB mode on the same machine.
#include "foundation/crypto/Crypt.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <cstdio>

namespace {

constexpr int kFrameSize = 64 * 1024;

QByteArray Frame() {
    QByteArray frame(kFrameSize, Qt::Uninitialized);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<char>(i * 31 + 7);
    return frame;
}

void BM_EncryptData(benchmark::State& state) {
    TCrypterWithCheck crypter(ciAES, hiSHA256);
    crypter.Initialize(QStringLiteral("benchmark key"));
    const QByteArray frame = Frame();
    for (auto _ : state) {
        crypter.Reset();
        benchmark::DoNotOptimize(crypter.Encrypt(frame.constData(), frame.size()));
    }
    state.SetBytesProcessed(state.iterations() * kFrameSize);
}
BENCHMARK(BM_EncryptData);

void BM_DecryptData(benchmark::State& state) {
    TCrypterWithCheck crypter(ciAES, hiSHA256);
    crypter.Initialize(QStringLiteral("benchmark key"));
    crypter.Reset();
    const QByteArray container = crypter.Encrypt(Frame());
    for (auto _ : state) {
        crypter.Reset();
        benchmark::DoNotOptimize(crypter.Decrypt(container.constData(), container.size()));
    }
    state.SetBytesProcessed(state.iterations() * kFrameSize);
}
BENCHMARK(BM_DecryptData);

// The reference: OpenSSL's own AES-256-CFB on 64 KiB blocks, enciphering and deciphering; the last
// line of its output holds the figure in thousands of bytes per second. Printed in MiB/s, the unit
// of the benchmark's "M/s", and returned (0 when the command could not run).
double PrintReference(const char* what, const QStringList& extra) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("speed")} + extra +
                      QStringList{QStringLiteral("-evp"), QStringLiteral("aes-256-cfb"),
                                  QStringLiteral("-bytes"), QStringLiteral("65536"),
                                  QStringLiteral("-seconds"), QStringLiteral("2")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        std::printf("Reference (%s): openssl speed -evp aes-256-cfb could not run\n", what);
        return 0;
    }
    const QList<QByteArray> lines = openssl.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.last().simplified().split(' ');
    const double kBytesPerSecond = fields.last().chopped(1).toDouble();
    const double mibPerSecond = kBytesPerSecond * 1000 / (1024 * 1024);
    std::printf("Reference (%s): openssl speed -evp aes-256-cfb, 64 KiB blocks: %.1f MiB/s\n", what,
                mibPerSecond);
    return mibPerSecond;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TBenchSummaryReporter rows;
    benchmark::RunSpecifiedBenchmarks(&rows);
    benchmark::Shutdown();
    const double encrypt = PrintReference("BM_EncryptData", {});
    const double decrypt = PrintReference("BM_DecryptData", {QStringLiteral("-decrypt")});
    constexpr double kMiB = 1024 * 1024;
    PrintBenchSummary("AES with SHA-256 check, encipher 64 KiB frames, beside openssl AES-256-CFB",
                      rows.Counter("BM_EncryptData", "bytes_per_second") / kMiB, encrypt, "MiB/s",
                      TBenchGoal::NoGoal());
    PrintBenchSummary("AES with SHA-256 check, decipher 64 KiB frames, beside openssl AES-256-CFB",
                      rows.Counter("BM_DecryptData", "bytes_per_second") / kMiB, decrypt, "MiB/s",
                      TBenchGoal::NoGoal());
    return 0;
}
