// two_way: one piece of work in two parts, on two threads when asked, for the library's
// large passes. Not installed: only the library's sources use it. Cost: one thread
// started and joined per call, some tens of microseconds.
#pragma once

#include <type_traits>

#include <pthread.h>

namespace cab {

namespace detail {

template <class G>
void* run_part_one(void* f) {
    (*static_cast<G*>(f))(1);
    return nullptr;
}

}  // namespace detail

// Runs f(0) and f(1), on two threads when parallel; the two must touch disjoint data.
// When no thread can be started, both run here. A plain POSIX thread rather than a
// std::thread: it cannot throw, and it leaves no vtables in the library.
template <class F>
void two_way(bool parallel, F&& f) {
    using G = typename std::remove_reference<F>::type;
    pthread_t helper;
    bool started = parallel && pthread_create(&helper, nullptr, &detail::run_part_one<G>, &f) == 0;
    f(0);
    if (started)
        pthread_join(helper, nullptr);
    else
        f(1);
}

}  // namespace cab
