#pragma once
// Tells ThreadSanitizer of an order it cannot see: a hand-over through a lock or queue inside an
// uninstrumented library (Qt's event queue and semaphores, GLib's mutexes are futexes). What a
// thread did before HandOver(token) happens before what another does after TakeOver(token).
// Nothing in builds without the sanitizer.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

extern "C" void __tsan_ignore_thread_begin(); // in the sanitizer's run-time, not in its header
extern "C" void __tsan_ignore_thread_end();

inline void HandOver(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
inline void TakeOver(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}
/// Stores a value that a queued call carries to the receiving thread, which reads it before any
/// code of ours runs there (so before a TakeOver could state the order).
template <class T> void StoreForHandOver(T& slot, T value) {
    __tsan_ignore_thread_begin();
    slot = value;
    __tsan_ignore_thread_end();
}
#else
inline void HandOver(const void*) {}
inline void TakeOver(const void*) {}
template <class T> void StoreForHandOver(T& slot, T value) {
    slot = value;
}
#endif
