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
//     the caller's return.
//  3. Outside builds with the thread sanitizer the notes do nothing and cost nothing, and
//     `InvokeHandedOff` is invokeMethod itself.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

#include <memory>

inline void NoteHandOff(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
inline void NoteTakeOver(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}

template <typename TCall>
bool InvokeHandedOff(QObject* context, TCall&& call, Qt::ConnectionType type = Qt::AutoConnection) {
    const auto token = std::make_shared<char>(0);
    NoteHandOff(token.get());
    const bool invoked = QMetaObject::invokeMethod(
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
