// TUDPSocketThread: a work unit that hands the datagrams a raw UDP socket receives to its owner.
//
// The socket comes from a socket pool (the process-wide UDP pool unless another is given) and
// lives on that pool's worker, which reads each datagram (up to 65,536 bytes) as it arrives; the
// unit then runs on its scheduler and fires OnData once per datagram, in arrival order, until no
// datagram waits.
//
// Contract:
//  1. OnData runs on a thread of the scheduler, never two at once; the data it is given is valid
//     only during the call.
//  2. The owner binds the socket (its LocalAddr and LocalPort, then the pool's ListenSocket).
//  3. Destroying the unit stops it (waiting for a running pass) and returns the socket to its
//     pool; no OnData fires afterwards. Creating it without a scheduler raises EArgumentError
//     "Scheduler not supplied"; a pool that gives no socket leaves Socket() null.
#pragma once

#include "foundation/threads/WorkerThreadsScheduler.h"
#include "platform/base/Method.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <mutex>

class TRawSocket;
class TThreadedSocketPool;

class TUDPSocketThread final : public TWorkerThread {
public:
    static constexpr std::int32_t kReceiveBufferSize = 65536;

    explicit TUDPSocketThread(TWorkerThreadsScheduler* scheduler, TThreadedSocketPool* pool = nullptr);
    ~TUDPSocketThread() override;

    TRawSocket* Socket() const { return socket_; }
    TMethod<void(TObject* sender, const void* data, std::int32_t length)> OnData;

protected:
    void Execute() override;

private:
    void DatagramsArrived();

    TThreadedSocketPool* pool_;
    TRawSocket* socket_ = nullptr;
    std::mutex lock_; // guards datagrams_
    std::deque<QByteArray> datagrams_;
};
