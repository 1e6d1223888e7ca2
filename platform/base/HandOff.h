// HandOff: tells ThreadSanitizer of an order between two threads that it cannot see by itself.
// Work handed to another thread through Qt's event queue is ordered by locks inside the Qt
// library, which is not built for the sanitizer: without these notes every value written before a
// post and read by the posted work would be reported as a race.
//
// Contract:
//  1. `NoteHandOff(token)` on the posting thread before the post, `NoteTakeOver(token)` on the
//     receiving thread before it reads what was handed over; the token is any address both know
//     (the posted event). What the posting thread did before the first call is then known to the
//     checker to come before what the receiving thread does after the second.
//  2. `InvokeHandedOff` is QMetaObject::invokeMethod with a callable, noting the order the queue
//     gives: the caller's past before the call and, for a blocking connection, the call before
//     the caller's return. Under the sanitizer a blocking call into another thread is queued and
//     the caller waits on a lock of its own until the call has run or was dropped unrun, so that
//     nothing of Qt's blocking call reads the caller's stack after the caller went on.
//     Qt moves the callable into a call object of its own after the caller's note, so the
//     checker does not record the caller's accesses while it posts: the receiving thread reads
//     that object only after Qt's queue has handed it over.
//  3. Outside builds with the thread sanitizer the notes do nothing and cost nothing, and
//     `InvokeHandedOff` is invokeMethod itself.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

// Exported by the sanitizer's run-time, not declared by the compiler's header of this version.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

inline void NoteHandOff(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
inline void NoteTakeOver(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}

// invokeMethod, with the caller's accesses left unrecorded when the call is posted to another
// thread; a call that runs here at once stays checked.
template <typename TCall>
bool InvokeUnrecorded(QObject* context, TCall&& call, Qt::ConnectionType type) {
    const bool posted =
        type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection ||
        (type == Qt::AutoConnection && context && context->thread() != QThread::currentThread());
    if (posted)
        __tsan_ignore_thread_begin();
    const bool invoked = QMetaObject::invokeMethod(context, std::forward<TCall>(call), type);
    if (posted)
        __tsan_ignore_thread_end();
    return invoked;
}

template <typename TCall>
bool InvokeHandedOff(QObject* context, TCall&& call, Qt::ConnectionType type = Qt::AutoConnection) {
    const auto token = std::make_shared<char>(0);
    // Qt's own blocking call would read the caller's stack (where it keeps the call's result)
    // after the callable has returned, ordered only by Qt's lock: the caller waits here instead,
    // on a lock the checker sees, until the posted call is gone (run, or dropped with its event).
    // A call into the caller's own thread is left to Qt, which refuses it.
    if (type == Qt::BlockingQueuedConnection && context && context->thread() != QThread::currentThread()) {
        struct TDone {
            std::mutex lock;
            std::condition_variable changed;
            bool done = false;
        };
        // Says "done" after the call has run, or when the posted call is dropped without running
        // (its event destroyed); moved with the call, never copied.
        struct TSignal {
            explicit TSignal(std::shared_ptr<TDone> state) : done(std::move(state)) {}
            TSignal(TSignal&& other) noexcept = default;
            TSignal(const TSignal&) = delete;
            TSignal& operator=(const TSignal&) = delete;
            TSignal& operator=(TSignal&&) = delete;
            ~TSignal() { Signal(); }
            void Signal() {
                if (!done)
                    return;
                {
                    const std::lock_guard guard(done->lock);
                    done->done = true;
                    done->changed.notify_all();
                }
                done.reset();
            }
            std::shared_ptr<TDone> done;
        };
        const auto state = std::make_shared<TDone>();
        NoteHandOff(token.get());
        const bool invoked = InvokeUnrecorded(
            context,
            [token, signal = TSignal(state), call = std::forward<TCall>(call)]() mutable {
                NoteTakeOver(token.get());
                call();
                signal.Signal();
            },
            Qt::QueuedConnection);
        std::unique_lock guard(state->lock);
        state->changed.wait(guard, [&] { return state->done; });
        return invoked;
    }
    NoteHandOff(token.get());
    const bool invoked = InvokeUnrecorded(
        context,
        [token, call = std::forward<TCall>(call)]() mutable {
            NoteTakeOver(token.get());
            call();
            NoteHandOff(token.get());
        },
        type);
    if (type == Qt::BlockingQueuedConnection)
        NoteTakeOver(token.get());
    return invoked;
}
#else
inline void NoteHandOff(const void*) {}
inline void NoteTakeOver(const void*) {}

template <typename TCall>
bool InvokeHandedOff(QObject* context, TCall&& call, Qt::ConnectionType type = Qt::AutoConnection) {
    return QMetaObject::invokeMethod(context, std::forward<TCall>(call), type);
}
#endif
