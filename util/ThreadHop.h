#pragma once
// The hop from a worker thread to the thread that owns a QObject: a queued call that returns at
// once, or a blocking queued call that waits until the call has run there. Qt orders the two
// sides with its event queue and a semaphore, futexes inside QtCore that ThreadSanitizer cannot
// see; the blocking hop states that order for it at both hand-overs (see util/ThreadOrder.h).

#include "util/ThreadOrder.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <utility>

namespace threadhop {

/// Queues `call` (a functor, or a member function of Receiver) to run on `receiver`'s thread and
/// returns at once; Qt drops it when `receiver` is destroyed first. Whatever `call` captures
/// crosses the threads.
template <class Receiver, class Call> void Post(Receiver* receiver, Call&& call) {
    QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection);
}

/// Queues a call of `receiver`'s invokable `method` (without arguments) by name, so the event
/// carries nothing of the caller's across.
inline void PostByName(QObject* receiver, const char* method) {
    QMetaObject::invokeMethod(receiver, method, Qt::QueuedConnection);
}

/// Runs `handler` on `receiver`'s thread and waits until it has run. `method` names an invokable
/// `method(void*)` of the receiver that passes its argument to RunDelivered. The call carries
/// only a pointer (copied inside QtCore).
inline void CallAndWait(QObject* receiver, const char* method, std::function<void()>& handler) {
    // The receiving thread reads the argument in place (a blocking call copies none) before any
    // code of ours runs there, so no write to its cell may be one the sanitizer sees: a cell of a
    // static ring that only the ignored store below ever writes (a stack or thread-local cell
    // carries the writes of whatever used that memory before). One cell per call in flight;
    // every caller waits in its call, so a ring far larger than the threads is never reused
    // while read.
    static void* ring[256];
    static std::atomic<unsigned> next{0};
    void*& delivery = ring[next.fetch_add(1, std::memory_order_relaxed) % 256];
    StoreForHandOver(delivery, static_cast<void*>(&handler));
    HandOver(&handler);
    QMetaObject::invokeMethod(receiver, method, Qt::BlockingQueuedConnection,
                              Q_ARG(void*, delivery));
    TakeOver(&handler);
}

/// The receiving side of CallAndWait: runs the handler `delivery` points to through `run` (which
/// may guard the call), in order with the waiting thread.
template <class Run> void RunDelivered(void* delivery, Run&& run) {
    auto* handler = static_cast<std::function<void()>*>(delivery);
    TakeOver(handler);
    std::forward<Run>(run)(*handler);
    HandOver(handler);
}

} // namespace threadhop
