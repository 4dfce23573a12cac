// two_way_helper: one piece of work in two parts on two threads, for the library's large
// passes; start_thread, how the library starts every thread of its own. Not installed:
// only the library's sources use it.
//
// A thread started and joined per call costs tens of microseconds, and on some virtual
// machines waking an idle processor costs hundreds more; for a series of calls close
// together, a two_way_helper keeps one thread waiting for the next part, spinning for a
// short while before it sleeps. Cost: the spinning holds the second processor busy for
// up to about a millisecond after each part.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>

#include <pthread.h>
#include <sched.h>

namespace cab {

namespace detail {

template <class G>
void call_part_one(void* f) {
    (*static_cast<G*>(f))(1);
}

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

// One helper thread for many two-part calls in a row; it lives as long as the object,
// which one thread owns and uses.
class two_way_helper {
public:
    two_way_helper() = default;
    two_way_helper(const two_way_helper&) = delete;
    two_way_helper& operator=(const two_way_helper&) = delete;

    ~two_way_helper() {
        if (!started_) return;
        pthread_mutex_lock(&m_);
        state_.store(quit, std::memory_order_release);
        pthread_cond_signal(&wake_);
        pthread_mutex_unlock(&m_);
        pthread_join(thread_, nullptr);
        pthread_cond_destroy(&wake_);
        pthread_mutex_destroy(&m_);
    }

    // Runs f(0) here and f(1) on the helper thread (started at the first call); the two
    // must touch disjoint data. When no thread can be started, both run here.
    template <class F>
    void run(F&& f) {
        using G = typename std::remove_reference<F>::type;
        if (!started_ && !failed_) {
            started_ = detail::start_thread(thread_, &two_way_helper::loop, this, place_);
            failed_ = !started_;
        }
        if (!started_) {
            f(0);
            f(1);
            return;
        }
        call_ = &detail::call_part_one<G>;
        arg_ = &f;
        pthread_mutex_lock(&m_);
        state_.store(work, std::memory_order_release);
        if (sleeping_) pthread_cond_signal(&wake_);
        pthread_mutex_unlock(&m_);
        f(0);
        // The parts are about equal: the other one ends soon, unless its thread lost
        // its processor, and then yielding gives it back.
        for (unsigned spins = 0; state_.load(std::memory_order_acquire) != done; ++spins)
            if (spins >= 1024) sched_yield();
        state_.store(idle, std::memory_order_relaxed);
    }

private:
    enum : int { idle, work, done, quit };
    static const unsigned spin_limit = 1u << 16;  // polls before the helper sleeps

    static void* loop(void* self) {
        two_way_helper& h = *static_cast<two_way_helper*>(self);
        detail::lift(h.place_);
        for (;;) {
            int s = h.state_.load(std::memory_order_acquire);
            for (unsigned spins = 0; s != work && s != quit && spins < spin_limit; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
                s = h.state_.load(std::memory_order_acquire);
            }
            if (s != work && s != quit) {
                pthread_mutex_lock(&h.m_);
                h.sleeping_ = true;
                while ((s = h.state_.load(std::memory_order_acquire)) != work && s != quit)
                    pthread_cond_wait(&h.wake_, &h.m_);
                h.sleeping_ = false;
                pthread_mutex_unlock(&h.m_);
            }
            if (s == quit) return nullptr;
            h.call_(h.arg_);
            h.state_.store(done, std::memory_order_release);
        }
    }

    pthread_t thread_{};
    bool started_ = false, failed_ = false;
    detail::placement place_;
    std::atomic<int> state_{idle};
    void (*call_)(void*) = nullptr;
    void* arg_ = nullptr;
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake_ = PTHREAD_COND_INITIALIZER;
    bool sleeping_ = false;  // under m_
};

}  // namespace cab
