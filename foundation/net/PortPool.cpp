/*
 * Hands out ports from a fixed range, keeping those given in a used set and testing each candidate
 * with a short-lived socket. AllocatePorts searches under the pool's lock and marks ports only
 * once the full count is found, so a failed search changes nothing. The two process-wide pools are
 * made and freed by procedures registered during static initialization.
 */
#include "foundation/net/PortPool.h"

#include "foundation/net/Sockets.h"
#include "foundation/util/LibraryProcs.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <atomic>

namespace {

std::atomic<TUDPPortPool*> udpPortPool{nullptr};
std::atomic<TTCPPortPool*> tcpPortPool{nullptr};

const bool kPortPoolRegistered = [] {
    RegisterLibraryInitProc(&CreatePortPools);
    RegisterLibraryFinalizeProc(&FreePortPools);
    return true;
}();

} // namespace

TPortPool::TPortPool(std::int32_t firstPort, std::int32_t lastPort)
    : firstPort_(firstPort), lastPort_(lastPort), nextPort_(firstPort) {}

std::int32_t TPortPool::NextPort() {
    std::lock_guard lock(lock_);
    return nextPort_;
}

// Runs with lock_ already held by AllocatePorts. The used set is asked first, which spares a
// socket probe for ports already handed out.
bool TPortPool::Available(std::int32_t port) {
    return !usedPorts_.ItemExists(port) && SystemPortFree(port);
}

std::vector<std::int32_t> TPortPool::AllocatePorts(int count, TPortRangeType rangeType,
                                                   TPortSequenceType sequenceType) {
    // In 64 bits, so the subtraction cannot overflow. 3000 to 5000 gives 2001; a reversed range
    // gives zero or less and fails the test below.
    const std::int64_t span = std::int64_t(lastPort_) - firstPort_ + 1;
    if (count < 1 || span < count)
        return {};
    const auto even = [](std::int32_t port) { return port % 2 == 0; };
    // Whether a port may stand first, and whether it may stand after the first.
    const auto firstFits = [&](std::int32_t port) {
        switch (rangeType) {
        case prAllEven:
        case prFirstEven:
            return even(port);
        case prAllOdd:
        case prFirstOdd:
            return !even(port);
        default:
            return true;
        }
    };
    const auto laterFits = [&](std::int32_t port) {
        return rangeType == prAllEven ? even(port) : rangeType == prAllOdd ? !even(port) : true;
    };
    const std::int32_t step = rangeType == prAllEven || rangeType == prAllOdd ? 2 : 1;
    // Counts offsets from nextPort_ and wraps at the range end: with 3000 to 5000 and nextPort_
    // 4999, offset 2 gives (1999 + 2) % 2001 = 0, so port 3000.
    const auto portAt = [this, span](std::int64_t offset) {
        return std::int32_t(firstPort_ + (std::int64_t(nextPort_) - firstPort_ + offset) % span);
    };

    std::lock_guard lock(lock_);
    std::vector<std::int32_t> ports;
    for (std::int64_t offset = 0; offset < span && int(ports.size()) < count; ++offset) {
        const std::int32_t start = portAt(offset);
        if (!firstFits(start) || !Available(start))
            continue;
        ports.assign(1, start);
        // A sequence never wraps past lastPort_. With 5000 last, a start of 5000 cannot give two
        // ports, and the search goes on from the next start.
        if (sequenceType == sqSequence) {
            for (std::int64_t port = std::int64_t(start) + step;
                 int(ports.size()) < count && port <= lastPort_ && Available(std::int32_t(port));
                 port += step)
                ports.push_back(std::int32_t(port));
        } else {
            // Round the whole range from the start, so every port is considered.
            for (std::int64_t more = 1; more < span && int(ports.size()) < count; ++more) {
                const std::int32_t port = portAt(offset + more);
                if (laterFits(port) && Available(port))
                    ports.push_back(port);
            }
            if (int(ports.size()) < count)
                return {}; // a later start finds no more ports than this one
        }
        // An incomplete run must be emptied, or its ports would count towards the loop condition
        // and the final result.
        if (int(ports.size()) < count)
            ports.clear();
    }
    if (ports.empty())
        return {};
    for (std::int32_t port : ports)
        usedPorts_.Add(port);
    // The last port found need not be the highest, since an unordered search may wrap: 5000 then
    // 3000 leaves nextPort_ at 3001.
    nextPort_ = ports.back() >= lastPort_ ? firstPort_ : ports.back() + 1;
    return ports;
}

void TPortPool::ReleasePorts(const std::vector<std::int32_t>& ports) {
    std::lock_guard lock(lock_);
    for (std::int32_t port : ports)
        usedPorts_.Remove(port);
}

bool TPortPool::PortInUse(std::int32_t port) {
    std::lock_guard lock(lock_);
    return usedPorts_.ItemExists(port);
}

TUDPPortPool::TUDPPortPool() : TPortPool(TCPIPConfig()->UDPPortFirst, TCPIPConfig()->UDPPortLast) {}

bool TUDPPortPool::SystemPortFree(std::int32_t port) const {
    // Without sharing: a port another socket has bound, shared or not, is taken.
    QUdpSocket probe;
    // The probe closes when it goes out of scope, which leaves the port free for the caller to
    // bind.
    return probe.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress);
}

TTCPPortPool::TTCPPortPool() : TPortPool(TCPIPConfig()->TCPPortFirst, TCPIPConfig()->TCPPortLast) {}

bool TTCPPortPool::SystemPortFree(std::int32_t port) const {
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, quint16(port));
}

TUDPPortPool* UDPPortPool() {
    return udpPortPool.load();
}

TTCPPortPool* TCPPortPool() {
    return tcpPortPool.load();
}

void CreatePortPools() {
    if (!udpPortPool.load())
        udpPortPool = new TUDPPortPool();
    if (!tcpPortPool.load())
        tcpPortPool = new TTCPPortPool();
}

void FreePortPools() {
    // The pointer is cleared before the delete, so the accessor gives null from then on; pointers
    // fetched earlier must no longer be used.
    delete udpPortPool.exchange(nullptr);
    delete tcpPortPool.exchange(nullptr);
}
