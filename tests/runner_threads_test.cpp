// The query runner (run_crossings) in process, against the plain search: the same bytes
// for every thread count (1 to 64, also with the whole process held to one processor,
// so that many threads share it), for input handed over whole or a few bytes at a time;
// answers in order in whole lines; a failing query, a refused record and a failed write
// ending the run after exactly the answers before them; every answer in the sink before
// the read that waits for the next record; and the rules that set the thread count.
// The ThreadSanitizer build runs these.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <numeric>
#include <set>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cab/nearest_crossing_run.hpp>
#include "nearest_crossing/run_detail.hpp"
#include "crossing_inputs.hpp"
#include "nearest_crossing_naive.hpp"
#include "process.hpp"
#include "one_processor.hpp"

namespace {

struct collector;

// The input, handed over at most piece bytes a read (0: all that is asked for). With
// ends (where each query record ends) and a sink, each read first waits, five seconds
// at most, until the sink has the answers to every record that has wholly arrived, and
// notes a read that waited in vain.
struct source {
    std::string text;
    std::size_t at = 0, piece = 0;
    const std::vector<std::size_t>* ends = nullptr;
    collector* sink = nullptr;
    std::vector<std::size_t> held_back;  // input offsets of reads that waited in vain

    static long read(void* self, char* buf, std::size_t cap, int*);
};

// Keeps what it is given; fails with ENOSPC once it holds fail_after bytes or more.
// With a delay, each write takes that long first, as into a pipe whose reader is slow;
// two writes at once are counted.
struct collector final : cab::answer_sink {
    std::mutex m;
    std::string text;
    std::size_t fail_after = static_cast<std::size_t>(-1);
    bool whole_lines = true;
    std::chrono::microseconds delay{0};
    std::atomic<int> in_write{0};
    std::atomic<bool> overlapped{false};
    int write(const char* p, std::size_t n) override {
        if (in_write.fetch_add(1) != 0) overlapped = true;
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        std::lock_guard<std::mutex> lock(m);
        in_write.fetch_sub(1);
        if (text.size() >= fail_after) return ENOSPC;
        whole_lines = whole_lines && n > 0 && p[n - 1] == '\n';
        text.append(p, n);
        return 0;
    }
    std::size_t lines() {
        std::lock_guard<std::mutex> lock(m);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

long source::read(void* self, char* buf, std::size_t cap, int*) {
    source& s = *static_cast<source*>(self);
    if (s.sink) {
        const std::size_t arrived =
            static_cast<std::size_t>(std::upper_bound(s.ends->begin(), s.ends->end(), s.at) - s.ends->begin());
        auto start = std::chrono::steady_clock::now();
        while (s.sink->lines() < arrived) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                s.held_back.push_back(s.at);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::size_t n = std::min(cap, s.text.size() - s.at);
    if (s.piece) n = std::min(n, s.piece);
    std::memcpy(buf, s.text.data() + s.at, n);
    s.at += n;
    return static_cast<long>(n);
}

struct outcome {
    std::string out;
    cab::status st;
    std::string detail;
    int reads = 0;  // calls of the source, where counted
};

// One whole run from a source: its answers, status and message.
outcome run_from(cab::read_fn read, void* src, const cab::run_options& opt) {
    collector sink;
    cab::refused_token token;
    outcome r;
    r.st = cab::run_crossings(read, src, opt, sink, token);
    r.out = sink.text;
    r.detail = r.st.detail ? r.st.detail : "";
    EXPECT_TRUE(sink.whole_lines);
    return r;
}

outcome run(const std::string& input, int threads, std::size_t piece = 0, bool explain = false) {
    source src;
    src.text = input;
    src.piece = piece;
    cab::run_options opt;
    opt.threads = threads;
    opt.explain = explain;
    return run_from(&source::read, &src, opt);
}

void expect_same(const std::string& input, const nc_expect& want, const std::string& what, bool explain = false) {
    for (int threads : {1, 2, 3, 8, 64}) {
        for (std::size_t piece : {std::size_t(0), std::size_t(7)}) {
            outcome r = run(input, threads, piece, explain);
            ASSERT_EQ(r.out, explain ? want.explained : want.out) << what << ", " << threads << " threads, pieces " << piece;
            ASSERT_EQ(r.st.ok(), want.status == 0) << what << ", " << threads << " threads";
        }
    }
}

// Seeded instances of every size class, the distances and --explain's lines alike.
TEST(runner_threads, same_bytes_for_every_thread_count) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(30)); ++seed) {
        std::mt19937 gen(seed);
        int range = seed % 3 == 0 ? 3 : seed % 3 == 1 ? 100 : 32767;
        int n = std::uniform_int_distribution<int>(2, seed % 5 == 0 ? 2000 : 40)(gen);
        int q = std::uniform_int_distribution<int>(1, seed % 4 == 0 ? 900 : 30)(gen);
        std::vector<nc_line> lines = random_lines(gen, n, range), queries = random_queries(gen, q, range);
        expect_same(input_of(lines, queries), nearest_crossing_naive(lines, queries), "seed " + std::to_string(seed),
                    seed % 2 == 0);
        if (HasFatalFailure()) return;
    }
}

// count lines with coefficients in [-range, range], no two of them proportional (the input
// contract); with pencil, every one through the point (7, -3), no two parallel.
std::vector<nc_line> distinct_lines(std::mt19937& gen, int count, int range, bool pencil) {
    std::uniform_int_distribution<int> coef(-range, range);
    std::set<std::array<int, 3>> seen;
    std::vector<nc_line> lines;
    while (static_cast<int>(lines.size()) < count) {
        const int a = coef(gen), b = coef(gen), c = pencil ? -(7 * a - 3 * b) : coef(gen);
        if (a == 0 && b == 0) continue;
        // The triple over its coefficients' greatest common divisor, its first nonzero one
        // positive: one form for all proportional triples (for a pencil, the direction).
        int g = std::gcd(std::gcd(std::abs(a), std::abs(b)), pencil ? 0 : std::abs(c));
        const int sign = (a < 0 || (a == 0 && b < 0)) ? -1 : 1;
        if (!seen.insert({sign * a / g, sign * b / g, pencil ? 0 : sign * c / g}).second) continue;
        lines.push_back({a, b, c});
    }
    return lines;
}

// Large sets, on every thread count from 1 to 16: the queries' passes split into one part
// per 32,768 lines among the threads left over, a few queries in flight at once, the last
// ones taking the threads the others leave. Uniform lines, lines through one point (huge
// groups of close keys, dense passes in base order) and small coefficients (ties
// everywhere); the distances and --explain's lines give one thread's bytes. A million
// lines, or 300,000 under the sanitizers (stress_count(5) is 1 there), where a run takes
// seconds.
TEST(runner_threads, large_sets_same_bytes_on_1_to_16_threads) {
    const int big = stress_count(5) > 1 ? 1000000 : 300000;
    struct shape {
        const char* name;
        int lines, queries, range;
        bool pencil;  // every line through one point
    };
    const shape shapes[] = {{"uniform", big, 3, 32767, false},
                            {"through one point", big / 2, 2, 30000, true},
                            {"small coefficients", 300000, 4, 1000, false}};
    for (const shape& sh : shapes) {
        std::mt19937 gen(4242);
        std::vector<nc_line> lines = distinct_lines(gen, sh.lines, sh.range, sh.pencil);
        std::vector<nc_line> queries = random_queries(gen, sh.queries, 1000);
        const std::string input = input_of(lines, queries);
        for (bool explain : {false, true}) {
            const outcome one = run(input, 1, 0, explain);
            ASSERT_TRUE(one.st.ok()) << sh.name << ": " << one.detail;
            ASSERT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), sh.queries) << sh.name;
            for (int threads = 2; threads <= 16; ++threads) {
                const outcome many = run(input, threads, 0, explain);
                ASSERT_TRUE(many.out == one.out && many.st.code == one.st.code && many.detail == one.detail)
                    << sh.name << ", " << threads << " threads" << (explain ? ", --explain" : "") << "\nwant:\n"
                    << one.out << "got:\n" << many.out;
            }
        }
    }
}

