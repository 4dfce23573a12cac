// start_thread: how the library starts every thread of its own (its stack and where it
// first runs), for the teams of helper threads of the search (team.hpp) and of the
// reading of the line set. Not installed: only the library's sources use it.
#pragma once

#include <cstddef>

#include <pthread.h>
#include <sched.h>

namespace cab {

namespace detail {

// Where a new thread may run. On some systems (virtual machines whose idle processors
// are halted among them) a new thread starts on its creator's processor, and waits there
// until the creator's time slice ends, some milliseconds; the scheduler moves it to the
// idle one only later still. So a thread is created barred from its creator's processor
// when it may run on another, and lifts the bar itself once it runs: a running thread
// stays where it is when its affinity widens. Cost: where every other processor is busy,
// the new thread waits once for a turn on one of them.
struct placement {
#if defined(__linux__) && defined(__GLIBC__) && defined(CPU_COUNT)
    cpu_set_t all;
    bool barred = false;
#endif
};

// The stack of every thread the library starts. Without it a thread gets what the
// system sets for all: with glibc the stack limit (ulimit -s), which may be as small as
// 16 KiB, or else 8 MiB of address space a thread, which a limit on the address space may
// not leave. The library's code keeps its large arrays on the heap.
constexpr std::size_t thread_stack = std::size_t(1) << 19;

// pthread_create(t, fn, arg) with a stack of thread_stack bytes, placed as above where
// the system can tell; p must live until the thread has called lift(p). False when no
// thread could be started (the caller then does without it).
inline bool start_thread(pthread_t& t, void* (*fn)(void*), void* arg, placement& p) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // Where a stack of that size is refused, the system's own size serves.
    pthread_attr_setstacksize(&attr, thread_stack);
#if defined(__linux__) && defined(__GLIBC__) && defined(CPU_COUNT)
    p.barred = false;
    const int cpu = sched_getcpu();
    if (cpu >= 0 && cpu < CPU_SETSIZE && sched_getaffinity(0, sizeof p.all, &p.all) == 0 && CPU_ISSET(cpu, &p.all) &&
        CPU_COUNT(&p.all) > 1) {
        cpu_set_t others = p.all;
        CPU_CLR(cpu, &others);
        // Set before the thread starts, which reads it.
        p.barred = pthread_attr_setaffinity_np(&attr, sizeof others, &others) == 0;
        if (p.barred && pthread_create(&t, &attr, fn, arg) == 0) {
            pthread_attr_destroy(&attr);
            return true;
        }
        if (p.barred) {
            // Started anywhere, then.
            p.barred = false;
            pthread_attr_setaffinity_np(&attr, sizeof p.all, &p.all);
        }
    }
#else
    (void)p;
#endif
    const bool started = pthread_create(&t, &attr, fn, arg) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

// Called first by a thread that start_thread made: lets it run wherever its creator could.
inline void lift(const placement& p) {
#if defined(__linux__) && defined(__GLIBC__) && defined(CPU_COUNT)
    if (p.barred) sched_setaffinity(0, sizeof p.all, &p.all);
#else
    (void)p;
#endif
}

}  // namespace detail

}  // namespace cab
