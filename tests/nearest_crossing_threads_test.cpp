// nearest_crossing on several threads: crossing_query objects sharing one line set in
// one process, and the program with --threads 1, 2, 3, 8 and its default against the
// plain search: the same bytes for every thread count, also with many threads held to
// one or two processors, answers in query order, and a failing query in the middle ending
// the run after exactly the answers before it; on large seeded sets, the program on many
// threads against itself on one; answers to a file leaving in whole lines while the run
// computes; and the program under a small stack limit. The ThreadSanitizer build runs
// these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cab/nearest_crossing.hpp>
#include "crossing_inputs.hpp"
#include "nearest_crossing_naive.hpp"
#include "process.hpp"
#include "scratch.hpp"

namespace {

std::string answer_text(double d) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.20lf\n", d);
    return buf;
}

// Four threads, each with its own query object, answer interleaved queries on one line
// set; every answer must be the plain search's.
TEST(crossing_query_threads, share_one_line_set) {
    std::mt19937 gen(77);
    std::vector<nc_line> lines = random_lines(gen, 1500, 200);
    std::vector<nc_line> queries = random_queries(gen, stress_count(40), 200);
    std::vector<cab::line> set_lines;
    for (const nc_line& l : lines) set_lines.push_back({l[0], l[1], l[2]});
    cab::line_set set;
    ASSERT_TRUE(set.assign(set_lines.data(), set_lines.size()).ok());

    const int threads = 4;
    std::vector<std::string> got(queries.size());
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            cab::crossing_query query(set);
            for (size_t k = static_cast<size_t>(t); k < queries.size(); k += threads) {
                double d = 0;
                cab::status s = query.answer(queries[k][0], queries[k][1], queries[k][2], d);
                got[k] = s.ok() ? answer_text(d) : std::string("broken: ") + (s.detail ? s.detail : "?");
            }
        });
    }
    for (std::thread& t : pool) t.join();
    for (size_t k = 0; k < queries.size(); ++k) {
        nc_expect want = nearest_crossing_naive(lines, {queries[k]});
        std::string w = want.status == 0 ? want.out : "broken";
        EXPECT_EQ(got[k].substr(0, w.size()), w) << "query " << k;
    }
}

void expect_program(const std::string& input, const nc_expect& want, const std::string& what) {
    for (const char* threads : {"1", "2", "3", "8", ""}) {
        run_options opt;
        if (*threads) opt.args = {"--threads", threads};
        run_result r = run_program(NEAREST_CROSSING, input, opt);
        ASSERT_TRUE(r.out == want.out && r.err == want.err && r.status == want.status)
            << what << ", " << threads << " threads\nwant (status " << want.status << "):\n"
            << want.out.substr(0, 2000) << want.err << "got (status " << r.status << "):\n"
            << r.out.substr(0, 2000) << r.err;
    }
}

