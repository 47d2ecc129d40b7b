#pragma once
// Tells ThreadSanitizer of an order it cannot see: a hand-over through a lock or queue inside an
// uninstrumented library (Qt's event queue and semaphores, GLib's mutexes are futexes). What a
// thread did before HandOver(token) happens before what another does after TakeOver(token).
// Nothing in builds without the sanitizer.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void HandOver(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
inline void TakeOver(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}
#else
inline void HandOver(const void*) {}
inline void TakeOver(const void*) {}
#endif
