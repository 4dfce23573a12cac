// Faults around the programs: a full disk, a reader that went away, too little memory,
// also for --each.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "process.hpp"
#include "scratch.hpp"

namespace {

struct program_case {
    const char* name;
    const char* path;
    std::string small;  // an input with something to write
    std::string big;    // an input that needs far more memory than a small one
    std::string write_error;
    std::string memory_error;
};

std::string long_pattern(size_t n) {
    std::string s(n, '?');
    for (size_t i = 0; i < n; i += 3) s[i] = '(';
    return s;
}

// A line set and one query whose storage is far larger than the program itself.
std::string many_lines(int n) {
    std::string s = std::to_string(n) + " 1\n";
    unsigned x = 12345;
    auto next = [&x]() {
        x = x * 1103515245u + 12345u;
        return static_cast<int>((x >> 8) % 20001) - 10000;
    };
    for (int i = 0; i < n; ++i) s += std::to_string(next()) + " " + std::to_string(next()) + " " + std::to_string(next()) + "\n";
    return s + "3 -7 11\n";
}

const std::vector<program_case>& programs() {
    static const std::vector<program_case> cases = {
        {"nearest_crossing", NEAREST_CROSSING, "2 1\n1 0 0\n0 1 0\n1 1 -2\n", many_lines(100000),
         "nearest_crossing: cannot write the answers: No space left on device\n", "nearest_crossing: out of memory\n"},
        {"brackets_brute", BRACKETS_BRUTE, "(?\?)", "(" + std::string(3000000, ')'),
         "brackets_brute: cannot write the completion: No space left on device\n", "brackets_brute: out of memory\n"},
        {"brackets_dp", BRACKETS_DP, "(?\?)", long_pattern(29999),
         "brackets_dp: cannot write the completion: No space left on device\n", "brackets_dp: out of memory\n"},
        {"brackets_greedy", BRACKETS_GREEDY, "(?\?)", long_pattern(5999999),
         "brackets_greedy: cannot write the completion: No space left on device\n", "brackets_greedy: out of memory\n"},
    };
    return cases;
}

// The programs that take --each.
std::vector<program_case> bracket_programs() {
    std::vector<program_case> cases;
    for (const program_case& p : programs())
        if (std::string(p.name) != "nearest_crossing") cases.push_back(p);
    return cases;
}

void PrintTo(const program_case& p, std::ostream* os) { *os << p.name; }

class faults : public testing::TestWithParam<program_case> {};
class bracket_faults : public testing::TestWithParam<program_case> {};

// The write fails when the output is flushed: the program must not report success.
TEST_P(faults, full_disk_is_an_error) {
    const program_case& p = GetParam();
    run_options opt;
    opt.stdout_path = "/dev/full";
    run_result r = run_program(p.path, p.small, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, p.write_error);
    // Nothing to write, nothing to fail.
    r = run_program(p.path, "", opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Like any filter whose reader has gone, the program ends by SIGPIPE and says nothing.
// Windows has no such signal: the write fails, and that is reported as any failed write.
TEST_P(faults, closed_pipe_ends_quietly) {
    const program_case& p = GetParam();
    run_options opt;
    opt.stdout_closed = true;
    run_result r = run_program(p.path, p.small, opt);
    if (programs_on_windows()) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(one_line_message(r.err, p.name)) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
}

#ifdef CAB_PROGRAMS_ON_WINDOWS
// On Windows a closed pipe is a failed write, in Windows' own words, and the same words
// from every program, whether the output went through the C runtime's buffer (a short
// completion, an answer, --each) or past it (a completion of megabytes); never the C
// runtime's "Invalid argument" or a made-up "Input/output error".
TEST(closed_pipe, worded_alike_by_every_program_on_windows) {
    const std::string crossing = "2 3\n1 0 0\n0 1 0\n1 1 -2\n1 1 -2\n1 1 -2\n";
    const struct {
        const char* name;
        const char* path;
        std::vector<std::string> args;
        std::string in;
        const char* what;
    } runs[] = {
        {"nearest_crossing", NEAREST_CROSSING, {"--threads", "1"}, crossing, "the answers"},
        {"nearest_crossing", NEAREST_CROSSING, {"--threads", "2"}, crossing, "the answers"},
        {"brackets_brute", BRACKETS_BRUTE, {}, "(?\?)", "the completion"},
        {"brackets_brute", BRACKETS_BRUTE, {}, std::string(3000000, '?'), "the completion"},
        {"brackets_dp", BRACKETS_DP, {}, "(?\?)", "the completion"},
        {"brackets_dp", BRACKETS_DP, {"--each"}, "(?\?) ??", "the completions"},
        {"brackets_greedy", BRACKETS_GREEDY, {}, "(?\?)", "the completion"},
        {"brackets_greedy", BRACKETS_GREEDY, {}, std::string(3000000, '?'), "the completion"},
        {"brackets_greedy", BRACKETS_GREEDY, {"--version"}, "", "the version"},
    };
    std::string reason;
    for (const auto& t : runs) {
        run_options opt;
        opt.stdout_closed = true;
        opt.args = t.args;
        run_result r = run_program(t.path, t.in, opt);
        const std::string prefix = std::string(t.name) + ": cannot write " + t.what + ": ";
        SCOPED_TRACE(prefix + " " + std::to_string(t.in.size()) + " bytes in");
        EXPECT_EQ(r.status, 1);
        ASSERT_TRUE(one_line_message(r.err, t.name)) << r.err;
        ASSERT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
        std::string said = r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1);
        EXPECT_NE(said, "Invalid argument");
        EXPECT_NE(said, "Input/output error");
        if (reason.empty()) reason = said;
        EXPECT_EQ(said, reason);
    }
}
#endif

// The sanitizers reserve terabytes of address space, so limits on it do not apply.
constexpr bool under_asan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// ThreadSanitizer's shadow memory too: its build runs the tests whose names speak of threads.
constexpr bool under_tsan() {
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The smallest address-space limit, a multiple of 64 KiB, under which the program
// completes an empty input: below it the loader itself does not fit.
long smallest_limit(const std::string& path) {
    long lo = 16, hi = 16384;  // in 64 KiB steps: 1 MiB .. 1 GiB
    while (lo < hi) {
        long mid = (lo + hi) / 2;
        run_options opt;
        opt.address_space = mid << 16;
        if (run_program(path, "", opt).status == 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo << 16;
}

// Runs the program on in (with args) under each limit: it completes with exactly the
// output of a run without one, or refuses with status 1 as check_refusal wants, and
// both happen.
template <class check>
void under_limits(const program_case& p, const std::string& in, const std::vector<std::string>& args,
                  const std::vector<long>& limits, check check_refusal) {
    run_options plain;
    plain.args = args;
    std::string reference = run_program(p.path, in, plain).out;
    ASSERT_FALSE(reference.empty());
    bool refused = false, completed = false;
    for (long limit : limits) {
        run_options opt = plain;
        opt.address_space = limit;
        run_result r = run_program(p.path, in, opt);
        SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
        ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << ": " << r.err;
        if (r.status == 0) {
            completed = true;
            ASSERT_EQ(r.out, reference);
            ASSERT_EQ(r.err, "");
        } else {
            refused = true;
            check_refusal(r, reference);
        }
    }
    EXPECT_TRUE(refused) << "no limit made the program run out of memory";
    EXPECT_TRUE(completed) << "no limit let the program complete";
}

// Under every address-space limit from the smallest that lets the program start, in
// 64 KiB steps, the run either completes or fails with one line and no output: never
// an abort, not even where the limit cuts into the run-time's own reserves. The
// sanitizers reserve terabytes of address space, so this runs in the plain build only.
TEST_P(faults, exhausted_memory_is_reported) {
    if (under_asan()) GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
    const program_case& p = GetParam();
    long start = smallest_limit(p.path);
    std::vector<long> limits;
    for (long l = start; l < start + (24L << 20); l += 1L << 16) limits.push_back(l);
    for (long l = start + (32L << 20); l <= (1L << 30); l *= 2) limits.push_back(l);
    under_limits(p, p.big, {}, limits, [&](const run_result& r, const std::string&) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, p.memory_error);
    });
}

// --each under address-space limits from the smallest that lets the program start, in
// 1 MiB steps and then doubling: a run completes, or ends with the pattern that memory
// failed named and exactly the completions before it.
TEST_P(bracket_faults, exhausted_memory_named_by_pattern) {
    if (under_asan()) GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
    const program_case& p = GetParam();
    long start = smallest_limit(p.path);
    std::vector<long> limits;
    for (long l = start; l < start + (24L << 20); l += 1L << 20) limits.push_back(l);
    for (long l = start + (32L << 20); l <= (1L << 30); l *= 2) limits.push_back(l);
    under_limits(p, "(?\? " + p.big + " ?)", {"--each"}, limits, [&](const run_result& r, const std::string& reference) {
        size_t lines = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
        EXPECT_EQ(r.out, reference.substr(0, r.out.size()));
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
        EXPECT_EQ(r.err, std::string(p.name) + ": pattern " + std::to_string(lines + 1) + ": out of memory\n");
    });
}

// nearest_crossing with several queries, on its default thread count and on 1, 2 and 8
// threads: under every address-space limit from the smallest that lets it start to
// 64 MiB, in 512 KiB steps, the run completes with the whole output, or ends with "out
// of memory" after a prefix of the answers in whole lines; never an abort, also where a
// thread cannot start or a query object finds no memory.
TEST(nearest_crossing_exhausted_memory, several_queries_on_each_thread_count) {
    if (under_asan()) GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
    std::string in = many_lines(100000);
    in.replace(0, in.find('\n'), "100000 4");
    in += "-5 2 9\n13 -1 -4\n7 7 100\n";
    const long start = smallest_limit(NEAREST_CROSSING);
    std::vector<long> limits;
    for (long l = start; l <= (64L << 20); l += 1L << 19) limits.push_back(l);
    const program_case& nc = programs()[0];
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--threads", "1"}, {"--threads", "2"}, {"--threads", "8"}}) {
        SCOPED_TRACE(args.empty() ? std::string("default threads") : args[1] + " threads");
        under_limits(nc, in, args, limits, [&](const run_result& r, const std::string& reference) {
            EXPECT_EQ(r.out, reference.substr(0, r.out.size()));
            EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
            EXPECT_EQ(r.err, "nearest_crossing: out of memory\n");
        });
        if (HasFatalFailure()) return;
    }
}

// A set large enough for each query's passes to take helper threads (300,000 lines, two
// queries in flight, eight threads each): under limits in 1 MiB steps up to where every
// thread starts, the run completes or ends with "out of memory" after whole answers,
// also where some of a query's helpers cannot start and their parts run on the threads
// that did.
TEST(nearest_crossing_exhausted_memory, helper_threads_that_cannot_start) {
    if (under_asan() || under_tsan()) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
    std::string in = many_lines(300000);
    in.replace(0, in.find('\n'), "300000 3");
    in += "-5 2 9\n13 -1 -4\n";
    const long start = smallest_limit(NEAREST_CROSSING);
    std::vector<long> limits;
    for (long l = start; l <= (96L << 20); l += 1L << 20) limits.push_back(l);
    under_limits(programs()[0], in, {"--threads", "16"}, limits, [&](const run_result& r, const std::string& reference) {
        EXPECT_EQ(r.out, reference.substr(0, r.out.size()));
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
        EXPECT_EQ(r.err, "nearest_crossing: out of memory\n");
    });
}

// The same at a terminal, where the progress line's thread starts too (script(1) gives
// the program a pseudo-terminal for standard error; the answers go to a file): under
// each limit in 2 MiB steps it ends with status 0 or 1, and never with a signal.
TEST(nearest_crossing_exhausted_memory, at_a_terminal) {
    if (under_asan()) GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is missing";
    std::string in = many_lines(100000);
    in.replace(0, in.find('\n'), "100000 3");
    in += "-5 2 9\n13 -1 -4\n";
    const scratch_dir dir;
    const std::string in_path = dir.file("in"), out_path = dir.file("out");
    {
        std::FILE* f = std::fopen(in_path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(in.data(), 1, in.size(), f);
        std::fclose(f);
    }
    const long start = smallest_limit(NEAREST_CROSSING);
    for (const char* threads : {"", " --threads 1"}) {
        for (long l = start; l <= (64L << 20); l += 2L << 20) {
            SCOPED_TRACE(std::to_string(l >> 10) + " KiB," + threads);
            const std::string command = "ulimit -v " + std::to_string(l >> 10) + "; '" + NEAREST_CROSSING + "'" + threads +
                                        " < '" + in_path + "' > '" + out_path + "'; echo status $?";
            std::string quoted;
            for (char ch : command) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            int status = 0;
            std::string shown = run_shell("script -qec '" + quoted + "' /dev/null", status);
            EXPECT_TRUE(shown.find("status 0") != std::string::npos || shown.find("status 1") != std::string::npos)
                << shown;
            EXPECT_EQ(shown.find("terminate"), std::string::npos) << shown;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(all, faults, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<program_case>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(all, bracket_faults, testing::ValuesIn(bracket_programs()),
                         [](const testing::TestParamInfo<program_case>& i) { return std::string(i.param.name); });

}  // namespace
