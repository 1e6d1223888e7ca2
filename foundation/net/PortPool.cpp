#include "foundation/net/PortPool.h"

#include "foundation/net/Sockets.h"
#include "foundation/util/LibraryProcs.h"

#include <atomic>

namespace {

std::atomic<TUDPPortPool*> udpPortPool{nullptr};
std::atomic<TTCPPortPool*> tcpPortPool{nullptr};

const bool registered = [] {
    RegisterLibraryInitProc(&CreatePortPools);
    RegisterLibraryFinalizeProc(&FreePortPools);
    return true;
}();

} // namespace

TUDPPortPool::TUDPPortPool()
    : firstPort_(TCPIPConfig()->UDPPortFirst), lastPort_(TCPIPConfig()->UDPPortLast), nextPort_(firstPort_) {}

std::int32_t TUDPPortPool::NextPort() {
    std::lock_guard lock(lock_);
    return nextPort_;
}

TTCPPortPool::TTCPPortPool()
    : firstPort_(TCPIPConfig()->TCPPortFirst), lastPort_(TCPIPConfig()->TCPPortLast), nextPort_(firstPort_) {}

std::int32_t TTCPPortPool::NextPort() {
    std::lock_guard lock(lock_);
    return nextPort_;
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
    delete udpPortPool.exchange(nullptr);
    delete tcpPortPool.exchange(nullptr);
}
