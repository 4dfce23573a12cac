// The search answers the same bits, explain()'s crossing points too, whatever x87
// precision the calling thread starts with. A thread made by Windows' CreateThread
// starts with a 53-bit significand (control word 0x27f), and a caller may set any
// precision or rounding of its own; the library sets its own for each query, on its
// helper threads too, and puts the caller's back.
// x86 only, where the search computes in the hardware's long double.
#include <cab/nearest_crossing.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)

std::uint16_t control_word() {
    std::uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

void set_control_word(std::uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

struct instance {
    std::vector<cab::line> lines, queries;
};

instance random_instance(std::mt19937& rng, int n, int q) {
    std::uniform_int_distribution<int> coef(-1000, 1000);
    instance in;
    for (int i = 0; i < n; ++i) in.lines.push_back({coef(rng), coef(rng), coef(rng)});
    for (int i = 0; i < q; ++i) {
        cab::line l{coef(rng), coef(rng), coef(rng)};
        if (l.a == 0 && l.b == 0) l.a = 1;
        in.queries.push_back(l);
    }
    return in;
}

std::uint64_t bits_of(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// The answers' bits and statuses, one query object with the given thread count; then
// those of explain(), on a query object of its own: the distance and the point.
std::vector<std::uint64_t> answers(const instance& in, int threads) {
    cab::line_set set;
    EXPECT_TRUE(set.assign(in.lines.data(), in.lines.size()).ok());
    cab::crossing_query query(set, threads), explaining(set, threads);
    std::vector<std::uint64_t> out;
    for (const cab::line& l : in.queries) {
        double d = -1;
        cab::status s = query.answer(l.a, l.b, l.c, d);
        out.push_back(s.ok() ? bits_of(d) : 0xdead0000u + static_cast<unsigned>(s.code));
    }
    for (const cab::line& l : in.queries) {
        cab::crossing_answer why;
        cab::status s = explaining.explain(l.a, l.b, l.c, why);
        if (!s.ok()) {
            out.push_back(0xdead0000u + static_cast<unsigned>(s.code));
            continue;
        }
        for (double v : {why.distance, why.x, why.y}) out.push_back(bits_of(v));
    }
    return out;
}

struct precision_case {
    const char* name;
    std::uint16_t cw;
};

const precision_case cases[] = {
    {"53-bit significand, as CreateThread starts", 0x27f},
    {"24-bit significand", 0x07f},
    {"64 bits, rounding toward zero", 0xf7f},
    {"53 bits, rounding up", 0xa7f},
};

TEST(x87_precision, answers_do_not_depend_on_the_thread_s_control_word) {
    std::mt19937 rng(20261216);
    std::vector<instance> instances;
    for (int n : {2, 3, 20, 200, 3000}) instances.push_back(random_instance(rng, n, 40));
    // Large enough for a query on two threads to hand passes to its helper.
    instances.push_back(random_instance(rng, 200000, 3));
    for (const precision_case& c : cases) {
        for (const instance& in : instances) {
            for (int threads : {1, 2}) {
                std::vector<std::uint64_t> want = answers(in, threads), got;
                std::uint16_t after = 0;
                std::thread t([&] {
                    set_control_word(c.cw);
                    got = answers(in, threads);
                    after = control_word();
                });
                t.join();
                EXPECT_EQ(got, want) << c.name << ", " << in.lines.size() << " lines, threads " << threads;
                EXPECT_EQ(after, c.cw) << c.name << ": the caller's control word is not put back";
            }
        }
    }
}

#if defined(_WIN32)
// A thread made the Windows way, which starts at 53 bits without being told.
DWORD WINAPI answer_on_windows_thread(void* arg) {
    auto* job = static_cast<std::pair<const instance*, std::vector<std::uint64_t>>*>(arg);
    job->second = answers(*job->first, 1);
    return 0;
}

TEST(x87_precision, a_thread_from_create_thread_gets_the_same_answers) {
    std::mt19937 rng(19);
    instance in = random_instance(rng, 500, 200);
    std::pair<const instance*, std::vector<std::uint64_t>> job{&in, {}};
    HANDLE h = CreateThread(nullptr, 0, answer_on_windows_thread, &job, 0, nullptr);
    ASSERT_NE(h, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(job.second, answers(in, 1));
}
#endif

#else

TEST(x87_precision, answers_do_not_depend_on_the_thread_s_control_word) {
    GTEST_SKIP() << "no x87 unit on this machine";
}

#endif

}  // namespace