// The plain search's answers for seeded instances, through the program on 1, 2 and 3
// threads.
TEST(nearest_crossing_threads, differential_on_one_two_and_three_threads) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(60)); ++seed) {
        std::mt19937 gen(seed);
        int range = seed % 3 == 0 ? 3 : seed % 3 == 1 ? 100 : 32767;
        int n = std::uniform_int_distribution<int>(2, seed % 10 == 0 ? 1500 : 40)(gen);
        int q = std::uniform_int_distribution<int>(1, 12)(gen);
        std::vector<nc_line> lines = random_lines(gen, n, range), queries = random_queries(gen, q, range);
        std::string input = input_of(lines, queries);
        expect_program(input, nearest_crossing_naive(lines, queries), "seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

// Many small queries: the answers stay in order across the ring of pending queries.
TEST(nearest_crossing_threads, many_small_queries_in_order) {
    std::mt19937 gen(5);
    std::vector<nc_line> lines = random_lines(gen, 20, 50);
    std::vector<nc_line> queries = random_queries(gen, stress_count(12000), 50);
    expect_program(input_of(lines, queries), nearest_crossing_naive(lines, queries), "20 lines");
}

// A query that breaks the contract in the middle: the answers before it, its message,
// nothing after it, whichever thread answered what first.
TEST(nearest_crossing_threads, failing_query_in_the_middle) {
    std::mt19937 gen(9);
    std::vector<nc_line> lines = random_lines(gen, 30, 50);
    std::vector<nc_line> queries = random_queries(gen, 5000, 50);
    queries[2345] = {0, 0, 7};  // no line is non-parallel to it
    nc_expect want = nearest_crossing_naive(lines, queries);
    ASSERT_EQ(want.err, "nearest_crossing: query 2346: input contract broken: m > 0 (no line of the set is "
                        "non-parallel to the query)\n");
    expect_program(input_of(lines, queries), want, "broken query 2346");

    // A record cut short in the middle: the same, with its own message.
    std::string input = input_of(lines, queries);
    std::vector<nc_line> before(queries.begin(), queries.begin() + 2345);
    std::string cut = input_of(lines, before);
    cut.replace(0, cut.find('\n'), "30 5000");
    cut += "1 1";
    nc_expect first = nearest_crossing_naive(lines, before);
    first.err = "nearest_crossing: query 2346: incomplete query record\n";
    first.status = 1;
    expect_program(cut, first, "cut-short query 2346");
}

// Seeded runs on many threads give one thread's bytes, answers and --explain alike, on
// the three shapes whose work the threads share differently: many small queries (each
// thread answers its share, the answers written in order), a few queries on a set large
// enough for its records to be read on two threads, and one query on a set large enough
// for its passes to be split, so that every thread but the first helps within it, and a
// million lines (300,000 under the sanitizers) with two queries, each split into parts
// among the threads left over. Far more threads than queries or cores too. The plain search is too slow for the large
// sets; one thread, which the differential tests check against it, is the reference.
// Where the programs run under an emulator that keeps a weaker memory order than x86's
// (riscv64, arm64 on hardware of their own), this is where a missing barrier would show.
TEST(nearest_crossing_threads, many_threads_give_one_threads_bytes) {
    struct shape {
        int lines, queries, range;
        bool pencil;  // every line through one point
    };
    const int big = stress_count(5) > 1 ? 1000000 : 300000;
    const std::vector<shape> shapes = {{300, 4000, 1000, false},
                                       {120000, 12, 32767, false},
                                       {210000, 1, 300, false},
                                       {big, 2, 32767, false},
                                       {big, 2, 32767, true}};
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(2)); ++seed) {
        for (const shape& sh : shapes) {
            std::mt19937 gen(5000 + seed);
            std::vector<nc_line> lines = random_lines(gen, sh.lines, sh.range);
            // Through (0, 1000), no two in one direction (such a pair breaks the input
            // contract): there the exact tests of the last strips pass over all the lines
            // in base order, in parts that stop once an earlier one has answered, and the
            // final one over every part.
            if (sh.pencil) {
                std::vector<nc_line> dirs;
                for (const nc_line& l : lines) {
                    const int g = std::gcd(l[0], l[1]);
                    if (g == 0) continue;
                    const int sign = l[1] < 0 || (l[1] == 0 && l[0] < 0) ? -1 : 1;
                    dirs.push_back({sign * l[0] / g, sign * l[1] / g, 0});
                }
                std::sort(dirs.begin(), dirs.end());
                dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
                std::shuffle(dirs.begin(), dirs.end(), gen);
                for (nc_line& l : dirs) l[2] = -1000 * l[1];
                lines = dirs;
            }
            std::vector<nc_line> queries = random_queries(gen, sh.queries, 1000);
            const std::string input = input_of(lines, queries);
            for (const char* explain : {"", "--explain"}) {
                run_options opt;
                opt.args = {"--threads", "1"};
                if (*explain) opt.args.push_back(explain);
                const run_result one = run_program(NEAREST_CROSSING, input, opt);
                ASSERT_EQ(one.status, 0) << one.err;
                ASSERT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), sh.queries);
                for (const char* threads : {"2", "5", "16", "64"}) {
                    opt.args[1] = threads;
                    const run_result many = run_program(NEAREST_CROSSING, input, opt);
                    ASSERT_TRUE(many.out == one.out && many.err == one.err && many.status == one.status)
                        << "seed " << seed << ", " << sh.lines << " lines, " << sh.queries << " queries, "
                        << threads << " threads " << explain << "\nwant:\n"
                        << one.out.substr(0, 2000) << "got (status " << many.status << "):\n"
                        << many.out.substr(0, 2000) << many.err;
                }
            }
        }
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The shell tests below start the program themselves, without a cross build's launcher.
bool launched() {
#if defined(CAB_PROGRAM_LAUNCHER)
    return true;
#else
    return false;
#endif
}

