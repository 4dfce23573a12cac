// The team of helper threads (common/team.hpp) that a query's passes run on: every part of
// every call runs exactly once, whatever the parts and threads, and what the parts wrote
// is the caller's to read once the call returns; with calls close together (the helpers
// polling), apart (asleep), with more threads than the processors (the process held to
// one, where a helper has often not begun when the caller runs out of parts and is
// withdrawn), one team's threads changed from call to call, and its helpers started
// ahead of a call or ended between calls. The ThreadSanitizer build runs these.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "common/team.hpp"
#include "one_processor.hpp"

namespace {

// Runs calls on one team, each with parts and threads drawn from the seed; each part
// adds to its own counters (plain ints: a part that ran twice, or on two threads at
// once, or whose writes the caller cannot see, shows). Some calls follow a pause long
// enough for the helpers to fall asleep; before some the helpers are started ahead, or
// ended (and started again by the next call that wants them).
void calls(unsigned seed, int count, int max_threads) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    cab::team t;
    std::vector<int> runs(256), sums(256);
    for (int call = 0; call < count; ++call) {
        const int parts = pick(0, 3) ? pick(1, 20) : pick(21, 256);
        const int threads = pick(1, max_threads);
        switch (pick(0, 15)) {
            case 0: {
                const int had = t.helpers();
                const int hired = t.hire(pick(1, max_threads));
                EXPECT_EQ(hired, t.helpers());
                EXPECT_GE(hired, had);
                break;
            }
            case 1:
                t.dismiss();
                EXPECT_EQ(t.helpers(), 0);
                break;
            default: break;
        }
        std::fill(runs.begin(), runs.end(), 0);
        std::fill(sums.begin(), sums.end(), 0);
        t.run(parts, threads, [&](int part) {
            ++runs[static_cast<std::size_t>(part)];
            for (int i = 0; i <= part % 7; ++i) sums[static_cast<std::size_t>(part)] += part + i;
        });
        for (int part = 0; part < 256; ++part) {
            const int want = part < parts ? (part % 7 + 1) * part + (part % 7) * (part % 7 + 1) / 2 : 0;
            ASSERT_EQ(runs[static_cast<std::size_t>(part)], part < parts ? 1 : 0)
                << "seed " << seed << ", call " << call << ", " << parts << " parts on " << threads << " threads";
            ASSERT_EQ(sums[static_cast<std::size_t>(part)], want) << "seed " << seed << ", call " << call;
        }
        EXPECT_LE(t.helpers(), max_threads - 1);
        if (pick(0, 15) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(pick(1, 3)));
    }
}

TEST(team_threads, every_part_once_on_any_threads) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        calls(seed, 400, seed % 2 ? 4 : 64);
        if (HasFatalFailure()) return;
    }
}

// Held to one processor, 64 threads share it: the caller mostly runs every part itself
// and withdraws the helpers it woke, or waits for one that has begun.
TEST(team_threads, many_threads_on_one_processor) {
    const one_processor held;
    for (unsigned seed = 10; seed <= 12; ++seed) calls(seed, 300, 64);
}

// A team ended right after calls, with its helpers polling, and one that never ran a call;
// one hired and then called, or ended, at once, its helpers perhaps not yet running
// (which the call withdraws, or which begin to find the team ended).
TEST(team_threads, ends_with_helpers_polling_or_never_started) {
    for (int k = 0; k < 50; ++k) {
        cab::team t;
        std::vector<int> seen(8);
        t.run(8, 8, [&](int part) { seen[static_cast<std::size_t>(part)] = part + 1; });
        for (int part = 0; part < 8; ++part) EXPECT_EQ(seen[static_cast<std::size_t>(part)], part + 1);
    }
    cab::team idle;
    EXPECT_EQ(idle.helpers(), 0);
    for (int k = 0; k < 50; ++k) {
        cab::team t;
        t.hire(16);
        if (k % 2 == 0) continue;
        std::vector<int> seen(64);
        t.run(64, 16, [&](int part) { ++seen[static_cast<std::size_t>(part)]; });
        for (int part = 0; part < 64; ++part) EXPECT_EQ(seen[static_cast<std::size_t>(part)], 1);
    }
}

}  // namespace
