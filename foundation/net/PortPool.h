// The process-wide port pools: the UDP and TCP port ranges of the network settings, from which
// media transports allocate ports. The player itself allocates none; the pools exist from the
// library start to the library stop.
//
// Allocation (AllocatePorts): Count ports of the range that the pool has not handed out and that
// the system lets a socket of the pool's kind bind now, searched from NextPort once round the
// range. How they are wanted:
//  - the range type: prAny no condition; prAllEven / prAllOdd every port even / odd;
//    prFirstEven / prFirstOdd the first port even / odd (an RTP port and its RTCP port after it);
//  - the sequence type: sqSequence consecutive ports (consecutive even or odd ones with prAllEven
//    and prAllOdd), sqDontCare any ports in search order.
// The ports given are in use until released, and NextPort moves past the last one, so that ports
// just freed are not handed out again at once.
//
// Contract: the pools are created by `CreatePortPools` and freed by `FreePortPools`, which this
// component puts on the library start and stop lists; outside that span the accessors give null.
// Each pool guards its state with its own lock, so any thread may allocate and release. Nothing
// raises: a range that cannot give the ports gives none.
#pragma once

#include "foundation/params/IntegerList.h"

#include <cstdint>
#include <mutex>
#include <vector>

// How a caller wants ports allocated.
enum TPortRangeType { prAny, prAllEven, prAllOdd, prFirstEven, prFirstOdd };
enum TPortSequenceType { sqDontCare, sqSequence };

// A range of ports and the ports of it in use. This base asks the system nothing.
class TPortPool {
public:
    TPortPool(std::int32_t firstPort, std::int32_t lastPort);
    virtual ~TPortPool() = default;
    std::int32_t FirstPort() const { return firstPort_; }
    std::int32_t LastPort() const { return lastPort_; }
    std::int32_t NextPort();

    // The ports, in the order found; empty (nothing taken) when the range cannot give Count of them.
    std::vector<std::int32_t> AllocatePorts(int count, TPortRangeType rangeType,
                                            TPortSequenceType sequenceType);
    // Gives the ports back; ports the pool did not hand out are ignored.
    void ReleasePorts(const std::vector<std::int32_t>& ports);
    bool PortInUse(std::int32_t port);

protected:
    // Whether the system lets a socket of the pool's kind bind the port now.
    virtual bool SystemPortFree(std::int32_t) const { return true; }

private:
    bool Available(std::int32_t port);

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

protected:
    bool SystemPortFree(std::int32_t port) const override;
};

// The TCP range of the network settings (3000 to 5000 by default).
class TTCPPortPool final : public TPortPool {
public:
    TTCPPortPool();

protected:
    bool SystemPortFree(std::int32_t port) const override;
};

TUDPPortPool* UDPPortPool();
TTCPPortPool* TCPPortPool();
void CreatePortPools();
void FreePortPools();
