// The programs as Unix tools: their options, a failed read, input that is not a problem
// (garbage, glued numbers, records cut short), answers that come per query at a terminal
// and from a slow pipe, and the progress line that only a terminal sees, only while the
// program computes, erased on every exit; the bracket programs' --each against the
// library on every token, and nearest_crossing's ranges of queries, concatenated,
// against the whole run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <cab/brackets_brute.hpp>
#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include "e2e.hpp"
#include "process.hpp"
#include "scratch.hpp"
#include <cab/bracket_token.hpp>

namespace {

struct program {
    const char* name;
    const char* path;
    std::string input;  // an input with something to write
};

const program programs[] = {
    {"nearest_crossing", NEAREST_CROSSING, "2 1\n1 0 0\n0 1 0\n1 1 -2\n"},
    {"brackets_brute", BRACKETS_BRUTE, "(?\?)"},
    {"brackets_dp", BRACKETS_DP, "(?\?)"},
    {"brackets_greedy", BRACKETS_GREEDY, "(?\?)"},
};

void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

class options : public testing::TestWithParam<program> {};

run_result run_with(const program& p, std::vector<std::string> args, const std::string& input) {
    run_options opt;
    opt.args = std::move(args);
    return run_program(p.path, input, opt);
}

TEST_P(options, help_prints_usage_and_reads_nothing) {
    const program& p = GetParam();
    for (const char* flag : {"--help", "-h"}) {
        run_result r = run_with(p, {flag}, p.input);
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.compare(0, 7 + std::string(p.name).size(), std::string("usage: ") + p.name), 0) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Example"), std::string::npos) << r.out;
    }
}

TEST_P(options, version_is_one_line) {
    const program& p = GetParam();
    run_result r = run_with(p, {"--version"}, p.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(p.name) + " " + CAB_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(options, unknown_arguments_are_refused_before_reading) {
    const program& p = GetParam();
    for (const char* arg : {"--bogus", "-x", "--help=yes", "--file.txt"}) {
        run_result r = run_with(p, {arg}, p.input);
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(r.out, "") << arg;
        EXPECT_EQ(r.err, std::string(p.name) + ": unknown argument '" + arg + "' (try --help)\n");
    }
    // An argument is shown as a refused token is: a byte that does not print as \xNN,
    // so the message is one line and sends the terminal no control sequence.
    const struct {
        std::string arg, shown;
    } raw[] = {
        {"--foo\nbar", "--foo\\x0abar"},
        {"-a\x1b[2Jb", "-a\\x1b[2Jb"},
        {"--\r\t\x7f\x80\xff", "--\\x0d\\x09\\x7f\\x80\\xff"},
        {"-" + std::string(300, 'x'), "-" + std::string(119, 'x') + "..."},
    };
    for (const auto& t : raw) {
        // Windows hands a program its arguments in its code page, in which bytes 0x80 and
        // up may not be characters: they arrive as '?'.
        if (programs_on_windows() && t.arg.find('\x80') != std::string::npos) continue;
        run_result r = run_with(p, {t.arg}, p.input);
        EXPECT_EQ(r.status, 1) << show(t.arg);
        EXPECT_EQ(r.err, std::string(p.name) + ": unknown argument '" + t.shown + "' (try --help)\n");
    }
    // Each program's own options are unknown to the others.
    const bool crossing = std::string(p.name) == "nearest_crossing";
    for (std::vector<std::string> args : {std::vector<std::string>{"--threads", "2"}, {"--queries", "1-"}, {"--explain"}, {"--each"}}) {
        if ((args[0] == "--each") == crossing) {
            run_result r = run_with(p, args, p.input);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string(p.name) + ": unknown argument '" + args[0] + "' (try --help)\n");
        }
    }
}

// A folder of the test's own, made empty for it, for files given as operands.
std::string own_folder(const std::string& name) {
    std::string dir = testing::TempDir() + "cli_" + name + "_" + std::to_string(getpid());
    std::string rm = "rm -rf '" + dir + "'";
    if (system(rm.c_str()) != 0 || mkdir(dir.c_str(), 0700) != 0) return "";
    return dir;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// FILE is read instead of standard input, with the same bytes out; "-" is standard
// input, and after "--" an argument that looks like an option is a FILE. A FILE that
// cannot be opened is named with the system's reason, before anything is read; one
// FILE at most; --help and --version open none.
TEST_P(options, file_operand_is_read_instead_of_standard_input) {
    const program& p = GetParam();
    const std::string dir = own_folder(p.name);
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/input", dashed = dir + "/-x";
    ASSERT_TRUE(write_file(file, p.input) && write_file(dashed, p.input));
    run_result whole = run_with(p, {}, p.input);
    ASSERT_EQ(whole.status, 0);
    ASSERT_NE(whole.out, "");
    const std::vector<std::string> same[] = {{file}, {"-"}, {"--", file}, {"--", "-"}};
    for (const std::vector<std::string>& args : same) {
        // Standard input holds other bytes whenever a file is to be read.
        run_result r = run_with(p, args, args.back() == "-" ? p.input : "garbage ))(( 1 2");
        EXPECT_EQ(r.out, whole.out) << args.back();
        EXPECT_EQ(r.err, "") << args.back();
        EXPECT_EQ(r.status, 0) << args.back();
    }
    // Run from the folder, so that "-x" there is a relative name; through the launcher
    // (an emulator) where the programs are another machine's.
    std::string cd = "cd '" + dir + "' &&";
    for (const std::string& word : program_command(p.path, {"--", "-x"})) cd += " '" + word + "'";
    cd += " </dev/null";
    if (!programs_on_windows()) {
        std::FILE* sh = popen(cd.c_str(), "r");
        ASSERT_NE(sh, nullptr);
        std::string out;
        char buf[256];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, sh)) > 0;) out.append(buf, got);
        EXPECT_EQ(pclose(sh), 0);
        EXPECT_EQ(out, whole.out);
    }
    const std::string name = p.name;
    const struct {
        std::vector<std::string> args;
        std::string prefix, reason;
    } refused[] = {
        {{dir + "/missing"}, name + ": cannot open '" + dir + "/missing'", "No such file or directory"},
        {{dir}, name + ": cannot open '" + dir + "'", "Is a directory"},
        {{dir + "/miss\ning"}, name + ": cannot open '" + dir + "/miss\\x0aing'", "No such file or directory"},
    };
    for (const auto& t : refused) {
        run_result r = run_with(p, t.args, p.input);
        EXPECT_EQ(r.out, "") << t.args[0];
        EXPECT_TRUE(system_message(r.err, t.prefix, t.reason)) << r.err;
        EXPECT_EQ(r.status, 1) << t.args[0];
    }
    run_result r = run_with(p, {file, "-"}, p.input);
    EXPECT_EQ(r.err, name + ": more than one FILE: '" + file + "' and '-' (try --help)\n");
    EXPECT_EQ(r.status, 1);
    for (const char* flag : {"--help", "--version"}) {
        r = run_with(p, {flag, dir + "/missing"}, p.input);
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
}

