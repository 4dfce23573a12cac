// two_way: one piece of work in two parts, on two threads when asked, for the library's
// large passes. Not installed: only the library's sources use it.
//
// A thread started and joined per call costs tens of microseconds, and on some virtual
// machines waking an idle processor costs hundreds more; for a series of calls close
// together, a two_way_helper keeps one thread waiting for the next part, spinning for a
// short while before it sleeps. Cost: the spinning holds the second processor busy for
// up to about a millisecond after each part.
#pragma once

#include <atomic>
#include <type_traits>

#include <pthread.h>
#include <sched.h>

namespace cab {

namespace detail {

template <class G>
void* run_part_one(void* f) {
    (*static_cast<G*>(f))(1);
    return nullptr;
}

template <class G>
void call_part_one(void* f) {
    (*static_cast<G*>(f))(1);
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

// One helper thread for many two_way calls in a row; it lives as long as the object,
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

    // As two_way(true, f), with f(1) on the helper thread (started at the first call).
    template <class F>
    void run(F&& f) {
        using G = typename std::remove_reference<F>::type;
        if (!started_ && !failed_) {
            started_ = pthread_create(&thread_, nullptr, &two_way_helper::loop, this) == 0;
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
    std::atomic<int> state_{idle};
    void (*call_)(void*) = nullptr;
    void* arg_ = nullptr;
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake_ = PTHREAD_COND_INITIALIZER;
    bool sleeping_ = false;  // under m_
};

}  // namespace cab
