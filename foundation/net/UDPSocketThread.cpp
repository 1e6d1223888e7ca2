/*
 * Moves datagrams from the socket's thread to the scheduler through a locked queue. The arrival
 * handler drains the socket into the queue and requests one pass with Work; Execute then empties
 * the queue through OnData.
 */
#include "foundation/net/UDPSocketThread.h"

#include "foundation/net/Sockets.h"

TUDPSocketThread::TUDPSocketThread(TWorkerThreadsScheduler* scheduler, TThreadedSocketPool* pool)
    : TWorkerThread(scheduler), pool_(pool ? pool : UDPSocketPool()) {
    if (!pool_)
        return;
    socket_ = pool_->GetSocket();
    if (!socket_)
        return;
    socket_->Proto = QStringLiteral("udp");
    TRawSocketEvents events;
    events.DataAvailable = [this](std::int32_t) { DatagramsArrived(); };
    socket_->SetEvents(std::move(events));
}

TUDPSocketThread::~TUDPSocketThread() {
    Terminate();
    if (socket_) {
        // The handler captures this, so it is detached before the socket goes back to the pool.
        socket_->ClearEvents();
        pool_->DestroySocket(socket_);
    }
}

// On the pool's worker, where the socket lives.
void TUDPSocketThread::DatagramsArrived() {
    QByteArray buffer(kReceiveBufferSize, Qt::Uninitialized);
    bool any = false;
    for (;;) {
        const std::int32_t received = socket_->ReceiveFrom(buffer.data(), kReceiveBufferSize);
        // Only a negative result ends the loop; a zero-length datagram is queued and delivered
        // with length 0.
        if (received < 0)
            break;
        std::lock_guard lock(lock_);
        datagrams_.emplace_back(buffer.constData(), received);
        any = true;
    }
    if (any && !Terminated())
        Work();
}

void TUDPSocketThread::Execute() {
    for (;;) {
        QByteArray datagram;
        {
            // The lock covers only the removal, so new datagrams can be queued while OnData runs.
            std::lock_guard lock(lock_);
            if (datagrams_.empty() || Terminated())
                return;
            datagram = std::move(datagrams_.front());
            datagrams_.pop_front();
        }
        if (OnData)
            OnData(this, datagram.constData(), std::int32_t(datagram.size()));
    }
}
