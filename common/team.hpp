// team: one piece of work in N parts on N threads, the caller's and N - 1 helpers, for the
// library's large passes. Not installed: only the library's sources use it.
//
// A thread started and joined per call costs tens of microseconds; a team keeps its
// helpers between calls, each waiting for its next part: polling for a short while, then
// asleep until woken. The helpers are started as the first call that needs them comes
// (start_thread, two_way.hpp), kept for later calls, and a helper that cannot start is
// done without: its part runs on the caller's thread after the caller's own, so the work
// and its result are the same, only slower. Where processors are shared, spinning takes a
// processor from another thread: a helper polls for at most idle_poll after its part, and
// the caller for at most wait_poll for the helpers' parts, before they sleep.
//
// Cost: a lock and possibly a wake-up per helper and call; memory: one small block per
// helper and its stack.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <type_traits>

#include <pthread.h>
#include <sched.h>

#include <cab/array.hpp>
#include "common/two_way.hpp"

namespace cab {

// Helper threads for many calls in a row; they live as long as the object, which one
// thread owns and uses.
class team {
public:
    team() = default;
    team(const team&) = delete;
    team& operator=(const team&) = delete;

    ~team() {
        for (int i = 0; i < count_; ++i) {
            helper& h = *helpers_[i];
            pthread_mutex_lock(&h.m);
            h.state.store(quit, std::memory_order_release);
            pthread_cond_signal(&h.wake);
            pthread_mutex_unlock(&h.m);
            pthread_join(h.thread, nullptr);
            h.~helper();
            detail::release_block(&h);
        }
        detail::release_block(helpers_);
    }

    // Runs f(0), ..., f(parts - 1): f(0) here, each other part on a helper thread. The
    // parts must touch disjoint data. A part without a helper (none could be started)
    // runs here, after f(0), in the order of the parts.
    template <class F>
    void run(int parts, F&& f) {
        using G = typename std::remove_reference<F>::type;
        if (parts <= 1) {
            if (parts == 1) f(0);
            return;
        }
        const int on = hire(parts - 1);
        for (int i = 0; i < on; ++i) {
            helper& h = *helpers_[i];
            h.call = &call_part<G>;
            h.arg = &f;
            h.part = i + 1;
            pthread_mutex_lock(&h.m);
            h.state.store(work, std::memory_order_release);
            if (h.sleeping) pthread_cond_signal(&h.wake);
            pthread_mutex_unlock(&h.m);
        }
        f(0);
        for (int k = on + 1; k < parts; ++k) f(k);
        for (int i = 0; i < on; ++i) finish(*helpers_[i]);
    }

    // The helpers started so far.
    int helpers() const { return count_; }

private:
    enum : int { idle, work, done, quit };
    using clock = std::chrono::steady_clock;
    // How long a helper polls for its next part, and the caller for a part to end,
    // before they sleep; a clock read every poll_batch polls.
    static constexpr std::chrono::microseconds idle_poll{400}, wait_poll{200};
    static const int poll_batch = 64;

    struct helper {
        std::atomic<int> state{idle};
        std::atomic<bool> waited{false};  // the caller sleeps until the part is done
        void (*call)(void*, int) = nullptr;
        void* arg = nullptr;
        int part = 0;
        pthread_t thread{};
        detail::placement place;
        pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
        pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // work or quit for the helper
        pthread_cond_t ended = PTHREAD_COND_INITIALIZER;  // done, for the caller
        bool sleeping = false;  // under m
        char pad[64] = {};      // keeps the next helper's state off this cache line
        ~helper() {
            pthread_cond_destroy(&ended);
            pthread_cond_destroy(&wake);
            pthread_mutex_destroy(&m);
        }
    };

    template <class G>
    static void call_part(void* f, int part) {
        (*static_cast<G*>(f))(part);
    }

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // Polls until ready() holds or limit has passed; whether it holds.
    template <class R>
    static bool poll(R&& ready, std::chrono::microseconds limit) {
        const clock::time_point until = clock::now() + limit;
        for (;;) {
            for (int i = 0; i < poll_batch; ++i) {
                if (ready()) return true;
                pause();
            }
            if (clock::now() >= until) return ready();
        }
    }

    // Starts helpers until there are want of them, or one cannot start; how many there
    // are for the call.
    int hire(int want) {
        if (want <= count_ || failed_) return want < count_ ? want : count_;
        if (want > cap_) {
            const int cap = want > 2 * cap_ ? want : 2 * cap_;
            helper** p = static_cast<helper**>(detail::allocate_block(sizeof(helper*) * static_cast<std::size_t>(cap)));
            if (!p) {
                failed_ = true;
                return count_;
            }
            for (int i = 0; i < count_; ++i) p[i] = helpers_[i];
            detail::release_block(helpers_);
            helpers_ = p;
            cap_ = cap;
        }
        while (count_ < want) {
            void* block = detail::allocate_block(sizeof(helper));
            if (!block) break;
            helper* h = new (block) helper();
            if (!detail::start_thread(h->thread, &team::loop, h, h->place)) {
                h->~helper();
                detail::release_block(block);
                break;
            }
            helpers_[count_++] = h;
        }
        failed_ = count_ < want;
        return count_;
    }

    // Waits for h's part to end.
    static void finish(helper& h) {
        auto ended = [&h] { return h.state.load(std::memory_order_acquire) == done; };
        if (!poll(ended, wait_poll)) {
            // The helper tests waited after it marks the part done (both sequentially
            // consistent): either it sees the flag and signals under the lock, which is
            // held here until the wait begins, or the test here sees the part done.
            pthread_mutex_lock(&h.m);
            h.waited.store(true, std::memory_order_seq_cst);
            while (h.state.load(std::memory_order_seq_cst) != done) pthread_cond_wait(&h.ended, &h.m);
            h.waited.store(false, std::memory_order_relaxed);
            pthread_mutex_unlock(&h.m);
        }
        h.state.store(idle, std::memory_order_relaxed);
    }

    static void* loop(void* self) {
        helper& h = *static_cast<helper*>(self);
        detail::lift(h.place);
        for (;;) {
            auto called = [&h] {
                const int s = h.state.load(std::memory_order_acquire);
                return s == work || s == quit;
            };
            if (!poll(called, idle_poll)) {
                pthread_mutex_lock(&h.m);
                h.sleeping = true;
                while (!called()) pthread_cond_wait(&h.wake, &h.m);
                h.sleeping = false;
                pthread_mutex_unlock(&h.m);
            }
            if (h.state.load(std::memory_order_acquire) == quit) return nullptr;
            h.call(h.arg, h.part);
            h.state.store(done, std::memory_order_seq_cst);
            if (h.waited.load(std::memory_order_seq_cst)) {
                pthread_mutex_lock(&h.m);
                pthread_cond_signal(&h.ended);
                pthread_mutex_unlock(&h.m);
            }
        }
    }

    helper** helpers_ = nullptr;
    int count_ = 0, cap_ = 0;
    bool failed_ = false;  // a helper could not be started: no more are tried
};

}  // namespace cab
