#pragma once
// The hop from a worker thread to the thread that owns a QObject: a queued call that returns at
// once, or a blocking queued call that waits until the call has run there. Qt orders the two
// sides with its event queue and a semaphore, futexes inside QtCore that ThreadSanitizer cannot
// see; the blocking hop states that order for it at both hand-overs (see util/ThreadOrder.h).

#include "util/ThreadOrder.h"

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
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

/// Handlers waiting to run on a receiver's thread: the receiver's side of CallAndWait.
class Deliveries {
public:
    void Push(std::function<void()>* handler) {
        const std::lock_guard<std::mutex> lock(mutex_);
        handlers_.push_back(handler);
    }
    std::function<void()>* Pop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (handlers_.empty())
            return nullptr;
        std::function<void()>* handler = handlers_.front();
        handlers_.pop_front();
        return handler;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>*> handlers_;
};

/// Runs `handler` on `receiver`'s thread and waits until it has run. `method` names an invokable
/// method of the receiver without arguments that passes `deliveries` to RunDelivered.
/// The handler crosses through `deliveries` (a mutex the sanitizer sees), not as an argument of
/// the blocking call: its receiving side reads the arguments from the caller's stack, written
/// there inside QtCore where the sanitizer cannot see the write.
inline void CallAndWait(QObject* receiver, const char* method, Deliveries& deliveries,
                        std::function<void()>& handler) {
    deliveries.Push(&handler);
    QMetaObject::invokeMethod(receiver, method, Qt::BlockingQueuedConnection);
    TakeOver(&handler);
}

/// The receiving side of CallAndWait: runs every handler waiting, each through `run` (which may
/// guard the call). Each caller queues its handler before its call, so when its call is handled
/// its handler has run, by this call or an earlier one.
template <class Run> void RunDelivered(Deliveries& deliveries, Run&& run) {
    while (std::function<void()>* handler = deliveries.Pop()) {
        run(*handler);
        HandOver(handler);
    }
}

} // namespace threadhop