// Many threads on one processor: the process held to one (where the system allows it)
// while 64 threads share it, on many cheap queries.
TEST(runner_threads, many_threads_on_one_processor) {
    std::mt19937 gen(21);
    std::vector<nc_line> lines = random_lines(gen, 12, 40);
    std::vector<nc_line> queries = random_queries(gen, stress_count(20000), 40);
    const std::string input = input_of(lines, queries);
    const std::string want = nearest_crossing_naive(lines, queries).out;
    const one_processor held;
    for (int threads : {0, 4, 64}) EXPECT_EQ(run(input, threads).out, want) << threads << " threads";
}

// A query that breaks the contract, and a record refused, in the middle: exactly the
// answers before, the failing query's number, the refused token kept past the call.
TEST(runner_threads, failure_after_exactly_the_answers_before) {
    std::mt19937 gen(9);
    std::vector<nc_line> lines = random_lines(gen, 30, 50);
    std::vector<nc_line> queries = random_queries(gen, 3000, 50);
    std::vector<nc_line> before(queries.begin(), queries.begin() + 1234);
    const std::string want = nearest_crossing_naive(lines, before).out;
    queries[1234] = {0, 0, 7};
    const std::string broken = input_of(lines, queries);
    std::string refused = input_of(lines, before);
    refused.replace(0, refused.find('\n'), "30 3000");
    refused += "1 2x 3\n4 5 6\n";
    for (int threads : {1, 2, 8, 64}) {
        for (std::size_t piece : {std::size_t(0), std::size_t(5)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, pieces " + std::to_string(piece));
            outcome r = run(broken, threads, piece);
            EXPECT_EQ(r.out, want);
            EXPECT_EQ(r.st.code, cab::errc::contract_broken);
            EXPECT_EQ(r.st.index, 1235);
            EXPECT_EQ(r.detail, "m > 0");
            r = run(refused, threads, piece);
            EXPECT_EQ(r.out, want);
            EXPECT_EQ(r.st.code, cab::errc::not_a_number);
            EXPECT_EQ(r.st.index, 1235);
            EXPECT_EQ(r.detail, "2x");
        }
    }
}

// Query records written with tokens of every form the reader takes (signs, leading
// zeros, past the ten digits the bulk parser takes too), runs of every whitespace byte
// and, now and then, a run longer than a small block's bytes; then a bad record at each
// place and in each field: a word, a glued number, a number out of range, the input
// ending early (after a token or whitespace), a read that fails, or none. On 2 to 16
// threads taking blocks of 1 to 5 records (so that blocks end everywhere), the bytes
// handed over whole or a few at a time, the answers, the status, its record number and
// a refused token's text are one thread's; and those answers are the plain search's on
// the records before the bad one. The source is called as often as one thread calls it,
// so nothing is read after a bad record (a producer that waits for the answers before
// it sends more is not waited for).
struct bad_input {
    std::string text;
    std::size_t fail_at = std::string::npos;  // where a read fails (EIO), if it does
};

struct failing_source {
    const bad_input* in;
    std::size_t at = 0, piece = 0;
    int reads = 0;
    static long read(void* self, char* buf, std::size_t cap, int* error) {
        failing_source& s = *static_cast<failing_source*>(self);
        ++s.reads;
        const std::size_t end = std::min(s.in->text.size(), s.in->fail_at);
        if (s.at == s.in->fail_at) {
            *error = EIO;
            return -1;
        }
        std::size_t n = std::min(cap, end - s.at);
        if (s.piece) n = std::min(n, s.piece);
        std::memcpy(buf, s.in->text.data() + s.at, n);
        s.at += n;
        return static_cast<long>(n);
    }
};

outcome run_bad(const bad_input& in, int threads, int block, std::size_t piece) {
    failing_source src{&in, 0, piece};
    cab::run_options opt;
    opt.threads = threads;
    opt.block = block;
    outcome r = run_from(&failing_source::read, &src, opt);
    r.reads = src.reads;
    return r;
}

TEST(runner_threads, bad_record_anywhere_as_on_one_thread) {
    const int q = 24;
    const char* const words[] = {"x", "-", "+", "1e5", "0x10", "--1"};
    const char* const glued[] = {"12a", "7,", "-3.5", "+4\\", "9\x01", "00000000000000000012z"};
    const char* const huge[] = {"2147483648", "-2147483649", "99999999999999999999", "000000000004294967296"};
    const char* const spaces = " \t\n\v\f\r";
    for (int kind = 0; kind < 6; ++kind) {
        for (int bad = 1; bad <= q; ++bad) {
            std::mt19937 gen(static_cast<unsigned>(1000 * kind + bad));
            auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
            std::vector<nc_line> lines = random_lines(gen, 2 + pick(19), 60);
            // Often many records after the bad one, which the threads could take meanwhile.
            const int count = q + (pick(2) == 0 ? 0 : 1000);
            std::vector<nc_line> queries = random_queries(gen, count, 60);
            auto gap = [&]() {
                std::string g;
                const int n = pick(12) == 0 ? 60 + pick(300) : 1 + pick(3);
                for (int i = 0; i < n; ++i) g += spaces[pick(6)];
                return g;
            };
            auto token = [&](int v) {
                std::string t = std::to_string(std::abs(static_cast<long long>(v)));
                const int zeros = pick(6) == 0 ? pick(14) : 0;
                t.insert(0, static_cast<std::size_t>(zeros), '0');
                if (v < 0) {
                    t.insert(0, "-");
                } else if (pick(8) == 0) {
                    t.insert(0, "+");
                }
                return t;
            };
            bad_input in;
            in.text = std::to_string(lines.size()) + " " + std::to_string(count) + "\n";
            for (const nc_line& l : lines) in.text += std::to_string(l[0]) + " " + std::to_string(l[1]) + " " + std::to_string(l[2]) + "\n";
            const int field = pick(3);
            bool ended = false;
            for (int k = 1; k <= count && !ended; ++k) {
                for (int f = 0; f < 3; ++f) {
                    if (k == bad && f == field) {
                        if (kind == 0) in.text += words[pick(6)];
                        if (kind == 1) in.text += glued[pick(6)];
                        if (kind == 2) in.text += huge[pick(4)];
                        if (kind == 3) {
                            // The input ends here, after whitespace or right after a token.
                            if (pick(2) == 0) {
                                in.text += gap();
                            } else {
                                while (std::strchr(spaces, in.text.back())) in.text.pop_back();
                            }
                            ended = true;
                            break;
                        }
                    }
                    if (kind >= 4 || k != bad || f != field) {
                        const std::string t = token(queries[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(f)]);
                        // Before the token or within it.
                        if (kind == 4 && k == bad && f == field) in.fail_at = in.text.size() + static_cast<std::size_t>(pick(static_cast<int>(t.size())));
                        in.text += t;
                    }
                    in.text += gap();
                }
            }
            const std::vector<nc_line> before(queries.begin(), queries.begin() + (kind == 5 ? count : bad - 1));
            const std::string want = nearest_crossing_naive(lines, before).out;
            for (int round = 0; round < 3; ++round) {
                const int threads = 2 + pick(15), block = 1 + pick(5);
                // A refused token shows the bytes that had arrived: one thread gets the
                // same pieces.
                const std::size_t piece = pick(3) == 0 ? 0 : 1 + static_cast<std::size_t>(pick(13));
                const outcome one = run_bad(in, 1, 0, piece);
                if (kind < 5) {
                    EXPECT_EQ(one.out, want) << "kind " << kind << ", record " << bad;
                    EXPECT_FALSE(one.st.ok()) << "kind " << kind << ", record " << bad;
                }
                // A read that fails within a number, even the last one, is the failure.
                if (kind == 4) {
                    EXPECT_EQ(one.st.code, cab::errc::read_failed) << "record " << bad << ", field " << field;
                }
                const outcome many = run_bad(in, threads, block, piece);
                ASSERT_TRUE(many.out == one.out && many.st.code == one.st.code && many.st.where == one.st.where &&
                            many.st.index == one.st.index && many.detail == one.detail &&
                            many.st.sys_errno == one.st.sys_errno && many.reads == one.reads)
                    << "kind " << kind << ", record " << bad << ", field " << field << ", " << threads << " threads, blocks of "
                    << block << ", pieces " << piece << ": status " << static_cast<int>(many.st.code) << " at " << many.st.index
                    << " '" << many.detail << "' against " << static_cast<int>(one.st.code) << " at " << one.st.index << " '"
                    << one.detail << "'\n"
                    << many.out.size() << " bytes of answers against " << one.out.size() << ", " << many.reads
                    << " reads against " << one.reads;
            }
        }
    }
}

// A sink that fails: write_failed with its errno, and what it took before is a prefix of
// the answers in whole lines; a failed write of answers before a broken query is what
// the run reports.
TEST(runner_threads, failed_write_ends_the_run) {
    std::mt19937 gen(4);
    std::vector<nc_line> lines = random_lines(gen, 10, 50);
    std::vector<nc_line> queries = random_queries(gen, 20000, 50);
    const std::string want = nearest_crossing_naive(lines, queries).out;
    queries[19000] = {0, 0, 1};
    const std::string input = input_of(lines, queries);
    for (int threads : {1, 2, 8}) {
        for (std::size_t fail_after : {std::size_t(0), std::size_t(100000)}) {
            source src;
            src.text = input;
            collector sink;
            sink.fail_after = fail_after;
            cab::run_options opt;
            opt.threads = threads;
            cab::refused_token token;
            cab::status st = cab::run_crossings(&source::read, &src, opt, sink, token);
            EXPECT_EQ(st.code, cab::errc::write_failed);
            EXPECT_EQ(st.sys_errno, ENOSPC);
            EXPECT_EQ(sink.text, want.substr(0, sink.text.size()));
            EXPECT_GE(sink.text.size(), fail_after);
            EXPECT_LT(sink.text.size(), want.size());
        }
        // A broken query whose answers before it go out in the same write as it ends.
        std::vector<nc_line> few(queries.begin(), queries.begin() + 100);
        few[50] = {0, 0, 1};
        source src;
        src.text = input_of(lines, few);
        collector sink;
        sink.fail_after = 0;
        cab::run_options opt;
        opt.threads = threads;
        cab::refused_token token;
        cab::status st = cab::run_crossings(&source::read, &src, opt, sink, token);
        EXPECT_EQ(st.code, cab::errc::write_failed) << threads << " threads";
        EXPECT_EQ(sink.text, "");
    }
}

// A sink slower than the queries: the threads go on while one of them writes, and fill
// the buffer behind it; the bytes are the same, in whole lines, from one write at a time,
// and a failure of the slow sink ends the run after a prefix of the answers.
TEST(runner_threads, slow_sink_same_bytes) {
    std::mt19937 gen(33);
    std::vector<nc_line> lines = random_lines(gen, 6, 40);
    std::vector<nc_line> queries = random_queries(gen, stress_count(30000), 40);
    const std::string input = input_of(lines, queries);
    const std::string want = nearest_crossing_naive(lines, queries).out;
    for (int threads : {2, 8, 64}) {
        for (std::size_t fail_after : {static_cast<std::size_t>(-1), want.size() / 2}) {
            source src;
            src.text = input;
            collector sink;
            sink.fail_after = fail_after;
            sink.delay = std::chrono::microseconds(3000);
            cab::run_options opt;
            opt.threads = threads;
            cab::refused_token token;
            cab::status st = cab::run_crossings(&source::read, &src, opt, sink, token);
            SCOPED_TRACE(std::to_string(threads) + " threads, failing after " + std::to_string(fail_after));
            EXPECT_FALSE(sink.overlapped);
            EXPECT_TRUE(sink.whole_lines);
            if (fail_after == static_cast<std::size_t>(-1)) {
                EXPECT_TRUE(st.ok());
                EXPECT_EQ(sink.text, want);
            } else {
                EXPECT_EQ(st.code, cab::errc::write_failed);
                EXPECT_EQ(sink.text, want.substr(0, sink.text.size()));
                EXPECT_GE(sink.text.size(), fail_after);
                EXPECT_LT(sink.text.size(), want.size());
            }
        }
    }
}

// A producer that hands over a few bytes at a time and waits for the answers to what it
// has sent before it sends more: every query whose record has wholly arrived gets its
// answer to the sink while the run waits for input, on any thread count, so a terminal
// or a slow pipe gets each answer without sending more.
TEST(runner_threads, every_answer_out_before_the_next_read) {
    std::mt19937 gen(6);
    std::vector<nc_line> lines = random_lines(gen, 25, 50);
    std::vector<nc_line> queries = random_queries(gen, 300, 50);
    const std::string input = input_of(lines, queries);
    const std::string want = nearest_crossing_naive(lines, queries).out;
    // Where each query record ends, with its line feed.
    std::vector<std::size_t> ends;
    for (std::size_t at = input.find('\n'); at != std::string::npos; at = input.find('\n', at + 1)) ends.push_back(at + 1);
    ends.erase(ends.begin(), ends.begin() + 1 + static_cast<long>(lines.size()));
    for (int threads : {1, 3, 8}) {
        for (std::size_t piece : {std::size_t(1), std::size_t(9)}) {
            source src;
            src.text = input;
            src.piece = piece;
            collector sink;
            src.ends = &ends;
            src.sink = &sink;
            cab::run_options opt;
            opt.threads = threads;
            cab::refused_token token;
            ASSERT_TRUE(cab::run_crossings(&source::read, &src, opt, sink, token).ok());
            ASSERT_EQ(sink.text, want);
            EXPECT_TRUE(src.held_back.empty()) << threads << " threads, pieces " << piece << ": held back at byte "
                                               << src.held_back[0];
        }
    }
}

// --queries' range in process: the concatenated outputs of consecutive ranges are the
// whole run's, and a range past the last query answers nothing and checks every record.
TEST(runner_threads, ranges_concatenate) {
    std::mt19937 gen(8);
    std::vector<nc_line> lines = random_lines(gen, 15, 50);
    std::vector<nc_line> queries = random_queries(gen, 700, 50);
    const std::string input = input_of(lines, queries);
    const std::string want = nearest_crossing_naive(lines, queries).out;
    for (int threads : {1, 4}) {
        std::string all;
        for (long long first = 1; first <= 700; first += 233) {
            source src;
            src.text = input;
            collector sink;
            cab::run_options opt;
            opt.threads = threads;
            opt.first = first;
            opt.last = first + 232;
            cab::refused_token token;
            ASSERT_TRUE(cab::run_crossings(&source::read, &src, opt, sink, token).ok());
            all += sink.text;
        }
        EXPECT_EQ(all, want);
        source src;
        src.text = input + "1 x 1\n";
        src.text.replace(0, src.text.find('\n'), "15 701");
        collector sink;
        cab::run_options opt;
        opt.threads = threads;
        opt.first = 702;
        cab::refused_token token;
        cab::status st = cab::run_crossings(&source::read, &src, opt, sink, token);
        EXPECT_EQ(sink.text, "");
        EXPECT_EQ(st.code, cab::errc::not_a_number);
        EXPECT_EQ(st.index, 701);
    }
}

// The rules of the thread count: a cgroup's quota in processors, and how many queries
// may be in flight on a set of n lines.
TEST(runner_threads, thread_count_rules) {
    const struct {
        const char* text;
        int processors;
    } quotas[] = {
        {"max 100000\n", 0}, {"150000 100000\n", 2}, {"100000 100000\n", 1}, {"50000 100000\n", 1},
        {"1500000 100000", 15}, {"200000 50000\n", 4}, {"", 0}, {"abc", 0}, {"100000\n", 0}, {"0 100000\n", 0},
    };
    for (const auto& q : quotas) EXPECT_EQ(cab::detail::quota_processors(q.text), q.processors) << q.text;
    EXPECT_GE(cab::usable_processors(), 1);
    // Two at least; a million lines leave room for two; small sets for many, but never
    // more than a thousand.
    EXPECT_EQ(cab::detail::queries_in_flight(1000000), 2);
    EXPECT_GE(cab::detail::queries_in_flight(20), 16);
    EXPECT_LE(cab::detail::queries_in_flight(0), 1024);
    int last = 1 << 30;
    for (long long n = 1; n <= 1000100; n *= 3) {
        int k = cab::detail::queries_in_flight(n);
        EXPECT_GE(k, 2);
        EXPECT_LE(k, last) << n;
        last = k;
    }
}

#if defined(__linux__)
bool write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The quota of a real cgroup: this process moved into a new version-1 cpu cgroup allowed
// 2.5 processors sees 3 (or fewer, if it may run on fewer), and back in its own again as
// many as before. Needs the cpu controller's hierarchy writable (root, version 1).
TEST(runner_threads, default_count_within_the_cgroup_quota) {
    const std::string parent = "/sys/fs/cgroup/cpu";
    const std::string group = parent + "/cab_runner_test_" + std::to_string(getpid());
    if (mkdir(group.c_str(), 0755) != 0) GTEST_SKIP() << "no writable cgroup (version 1) cpu hierarchy";
    const int before = cab::usable_processors();
    const std::string pid = std::to_string(getpid()) + "\n";
    const bool in = write_text(group + "/cpu.cfs_period_us", "100000\n") &&
                    write_text(group + "/cpu.cfs_quota_us", "250000\n") && write_text(group + "/cgroup.procs", pid);
    const int within = cab::usable_processors();
    // Back where it was, then the group goes.
    std::string own;
    {
        std::FILE* f = std::fopen("/proc/self/cgroup", "r");
        char buf[4096];
        std::size_t got = f ? std::fread(buf, 1, sizeof buf - 1, f) : 0;
        if (f) std::fclose(f);
        own.assign(buf, got);
    }
    write_text(parent + "/cgroup.procs", pid);
    rmdir(group.c_str());
    ASSERT_TRUE(in) << own;
    EXPECT_EQ(within, std::min(before, 3));
    EXPECT_EQ(cab::usable_processors(), before);
}
#endif

}  // namespace