// "/?" asks for the usage on Windows, where no file name holds '?'; elsewhere it is a
// file name like any other.
TEST_P(options, slash_question_mark_on_windows) {
    const program& p = GetParam();
    run_result r = run_with(p, {"/?"}, p.input);
    if (programs_on_windows()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, run_with(p, {"--help"}, "").out);
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(p.name) + ": cannot open '/?': No such file or directory\n");
    }
}

// Standard input a directory: read(2) fails, and that is no end of input.
TEST_P(options, failed_read_is_reported) {
    const program& p = GetParam();
    run_options opt;
    opt.stdin_path = "/";
    run_result r = run_program(p.path, "", opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(system_message(r.err, std::string(p.name) + ": cannot read the input", "Is a directory")) << r.err;
}

// Every byte comes through as it is on every system: a carriage return is whitespace
// like any other, 0x1A no end of the input (Windows' text mode would take it for one),
// and an answer line ends in a bare line feed (text mode would write CR LF).
TEST(byte_exact_streams, bracket_patterns_keep_every_byte) {
    const std::string pattern = std::string("((\x1a?)\x80\x1a)?") + '\0' + "\x1a";
    for (const program& p : programs) {
        if (std::string(p.name) == "nearest_crossing") continue;
        run_result r = run_program(p.path, "\r\n" + pattern + "\r\n((((");
        ASSERT_EQ(r.status, 0) << p.name << ": " << r.err;
        ASSERT_EQ(r.out.size(), std::string(p.name) == "brackets_brute" ? pattern.size() : pattern.find('\0'))
            << p.name;
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            if (pattern[i] != '?') {
                EXPECT_EQ(r.out[i], pattern[i]) << p.name << " byte " << i;
            }
        }
        EXPECT_EQ(r.out.find('?'), std::string::npos) << p.name;
    }
}

TEST(byte_exact_streams, answer_lines_end_in_a_line_feed_alone) {
    run_result r = run_program(NEAREST_CROSSING, "2 2\r\n1 0 0\r\n0 1 0\r\n1 1 -2\r\n1 -1 3\r\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1.41421356237309514547\n2.12132034355964238515\n");
}

INSTANTIATE_TEST_SUITE_P(all, options, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<program>& i) { return std::string(i.param.name); });

