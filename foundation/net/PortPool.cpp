#include "foundation/net/PortPool.h"

#include "foundation/net/Sockets.h"
#include "foundation/util/LibraryProcs.h"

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

TUDPPortPool::TUDPPortPool() : TPortPool(TCPIPConfig()->UDPPortFirst, TCPIPConfig()->UDPPortLast) {}

TTCPPortPool::TTCPPortPool() : TPortPool(TCPIPConfig()->TCPPortFirst, TCPIPConfig()->TCPPortLast) {}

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
    delete udpPortPool.exchange(nullptr);
    delete tcpPortPool.exchange(nullptr);
}
