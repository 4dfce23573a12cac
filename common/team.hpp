// team: one piece of work in N parts on N threads, the caller's and N - 1 helpers, for the
// library's large passes. Not installed: only the library's sources use it.
//
// A thread started and joined per call costs tens of microseconds; a team keeps its
// helpers between calls, each waiting for its next call: polling for a short while, then
// asleep until woken. The helpers are started as the first call that needs them comes
// (start_thread, threads.hpp), or ahead of it (hire), kept for later calls, and a helper
// that cannot start is done without. One team serves the reading of a line set and then
// the passes of the queries that the reading's thread answers on it, so that they find
// their helpers running. The caller and the helpers take the parts one at a time, each
// the next that nobody has taken, so the work and its result are the same however many threads
// there are, and a helper that has not yet begun when the caller runs out of parts (it
// was asleep, or its processor busy with other work) is told to skip the call rather
// than waited for. Where processors are shared, spinning takes a processor from another
// thread: a helper polls for at most idle_poll after a call, and the caller for at most
// wait_poll for the helpers' last parts, before they sleep.
//
// Cost: a lock and possibly a wake-up per helper and call; memory: one small block per
// helper and its stack.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <type_traits>

#include <pthread.h>
#include <sched.h>

#include <cab/array.hpp>
#include "common/threads.hpp"

namespace cab {

// Helper threads for many calls in a row; they live as long as the object, which one
// thread owns and uses.
class team {
public:
    team() = default;
    team(const team&) = delete;
    team& operator=(const team&) = delete;

    ~team() {
        dismiss();
        detail::release_block(helpers_);
    }

    // Starts helpers, if there are fewer, until threads - 1 run (or one cannot start), so
    // that the first call that wants them finds them running; how many there are. A
    // helper starts on a processor where it need not wait for its creator's time slice
    // (start_thread), so the creator should start them before it has the system back
    // much memory: a thread's start waits for that to end (its stack is a mapping). (Had
    // the first helper started the others, for the creator to go on at once, those
    // starts would have waited so.)
    int hire(int threads) {
        take_on(threads - 1);
        return count_;
    }

    // Ends every helper, all told at once and then joined, so that they wake and end
    // side by side; a later call starts them again.
    void dismiss() {
        for (int i = 0; i < count_; ++i) {
            helper& h = *helpers_[i];
            pthread_mutex_lock(&h.m);
            h.state.store(quit, std::memory_order_release);
            pthread_cond_signal(&h.wake);
            pthread_mutex_unlock(&h.m);
        }
        for (int i = 0; i < count_; ++i) {
            helper& h = *helpers_[i];
            pthread_join(h.thread, nullptr);
            h.~helper();
            detail::release_block(&h);
        }
        count_ = 0;
        failed_ = false;
    }

    // Runs f(0), ..., f(parts - 1), here and on up to threads - 1 helper threads, in no
    // set order: the parts must touch disjoint data. Without helpers (none could be
    // started) they all run here, in order.
    template <class F>
    void run(int parts, int threads, F&& f) {
        using G = typename std::remove_reference<F>::type;
        if (parts <= 1) {
            if (parts == 1) f(0);
            return;
        }
        std::atomic<int> next{0};
        void* fn = const_cast<void*>(static_cast<const void*>(&f));
        const job j{&call_parts<G>, fn, &next, parts};
        const int on = take_on(std::min(parts, threads) - 1);
        for (int i = 0; i < on; ++i) {
            helper& h = *helpers_[i];
            h.task = &j;
            pthread_mutex_lock(&h.m);
            h.state.store(work, std::memory_order_release);
            if (h.sleeping) pthread_cond_signal(&h.wake);
            pthread_mutex_unlock(&h.m);
        }
        call_parts<G>(fn, next, parts);
        for (int i = 0; i < on; ++i) finish(*helpers_[i]);
    }

    // The helpers started so far.
    int helpers() const { return count_; }

private:
    // A helper's state: idle, work (a call for it), running (it has begun the call),
    // done (it has ended it), quit (the team ends).
    enum : int { idle, work, running, done, quit };
    using clock = std::chrono::steady_clock;
    // How long a helper polls for its next part, and the caller for a part to end,
    // before they sleep; a clock read every poll_batch polls.
    static constexpr std::chrono::microseconds idle_poll{400}, wait_poll{200};
    static const int poll_batch = 64;

    // One call: the parts, and the next one that nobody has taken.
    struct job {
        void (*call)(void*, std::atomic<int>&, int);
        void* f;
        std::atomic<int>* next;
        int parts;
    };

    struct helper {
        std::atomic<int> state{idle};
        std::atomic<bool> waited{false};  // the caller sleeps until the call is done
        const job* task = nullptr;        // set before state becomes work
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

    // Takes parts until none is left.
    template <class G>
    static void call_parts(void* f, std::atomic<int>& next, int parts) {
        for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < parts;) (*static_cast<G*>(f))(k);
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
    int take_on(int want) {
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

    // Ends h's share of the call: withdrawn if it has not begun, else waited for.
    static void finish(helper& h) {
        int was = work;
        if (h.state.compare_exchange_strong(was, idle, std::memory_order_acq_rel)) return;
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
            int was = work;
            if (!h.state.compare_exchange_strong(was, running, std::memory_order_acq_rel)) {
                if (was == quit) return nullptr;
                continue;  // withdrawn
            }
            h.task->call(h.task->f, *h.task->next, h.task->parts);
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