TEST(nearest_crossing_threads_option, takes_a_positive_whole_number) {
    const program& p = programs[0];
    for (const char* n : {"1", "2", "3", "16"}) {
        run_result r = run_with(p, {"--threads", n}, p.input);
        EXPECT_EQ(r.status, 0) << n;
        EXPECT_EQ(r.out, "1.41421356237309514547\n") << n;
    }
    for (const char* n : {"0", "-1", "+2", "2x", "x", "", " 2", "1.5", "99999999999999999999", "1025"}) {
        run_result r = run_with(p, {"--threads", n}, p.input);
        EXPECT_EQ(r.status, 1) << n;
        EXPECT_EQ(r.out, "") << n;
        EXPECT_EQ(r.err, std::string("nearest_crossing: --threads takes a whole number from 1 to 1024, not '") + n +
                             "' (try --help)\n");
    }
    run_result r = run_with(p, {"--threads"}, p.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nearest_crossing: --threads needs a value: a whole number from 1 to 1024 (try --help)\n");
}

// A value comes as the next argument or after '='; every argument is checked before any
// is acted on, so --help or --version beside a bad argument refuses it in either order.
TEST(all_options, value_after_equals_and_every_argument_checked_first) {
    const program& p = programs[0];
    const std::string in = "2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n1 0 3\n";
    const std::string b = "5.00000000000000000000\n", c = "3.00000000000000000000\n";
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"--threads=2", "--queries=2-"}, b + c, ""},
        {{"--queries=3-3", "--threads", "1"}, c, ""},
        {{"--threads=0"}, "", "--threads takes a whole number from 1 to 1024, not '0' (try --help)"},
        {{"--threads="}, "", "--threads takes a whole number from 1 to 1024, not '' (try --help)"},
        {{"--queries=x"}, "", "--queries takes FIRST-LAST, FIRST- or N, whole numbers from 1 with FIRST <= LAST, not 'x' (try --help)"},
        {{"--threads=\x1b[2J"}, "", "--threads takes a whole number from 1 to 1024, not '\\x1b[2J' (try --help)"},
        {{"--help", "--bogus"}, "", "unknown argument '--bogus' (try --help)"},
        {{"--bogus", "--help"}, "", "unknown argument '--bogus' (try --help)"},
        {{"--version", "--threads", "0"}, "", "--threads takes a whole number from 1 to 1024, not '0' (try --help)"},
        {{"--help", "--threads"}, "", "--threads needs a value: a whole number from 1 to 1024 (try --help)"},
        {{"--threads=2x", "--queries", "0-"}, "", "--threads takes a whole number from 1 to 1024, not '2x' (try --help)"},
        {{"--version", "--threads=2"}, std::string("nearest_crossing ") + CAB_VERSION + "\n", ""},
        {{"--threads=2", "--version", "--help"}, std::string("nearest_crossing ") + CAB_VERSION + "\n", ""},
        {{"--help=yes"}, "", "unknown argument '--help=yes' (try --help)"},
        {{"--threadsx=2"}, "", "unknown argument '--threadsx=2' (try --help)"},
    };
    for (const auto& t : cases) {
        run_result r = run_with(p, t.args, in);
        std::string context = t.args[0] + (t.args.size() > 1 ? " " + t.args[1] : "");
        EXPECT_EQ(r.out, t.out) << context;
        EXPECT_EQ(r.err, t.err.empty() ? "" : "nearest_crossing: " + t.err + "\n") << context;
        EXPECT_EQ(r.status, t.err.empty() ? 0 : 1) << context;
    }
    for (const program& q : programs) {
        if (q.path == p.path) continue;
        run_result r = run_with(q, {"--each=1"}, q.input);
        EXPECT_EQ(r.err, std::string(q.name) + ": unknown argument '--each=1' (try --help)\n");
        r = run_with(q, {"--help", "-x"}, q.input);
        EXPECT_EQ(r.out, "") << q.name;
        EXPECT_EQ(r.err, std::string(q.name) + ": unknown argument '-x' (try --help)\n");
    }
}

