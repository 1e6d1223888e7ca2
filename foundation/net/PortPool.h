// The process-wide port pools: the UDP and TCP port ranges of the network settings, kept for the
// media transports that allocate ports. No part of this program allocates one; the pools exist
// from the library start to the library stop.
//
// Contract: the pools are created by `CreatePortPools` and freed by `FreePortPools`, which this
// component puts on the library start and stop lists; outside that span the accessors give null.
// Each pool guards its state with its own lock.
#pragma once

#include "foundation/params/IntegerList.h"

#include <cstdint>
#include <mutex>

// How a caller wants ports allocated.
enum TPortRangeType { prAny, prAllEven, prAllOdd, prFirstEven, prFirstOdd };
enum TPortSequenceType { sqDontCare, sqSequence };

// A range of ports and the ports of it in use.
class TPortPool {
public:
    TPortPool(std::int32_t firstPort, std::int32_t lastPort);
    std::int32_t FirstPort() const { return firstPort_; }
    std::int32_t LastPort() const { return lastPort_; }
    std::int32_t NextPort();

private:
    std::int32_t firstPort_;
    std::int32_t lastPort_;
    std::int32_t nextPort_;
    TIntegerList usedPorts_;
    std::mutex lock_;
};

// The UDP range of the network settings (3000 to 5000 by default).
class TUDPPortPool final : public TPortPool {
public:
    TUDPPortPool();
};

// The TCP range of the network settings (3000 to 5000 by default).
class TTCPPortPool final : public TPortPool {
public:
    TTCPPortPool();
};

TUDPPortPool* UDPPortPool();
TTCPPortPool* TCPPortPool();
void CreatePortPools();
void FreePortPools();
