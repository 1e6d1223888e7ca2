// Benchmarks of the protocol client against an echoing peer on 127.0.0.1, each beside a plain
// loopback TCP socket moving the same bytes through the same peer:
//   RoundTrip/Client and RoundTrip/PlainTcp   one 64-byte command out and back
//   Stream/Client and Stream/PlainTcp         256 KiB frames streamed out and back
//   Burst/Client/<n>                          n frames of 43 bytes sent by the peer at once, taken
//                                             by a client whose owner thread runs its loop as the
//                                             program does, with a timer of no delay beside it
// Goals: the client's round trip within 1.5x the plain one, its stream at least 0.7x as fast; a
// burst costs time in proportion to its frames (Complexity oN), the owner's loop turns at least
// once per thousand frames (longest_gap_ms, frames_per_tick) and the process's resident memory
// after a burst stays within a few MiB of what it was before (rss_before_MiB, rss_after_MiB).
#include "foundation/net/CustomKestrovaProtocolClient.h"
#include "foundation/net/testing/TestPeer.h"
#include "foundation/params/CommandFrame.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/ResidentMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

class TCountingClient : public TCustomKestrovaProtocolClient {
public:
    TCountingClient() {
        OnConnected = TNotifyEvent::Of<&TCountingClient::Connected>(this);
        OnCommand = TProtocolCommandEvent::Of<&TCountingClient::Command>(this);
    }
    bool connected = false;
    std::int64_t received = 0;

private:
    void Connected(TObject*) { connected = true; }
    void Command(TObject*, const QString&, TCommParams&) { ++received; }
};

// A frame of about `size` bytes: the name and one Bytes parameter.
std::unique_ptr<TCommParams> Payload(int size) {
    auto params = std::make_unique<TCommParams>();
    params->CreateBytesParam(QStringLiteral("D"), QByteArray(std::max(0, size - 34), 'x'));
    return params;
}

void Pump(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ClientRun(benchmark::State& state, int frameSize, int framesPerIteration) {
    TTestPeerOptions options;
    options.Echo = true;
    TTestPeer peer(options);
    TCountingClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = peer.Port();
    client.Connect();
    Pump([&] { return client.connected; });
    const auto payload = Payload(frameSize);
    const qsizetype frame = EncodeCommandFrame(QStringLiteral("PING"), payload.get()).size();
    for (auto _ : state) {
        const std::int64_t target = client.received + framesPerIteration;
        for (int i = 0; i < framesPerIteration; ++i)
            client.SendCommand(QStringLiteral("PING"), payload.get());
        Pump([&] { return client.received >= target; });
    }
    state.SetBytesProcessed(state.iterations() * framesPerIteration * frame);
}

void PlainRun(benchmark::State& state, int frameSize, int framesPerIteration) {
    TTestPeerOptions options;
    options.Echo = true;
    TTestPeer peer(options);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), peer.Port());
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Pump([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    const auto payload = Payload(frameSize);
    const QByteArray frame = EncodeCommandFrame(QStringLiteral("PING"), payload.get());
    for (auto _ : state) {
        qsizetype expected = frame.size() * framesPerIteration;
        for (int i = 0; i < framesPerIteration; ++i)
            socket.write(frame);
        Pump([&] {
            expected -= socket.readAll().size();
            return expected <= 0;
        });
    }
    state.SetBytesProcessed(state.iterations() * framesPerIteration * frame.size());
}

void BM_Burst_Client(benchmark::State& state) {
    const int frames = int(state.range(0));
    TTestPeer peer;
    TCountingClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = peer.Port();
    client.Connect();
    Pump([&] { return client.connected; });
    peer.WaitForConnection();
    TCommParams params;
    params.CreateBytesParam(QStringLiteral("D"), QByteArray(13, 'x'));
    const QByteArray frame = EncodeCommandFrame(QStringLiteral("FLOOD"), &params);
    const QByteArray burst = frame.repeated(frames);
    const double rssBefore = ResidentMiB();
    double longestGapMs = 0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTick;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
            ++ticks;
            if (client.received >= frames)
                loop.quit();
        });
        client.received = 0;
        peer.Send(burst);
        sinceTick.start();
        timer.start();
        loop.exec();
    }
    state.SetComplexityN(frames);
    state.SetBytesProcessed(state.iterations() * burst.size());
    state.counters["frame_bytes"] = double(frame.size());
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["frames_per_tick"] =
        double(frames) * double(state.iterations()) / double(std::max<std::int64_t>(ticks, 1));
    state.counters["rss_before_MiB"] = rssBefore;
    state.counters["rss_after_MiB"] = ResidentMiB();
}

void BM_RoundTrip_Client(benchmark::State& state) {
    ClientRun(state, 64, 1);
}
void BM_RoundTrip_PlainTcp(benchmark::State& state) {
    PlainRun(state, 64, 1);
}
void BM_Stream_Client(benchmark::State& state) {
    ClientRun(state, 256 * 1024, 16);
}
void BM_Stream_PlainTcp(benchmark::State& state) {
    PlainRun(state, 256 * 1024, 16);
}

BENCHMARK(BM_RoundTrip_Client);
BENCHMARK(BM_RoundTrip_PlainTcp);
BENCHMARK(BM_Stream_Client);
BENCHMARK(BM_Stream_PlainTcp);
BENCHMARK(BM_Burst_Client)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("round trip of one command beside plain TCP", "BM_RoundTrip_Client",
                        "BM_RoundTrip_PlainTcp", "ns", TBenchGoal::Max(1.5));
        rows.PrintRates("stream of 256 KiB frames beside plain TCP", "BM_Stream_Client", "BM_Stream_PlainTcp",
                        "bytes_per_second", "MiB/s", 1.0 / (1024 * 1024), TBenchGoal::Min(0.7));
    });
}