TEST(nearest_crossing_queries_option, takes_a_range_of_query_numbers) {
    const program& p = programs[0];
    const std::string in = "2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n1 0 3\n";
    const std::string a = "1.41421356237309514547\n", b = "5.00000000000000000000\n", c = "3.00000000000000000000\n";
    const struct {
        const char* range;
        std::string out;
    } ranges[] = {
        {"1-", a + b + c}, {"1-3", a + b + c},   {"2-", b + c},     {"2-2", b},
        {"3-9", c},        {"4-", ""},           {"007-8", ""},     {"1-1", a},
        {"9223372036854775807-", ""},            {"3-9223372036854775807", c},
        {"2", b},          {"3", c},             {"4", ""},         {"01", a},
    };
    for (const auto& t : ranges) {
        for (const char* threads : {"1", "2"}) {
            run_result r = run_with(p, {"--queries", t.range, "--threads", threads}, in);
            EXPECT_EQ(r.status, 0) << t.range;
            EXPECT_EQ(r.out, t.out) << t.range;
            EXPECT_EQ(r.err, "") << t.range;
        }
    }
    for (const char* range : {"", "-", "0-", "0", "0-3", "-3", "3-2", "2 ", "2-x", "+1-2", "1-+2", "1--2", " 1-2", "1-2 ", "1,2",
                              "1-2-3", "a-", "9223372036854775808-"}) {
        run_result r = run_with(p, {"--queries", range}, in);
        EXPECT_EQ(r.status, 1) << range;
        EXPECT_EQ(r.out, "") << range;
        EXPECT_EQ(r.err, std::string("nearest_crossing: --queries takes FIRST-LAST, FIRST- or N, whole numbers from 1 "
                                     "with FIRST <= LAST, not '") + range + "' (try --help)\n");
    }
    run_result r = run_with(p, {"--queries"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nearest_crossing: --queries needs a value: FIRST-LAST, FIRST- or N, whole numbers from 1 with "
                     "FIRST <= LAST (try --help)\n");
}

// ---- ranges of queries ----------------------------------------------------------------

// A seeded problem of n lines and q query records, coefficients within the exact range;
// bad, when not empty, replaces the record of query bad_at.
std::string crossing_problem(std::mt19937& gen, int n, int q, int bad_at = 0, const std::string& bad = "") {
    std::uniform_int_distribution<int> coef(-50, 50);
    std::string s = std::to_string(n) + " " + std::to_string(q) + "\n";
    for (int i = 0; i < n + q; ++i) {
        int a = coef(gen), b = coef(gen);
        if (a == 0 && b == 0) a = 1;
        if (i - n + 1 == bad_at && !bad.empty())
            s += bad + "\n";
        else
            s += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(coef(gen)) + "\n";
    }
    return s;
}

// Consecutive ranges cut at random points, the last open-ended or not, on one and two
// threads: the outputs concatenated are the whole run's bytes. A bad record is found by
// every range, which all end with the whole run's message after their answers before
// it; a broken contract only by the range that answers the query, and the ranges after
// it answer theirs, which the whole run never reaches.
TEST(nearest_crossing_ranges, concatenated_are_the_whole_run) {
    std::mt19937 gen(20);
    const std::string contract = "0 0 1";
    const char* bad_records[] = {"", "1 2", "1 x 3", "4 5 6.5", "7 99999999999 1", "0 0 1"};
    for (int round = 0; round < stress_count(30); ++round) {
        int n = 1 + static_cast<int>(gen() % 40), q = static_cast<int>(gen() % 60);
        const std::string bad = q > 0 ? bad_records[round % 6] : "";
        int bad_at = q > 0 ? 1 + static_cast<int>(gen() % static_cast<unsigned>(q)) : 0;
        std::string in = crossing_problem(gen, n, q, bad_at, bad);
        if (bad == "1 2") in = in.substr(0, in.find("\n1 2\n") + 4);  // cut short by the end of input
        run_result whole = run_program(NEAREST_CROSSING, in);
        SCOPED_TRACE("round " + std::to_string(round) + ": n " + std::to_string(n) + ", q " + std::to_string(q) +
                     ", bad '" + bad + "' at " + std::to_string(bad_at));
        ASSERT_EQ(whole.status, bad.empty() ? 0 : 1) << whole.err;
        std::string threads = round % 2 ? "2" : "1";
        std::string joined;
        long long first = 1;
        while (first <= q + 1) {
            long long last = first + static_cast<long long>(gen() % 12);
            bool open = last > q && gen() % 2;
            std::string range = std::to_string(first) + "-" + (open ? "" : std::to_string(last));
            run_result part = run_with(programs[0], {"--threads", threads, "--queries", range}, in);
            bool holds = bad_at >= first && (open || bad_at <= last);
            bool sees = !bad.empty() && (bad == contract ? holds : true);
            EXPECT_EQ(part.err, sees ? whole.err : "") << range;
            EXPECT_EQ(part.status, sees ? 1 : 0) << range;
            if (bad != contract || first <= bad_at) joined += part.out;
            if (open) break;
            first = last + 1;
        }
        EXPECT_EQ(joined, whole.out);
    }
}

// --each: the completions are the library's on each token, one a line, however the
// tokens are separated and however long (past the 64 KiB that one read brings).
struct completer {
    const char* name;
    const char* path;
    cab::status (*complete)(char*, size_t);
    size_t limit;
    bool zero_ends;
};

const completer completers[] = {
    {"brackets_brute", BRACKETS_BRUTE, cab::complete_brute, static_cast<size_t>(-1), false},
    {"brackets_dp", BRACKETS_DP, cab::complete_dp, cab::dp_max_pattern, true},
    {"brackets_greedy", BRACKETS_GREEDY, cab::complete_greedy, cab::greedy_max_pattern, true},
};

std::string completions(const completer& c, const std::vector<std::string>& tokens) {
    std::string out;
    for (std::string t : tokens) {
        size_t n = c.zero_ends ? cab::pattern_length(t.data(), t.size()) : t.size();
        EXPECT_TRUE(c.complete(&t[0], n).ok());
        out += t.substr(0, n) + "\n";
    }
    return out;
}

// A byte-order mark is no business of a bracket program: its bytes go through as any
// others, and the completion is the library's of the same bytes.
TEST(byte_exact_streams, bracket_patterns_keep_a_byte_order_mark) {
    for (const completer& c : completers) {
        for (const std::string& pattern : {std::string("\xef\xbb\xbf(?\?)?"), std::string("\xff\xfe(\0?\0?\0)\0", 10)}) {
            run_result r = run_program(c.path, pattern);
            std::string want = pattern.substr(0, c.zero_ends ? cab::pattern_length(pattern.data(), pattern.size()) : pattern.size());
            ASSERT_TRUE(c.complete(&want[0], want.size()).ok());
            EXPECT_EQ(r.out, want) << c.name << " " << show(pattern);
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_EQ(r.status, 0) << c.name;
        }
    }
}

TEST(bracket_each, every_token_completed_on_its_line) {
    const std::string spaces = " \t\n\v\f\r";
    for (const completer& c : completers) {
        SCOPED_TRACE(c.name);
        std::mt19937 gen(7);
        for (int round = 0; round < stress_count(20); ++round) {
            std::vector<std::string> tokens;
            std::string in;
            int count = static_cast<int>(gen() % 300);
            for (int k = 0; k < count; ++k) {
                in += std::string(gen() % 3 + (k == 0 ? 0 : 1), spaces[gen() % 6]);
                size_t len = 1 + gen() % 24;
                if (gen() % 100 == 0) len = 70000 + gen() % 70000;
                if (len > c.limit) len = c.limit;
                std::string t;
                for (size_t i = 0; i < len; ++i) {
                    unsigned r = gen() % 40;
                    t += r == 0 ? '\0' : r == 1 ? 'x' : r == 2 ? '\x80' : "()?"[r % 3];
                }
                tokens.push_back(t);
                in += t;
            }
            in += std::string(gen() % 3, '\n');
            run_result r = run_program(c.path, in, [] {
                run_options o;
                o.args = {"--each"};
                return o;
            }());
            ASSERT_EQ(r.err, "");
            ASSERT_EQ(r.status, 0);
            ASSERT_EQ(r.out, completions(c, tokens)) << "round " << round;
        }
    }
}

// A refused pattern ends the run after the completions before it, named by its number.
TEST(bracket_each, refused_pattern_named_after_those_before) {
    const std::vector<std::string> before = {"(?\?)", "?x?"};
    for (const completer& c : completers) {
        if (c.limit == static_cast<size_t>(-1)) continue;
        std::string over(c.limit + 1, '?');
        run_result r = run_with({c.name, c.path, ""}, {"--each"}, "(?\?) ?x?\n" + over + " ((");
        EXPECT_EQ(r.out, completions(c, before)) << c.name;
        EXPECT_EQ(r.err, std::string(c.name) + ": pattern 3: longer than " + std::to_string(c.limit) + " bytes\n");
        EXPECT_EQ(r.status, 1) << c.name;
        // At the limit, and with a zero byte past it, the token is taken.
        std::string at(c.limit, '?');
        r = run_with({c.name, c.path, ""}, {"--each"}, at + "\n");
        EXPECT_EQ(r.out, completions(c, {at})) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
    for (const completer& c : completers) {
        run_options opt;
        opt.args = {"--each"};
        opt.stdout_path = "/dev/full";
        run_result r = run_program(c.path, "(?\?)", opt);
        EXPECT_TRUE(system_message(r.err, std::string(c.name) + ": cannot write the completions", "No space left on device"))
            << r.err;
        EXPECT_EQ(r.status, 1);
        opt.stdout_path = "";
        opt.stdin_path = "/";
        r = run_program(c.path, "", opt);
        EXPECT_TRUE(system_message(r.err, std::string(c.name) + ": cannot read the input", "Is a directory")) << r.err;
        EXPECT_EQ(r.status, 1);
        r = run_with({c.name, c.path, ""}, {"--each"}, " \n\t");
        EXPECT_EQ(r.out + r.err, "") << "whitespace only is no pattern";
        EXPECT_EQ(r.status, 0);
    }
}

// ---- input that is not a problem ----------------------------------------------------

const std::string sqrt2 = "1.41421356237309514547\n";

std::string bom(const std::string& mark) {
    return "nearest_crossing: the input does not start with the line and query counts: it starts with " + mark +
           " byte-order mark, as Unicode text does; give it as plain ASCII text (PowerShell: Set-Content -Encoding "
           "ascii; see README, Windows)\n";
}

const std::vector<e2e_case> garbage_cases = {
    {"garbage-instead-of-counts", "abc\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"one-count-only", "3\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"sign-without-digits", "- 1\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"sign-alone", "-", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"sign-alone-after-whitespace", "\n +", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"count-glued", "2x 1\n1 0 0\n0 1 0\n1 1 -2\n", "", "nearest_crossing: the number of lines is not an integer: '2x'\n", 1},
    {"query-count-glued", "2 1,\n1 0 0\n0 1 0\n1 1 -2\n", "", "nearest_crossing: the number of queries is not an integer: '1,'\n", 1},
    {"line-record-cut-short-by-end", "2 1\n1 0 0\n0 1", "", "nearest_crossing: line record 2: incomplete line record\n", 1},
    {"line-record-word", "2 1\n1 0 0\n0 1 x\n1 1 -2\n", "", "nearest_crossing: line record 2: not an integer: 'x'\n", 1},
    {"line-record-glued", "2 1\n1 0 0\n12a 1 0\n1 1 -2\n", "", "nearest_crossing: line record 2: not an integer: '12a'\n", 1},
    {"query-glued-decimal", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1 -2.5\n", sqrt2, "nearest_crossing: query 2: not an integer: '-2.5'\n", 1},
    {"query-glued-comma", "2 1\n1 0 0\n0 1 0\n7, 1 -2\n", "", "nearest_crossing: query 1: not an integer: '7,'\n", 1},
    {"empty-input-is-no-problem", "", "", "", 0},
    {"whitespace-only-is-no-problem", " \n\t\r\v\f", "", "", 0},
    {"no-queries-after-complete-lines", "2 0\n1 0 0\n0 1 0\n", "", "", 0},
    {"negative-query-count", "1 -4\n1 0 0\n", "", "", 0},
    // Text saved as Unicode (PowerShell 5 writes UTF-16 with a byte-order mark, Notepad
    // often UTF-8 with one) is named for what it starts with; the mark's bytes typed as
    // text are not one.
    {"utf-8-byte-order-mark", "\xef\xbb\xbf" "2 1\n1 0 0\n0 1 0\n1 1 -2\n", "", bom("a UTF-8"), 1},
    {"utf-8-byte-order-mark-alone", "\xef\xbb\xbf", "", bom("a UTF-8"), 1},
    {"utf-16-little-endian-byte-order-mark", std::string("\xff\xfe" "2\0 \0" "1\0\n\0", 10), "", bom("a UTF-16 (little-endian)"), 1},
    {"utf-16-big-endian-byte-order-mark", std::string("\xfe\xff\0" "2\0 \0" "1\0\n", 10), "", bom("a UTF-16 (big-endian)"), 1},
    {"utf-32-little-endian-byte-order-mark", std::string("\xff\xfe\0\0" "2\0\0\0", 8), "", bom("a UTF-32 (little-endian)"), 1},
    {"utf-32-big-endian-byte-order-mark", std::string("\0\0\xfe\xff\0\0\0" "2", 8), "", bom("a UTF-32 (big-endian)"), 1},
    {"byte-order-mark-as-text", "\\xef\\xbb\\xbf2 1\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"backslash-in-a-token", "2 1\n1 0 0\n0 1 0\n1 1 -2\\\n", "", "nearest_crossing: query 1: not an integer: '-2\\x5c'\n", 1},
    {"zero-byte-after-number", std::string("2 1\n1 0 0\n0 1 0\n1 1 -2") + '\0', "", "nearest_crossing: query 1: not an integer: '-2\\x00'\n", 1},
};

TEST(nearest_crossing_garbage, refused_with_its_record) {
    for (const e2e_case& t : garbage_cases) {
        SCOPED_TRACE(t.name);
        run_result r = run_program(NEAREST_CROSSING, t.in);
        EXPECT_EQ(r.out, t.out);
        EXPECT_EQ(r.err, t.err);
        EXPECT_EQ(r.status, t.status);
    }
}

// ---- answers as the input arrives -----------------------------------------------------

size_t count_of(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// Reads from fd until want has appeared times times in what was read, or seconds pass.
bool wait_for(int fd, std::string& seen, const std::string& want, size_t times, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[4096];
    while (count_of(seen, want) < times) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) return count_of(seen, want) >= times;
        seen.append(buf, static_cast<size_t>(got));
    }
    return true;
}

void write_all(int fd, const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
        ssize_t w = write(fd, s.data() + at, s.size() - at);
        if (w <= 0) break;
        at += static_cast<size_t>(w);
    }
}

// What is typed, and what must then show before more is typed: want, times times in all.
struct exchange {
    std::string type, want;
    size_t times;
};

// The program on a pseudo-terminal (standard input and output) or on two pipes. Each
// answer must come before the next query is typed.
void answers_as_typed(bool terminal, const char* path, const std::vector<std::string>& args,
                      const std::vector<exchange>& steps) {
    signal(SIGPIPE, SIG_IGN);
    // Through the emulator, if any; built before the fork, as the child must not allocate.
    const std::vector<std::string> words = program_command(path, args);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    int in_fd = -1, out_fd = -1;
    std::string slave;
    int to_child[2], from_child[2];
    if (terminal) {
        in_fd = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(in_fd, 0);
        ASSERT_EQ(grantpt(in_fd), 0);
        ASSERT_EQ(unlockpt(in_fd), 0);
        slave = ptsname(in_fd);
        out_fd = in_fd;
    } else {
        ASSERT_EQ(pipe(to_child), 0);
        ASSERT_EQ(pipe(from_child), 0);
        in_fd = to_child[1];
        out_fd = from_child[0];
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (terminal) {
            setsid();
            int fd = open(slave.c_str(), O_RDWR);
            if (fd < 0) _exit(127);
            dup2(fd, 0);
            dup2(fd, 1);
            close(fd);
            close(in_fd);
        } else {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (!terminal) {
        close(to_child[0]);
        close(from_child[1]);
    }
    std::string seen;
    for (const exchange& e : steps) {
        write_all(in_fd, e.type);
        EXPECT_TRUE(wait_for(out_fd, seen, e.want, e.times, 20)) << "no answer to " << show(e.type) << ": " << show(seen);
    }
    if (terminal)
        write_all(in_fd, "\x04");
    else
        close(in_fd);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    close(out_fd);
}

void answers_per_query(bool terminal, const std::vector<std::string>& threads) {
    answers_as_typed(terminal, NEAREST_CROSSING, threads,
                     {{"3 3\n1 0 0\n0 1 0\n1 -1 0\n0 1 -5\n", "5.00000000000000000000", 1},
                      {"1 1 0\n", "0.00000000000000000000", 1},
                      {"1 0 -5\n", "5.00000000000000000000", 2}});
}

TEST(nearest_crossing_interactive, answers_each_query_at_a_terminal) { answers_per_query(true, {}); }
TEST(nearest_crossing_interactive, answers_each_query_at_a_terminal_on_threads) {
    answers_per_query(true, {"--threads", "3"});
}
TEST(nearest_crossing_interactive, answers_each_query_from_a_slow_pipe) { answers_per_query(false, {}); }
TEST(nearest_crossing_interactive, answers_each_query_from_a_slow_pipe_on_threads) {
    answers_per_query(false, {"--threads", "2"});
}

#if defined(__linux__) && defined(F_GETPIPE_SZ) && !defined(CAB_PROGRAM_LAUNCHER)
// Whether this system lets a pipe grow to 1 MiB.
bool pipes_grow_to_a_mebibyte() {
    long most = 0;
    if (std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(f, "%ld", &most) != 1) most = 0;
        std::fclose(f);
    }
    return most >= (1L << 20);
}

// nearest_crossing with no arguments between two pipes: open() makes them, start() runs
// the program on them (the child's ends closed here), `in` is its standard input and
// `out` its standard output, finish() closes ours and waits: the exit status, or -1.
struct piped_program {
    int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
    int& in = to_child[1];
    int& out = from_child[0];
    pid_t pid = -1;

    piped_program() = default;
    piped_program(const piped_program&) = delete;  // in and out name its own array
    bool open() {
        signal(SIGPIPE, SIG_IGN);
        return pipe(to_child) == 0 && pipe(from_child) == 0;
    }
    bool start() {
        pid = fork();
        if (pid == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
            execl(NEAREST_CROSSING, NEAREST_CROSSING, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return false;
        close(to_child[0]);
        close(from_child[1]);
        return true;
    }
    void close_input() {
        if (in >= 0) close(in);
        in = -1;
    }
    int finish() {
        close_input();
        int st = 0;
        const bool waited = waitpid(pid, &st, 0) == pid;
        close(out);
        return waited && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};
#endif

// Standard input that is a pipe gets a buffer of 1 MiB, where the system allows it, so
// that a writer can run that far ahead: seen from the writer's end, while the program
// waits for the rest of its input, which it then answers as ever.
TEST(nearest_crossing_pipe, buffer_widened_for_the_writer) {
#if defined(__linux__) && defined(F_GETPIPE_SZ) && !defined(CAB_PROGRAM_LAUNCHER)
    if (!pipes_grow_to_a_mebibyte()) GTEST_SKIP() << "pipes may not grow to 1 MiB here";
    piped_program p;
    ASSERT_TRUE(p.open());
    const int before = fcntl(p.in, F_GETPIPE_SZ);
    ASSERT_LT(before, 1 << 20);
    ASSERT_TRUE(p.start());
    write_all(p.in, "2 1\n1 0 0\n");
    int size = before;
    for (int k = 0; k < 500 && size == before; ++k) {
        usleep(10000);
        size = fcntl(p.in, F_GETPIPE_SZ);
    }
    EXPECT_EQ(size, 1 << 20);
    write_all(p.in, "0 1 0\n1 1 -2\n");
    p.close_input();
    std::string seen;
    EXPECT_TRUE(wait_for(p.out, seen, "1.41421356237309514547\n", 1, 20)) << show(seen);
    EXPECT_EQ(p.finish(), 0);
#else
    GTEST_SKIP() << "Linux pipes, the program run directly";
#endif
}

// Standard output that is a pipe gets a buffer of 1 MiB too, where the system allows it,
// so that the answers run that far ahead of a slow reader: seen from the reader's end
// once the first answer has come, the answers as ever.
TEST(nearest_crossing_pipe, answers_buffer_widened_for_the_reader) {
#if defined(__linux__) && defined(F_GETPIPE_SZ) && !defined(CAB_PROGRAM_LAUNCHER)
    if (!pipes_grow_to_a_mebibyte()) GTEST_SKIP() << "pipes may not grow to 1 MiB here";
    piped_program p;
    ASSERT_TRUE(p.open());
    ASSERT_LT(fcntl(p.out, F_GETPIPE_SZ), 1 << 20);
    ASSERT_TRUE(p.start());
    write_all(p.in, "2 2\n1 0 0\n0 1 0\n1 1 -2\n");
    std::string seen;
    EXPECT_TRUE(wait_for(p.out, seen, "1.41421356237309514547\n", 1, 20)) << show(seen);
    EXPECT_EQ(fcntl(p.out, F_GETPIPE_SZ), 1 << 20);
    write_all(p.in, "0 1 -3\n");
    p.close_input();
    EXPECT_TRUE(wait_for(p.out, seen, "3.00000000000000000000\n", 1, 20)) << show(seen);
    EXPECT_EQ(p.finish(), 0);
#else
    GTEST_SKIP() << "Linux pipes, the program run directly";
#endif
}

// --each: each completion comes before the next pattern is typed. A terminal echoes what
// is typed and ends lines with \r\n, so the completions looked for hold a ')' and no
// newline; and it passes a line on only when it ends, so each step is a line.
TEST(bracket_each, completes_each_pattern_as_typed) {
    for (const completer& c : completers) {
        SCOPED_TRACE(c.name);
        std::string second = completions(c, {"(?\?))"});
        second.pop_back();
        for (bool terminal : {false, true}) {
            if (terminal && programs_on_windows()) continue;  // a Windows program has no such terminal
            answers_as_typed(terminal, c.path, {"--each"}, {{"??\n", "()", 1}, {" (?\?))\n", second, 1}, {"? ?\?\n", "()", 2}});
        }
    }
}

// ---- the progress line ---------------------------------------------------------------

std::string shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
    return out;
}

// Input that stalls for three seconds after the line set.
std::string slow_run(const std::string& tail) {
    return "(printf '2 3\\n1 0 0\\n0 1 0\\n'; sleep 3; printf '1 1 -2\\n1 1 -2\\n1 1 -2\\n') | '" +
           std::string(NEAREST_CROSSING) + "'" + tail;
}

// What a terminal shows of command, run by script(1) on a pseudo-terminal.
std::string on_terminal(const std::string& command) {
    std::string quoted;
    for (char ch : command) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return shell("script -qec '" + quoted + "' /dev/null");
}

// A problem whose queries take some tens of milliseconds each: 200,000 lines through
// the origin, written once to a file in dir; then queries queries, and after them tail.
std::string pencil_file(const std::string& dir, int queries, const std::string& tail) {
    std::string path = dir + "nc_progress_" + std::to_string(queries) + ".in";
    std::string text = "200000 " + std::to_string(queries + (tail.empty() ? 0 : 1)) + "\n";
    for (int i = 1; i <= 200000; ++i) text += std::to_string(i) + " 200003 0\n";
    for (int i = 0; i < queries; ++i) text += std::to_string(1 + i % 7) + " " + std::to_string(-3 - i % 5) + " 1000\n";
    text += tail;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// The shown times "K/Q answered, T s", in order.
std::vector<std::pair<long, double>> shown_lines(const std::string& shown) {
    std::vector<std::pair<long, double>> r;
    for (size_t at = shown.find("nearest_crossing: "); at != std::string::npos;
         at = shown.find("nearest_crossing: ", at + 1)) {
        long k = 0, q = 0;
        double t = 0;
        if (std::sscanf(shown.c_str() + at, "nearest_crossing: %ld/%ld answered, %lf s", &k, &q, &t) == 3)
            r.push_back({k, t});
    }
    return r;
}

// While the input stalls the line is not drawn and its clock stands; it shows once the
// queries have been computed on for a second, and is erased before the message of a
// refused record ends the run.
TEST(nearest_crossing_progress, shown_only_while_computing_and_erased_on_an_error) {
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is missing";
    // Enough queries to compute for well over a second on two fast threads.
    const scratch_dir scratch;
    std::string file = pencil_file(scratch.path(), 400, "1 x 1\n");
    ASSERT_FALSE(file.empty());
    for (const char* threads : {"--threads=1", "--threads=2"}) {
        SCOPED_TRACE(threads);
        std::string shown = on_terminal("(head -n 200001 '" + file + "'; sleep 3; tail -n 401 '" + file + "') | '" +
                                        NEAREST_CROSSING + "' " + threads + " >/dev/null");
        std::vector<std::pair<long, double>> lines = shown_lines(shown);
        ASSERT_FALSE(lines.empty()) << show(shown);
        // Drawn first after a second of computing, with queries answered, not during
        // the three seconds' wait.
        EXPECT_GE(lines[0].first, 1) << show(shown);
        EXPECT_LT(lines[0].second, 2.5) << show(shown);
        size_t last = shown.rfind("answered");
        size_t erase = shown.find("\r\033[K", last);
        size_t message = shown.find("nearest_crossing: query 401: not an integer: 'x'", last);
        EXPECT_NE(erase, std::string::npos) << "not erased: " << show(shown);
        EXPECT_NE(message, std::string::npos) << show(shown);
        EXPECT_LT(erase, message) << show(shown);
    }
    // Three seconds of waiting and hardly any computing: never drawn.
    std::string shown = on_terminal(slow_run(""));
    EXPECT_EQ(shown.find("answered"), std::string::npos) << show(shown);
    EXPECT_NE(shown.find("1.41421356237309514547"), std::string::npos) << show(shown);
}

// A signal that ends the program while the line is shown erases it first: those a user
// sends (SIGQUIT is Ctrl-\\), a hang-up, a timer. The program still ends by the signal.
TEST(nearest_crossing_progress, erased_when_a_signal_ends_the_run) {
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is missing";
    const scratch_dir scratch;
    std::string file = pencil_file(scratch.path(), 2000, "");
    ASSERT_FALSE(file.empty());
    const struct {
        const char* name;
        int number;
    } signals[] = {{"TERM", SIGTERM}, {"QUIT", SIGQUIT}, {"HUP", SIGHUP}, {"USR1", SIGUSR1}, {"ALRM", SIGALRM}};
    for (const auto& sig : signals) {
        SCOPED_TRACE(sig.name);
        std::string shown = on_terminal("set -m; ulimit -c 0; '" + std::string(NEAREST_CROSSING) + "' --threads=1 <'" + file +
                                        "' >/dev/null & sleep 2.5; kill -" + sig.name + " $!; wait $!; echo status $?");
        size_t last = shown.rfind("answered");
        ASSERT_NE(last, std::string::npos) << show(shown);
        size_t erase = shown.find("\r\033[K", last);
        EXPECT_NE(erase, std::string::npos) << "not erased: " << show(shown);
        EXPECT_NE(shown.find("status " + std::to_string(128 + sig.number)), std::string::npos) << show(shown);
    }
}

TEST(nearest_crossing_progress, never_shown_elsewhere) {
    const scratch_dir scratch;
    std::string err_file = scratch.file("nc_progress_err");
    std::string out = shell(slow_run(" 2>'" + err_file + "'"));
    EXPECT_EQ(out, sqrt2 + sqrt2 + sqrt2);
    std::string err = shell("cat '" + err_file + "'");
    EXPECT_EQ(err, "");
}

}  // namespace