// Many threads on few processors (taskset, where it is installed): 32 threads on one
// processor and 64 on two give the bytes of one thread.
TEST(nearest_crossing_threads, many_threads_on_few_processors) {
    if (launched()) GTEST_SKIP() << "the shell starts the program without the launcher";
    int status = 0;
    run_shell("command -v taskset >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "taskset (util-linux) is missing";
    std::mt19937 gen(15);
    std::vector<nc_line> lines = random_lines(gen, 300, 1000);
    std::vector<nc_line> queries = random_queries(gen, stress_count(3000), 1000);
    const scratch_dir dir;
    const std::string path = dir.file("in");
    ASSERT_TRUE(write_file(path, input_of(lines, queries)));
    const std::string want = nearest_crossing_naive(lines, queries).out;
    for (const char* run : {"-c 0 '" NEAREST_CROSSING "' --threads 32", "-c 0,1 '" NEAREST_CROSSING "' --threads 64",
                            "-c 0 '" NEAREST_CROSSING "'"}) {
        std::string out = run_shell(std::string("taskset ") + run + " < " + quoted(path), status);
        EXPECT_EQ(status, 0) << run;
        EXPECT_TRUE(out == want) << run;
    }
}

// Answers to a file leave in whole lines while the run computes: stopped by SIGKILL as
// soon as its output file is no longer empty, the run leaves whole answer lines, the
// first ones of the whole run.
TEST(nearest_crossing_threads, answers_to_a_file_in_whole_lines_while_computing) {
    if (launched()) GTEST_SKIP() << "the shell starts the program without the launcher";
    // 200,000 lines through the origin, queries of some tens of milliseconds each.
    std::string text = "200000 400\n";
    for (int i = 1; i <= 200000; ++i) text += std::to_string(i) + " 200003 0\n";
    for (int i = 0; i < 400; ++i) text += std::to_string(1 + i % 7) + " " + std::to_string(-3 - i % 5) + " 1000\n";
    const scratch_dir dir;
    const std::string in = dir.file("in");
    ASSERT_TRUE(write_file(in, text));
    int status = 0;
    const std::string whole = run_shell(quoted(NEAREST_CROSSING) + " --threads 2 < " + quoted(in), status);
    ASSERT_EQ(status, 0);
    for (const char* threads : {"1", "2"}) {
        const std::string out = dir.file(std::string(threads) + ".out");
        std::remove(out.c_str());
        // Polled every 20 ms for up to two minutes, then killed.
        run_shell(quoted(NEAREST_CROSSING) + " --threads " + threads + " < " + quoted(in) + " > " + quoted(out) +
                      " & pid=$!; i=0; while [ ! -s " + quoted(out) + " ] && [ $i -lt 6000 ]; do sleep 0.02; i=$((i+1)); "
                      "done; kill -KILL $pid; wait $pid",
                  status);
        const std::string got = read_file(out);
        ASSERT_FALSE(got.empty()) << threads << " threads";
        EXPECT_LT(got.size(), whole.size()) << threads << " threads: the run ended before it was stopped";
        EXPECT_EQ(got.back(), '\n') << threads << " threads";
        EXPECT_EQ(got, whole.substr(0, got.size())) << threads << " threads";
    }
}

// Under a stack limit of 20 KiB (ulimit -s 20) the program runs as it does without one,
// on one thread and on several, reading many lines on two threads, answering large
// queries with helper threads, and skipping records (--queries). (At 16 KiB the dynamic
// loader itself, before the program runs, now and then finds too little, depending on
// where the system puts the stack's top.)
TEST(nearest_crossing_threads, small_stack_limit) {
    if (launched()) GTEST_SKIP() << "the shell starts the program without the launcher";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's frames and its own start-up code need several times the stack:
    // under 20 KiB its run of pthread_create fails now and then before the program's code.
    GTEST_SKIP() << "AddressSanitizer needs more stack than the limit measured here";
#endif
    std::mt19937 gen(17);
    std::vector<nc_line> lines = random_lines(gen, 250000, 32767);
    std::vector<nc_line> queries = random_queries(gen, 3, 32767);
    const scratch_dir dir;
    const std::string path = dir.file("in");
    ASSERT_TRUE(write_file(path, input_of(lines, queries)));
    int status = 0;
    const std::string want = run_shell(quoted(NEAREST_CROSSING) + " --threads 1 < " + quoted(path), status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(std::count(want.begin(), want.end(), '\n'), 3);
    for (const char* args : {"--threads 1", "--threads 2", "--threads 8", "--threads 1 --queries 2-"}) {
        std::string got = run_shell("ulimit -s 20 && " + quoted(NEAREST_CROSSING) + " " + args + " < " + quoted(path) +
                                        " 2>&1",
                                    status);
        EXPECT_EQ(status, 0) << args << ": " << got;
        EXPECT_EQ(got, std::string(args).find("--queries") == std::string::npos ? want : want.substr(want.find('\n') + 1))
            << args;
    }
}

}  // namespace
