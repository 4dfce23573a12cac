// The programs as Unix tools: their options, a failed read, input that is not a problem
// (garbage, glued numbers, records cut short), answers that come per query at a terminal
// and from a slow pipe, and the progress line that only a terminal sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "process.hpp"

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
    for (const char* arg : {"--bogus", "-x", "file.txt", "-", "--help=yes"}) {
        run_result r = run_with(p, {arg}, p.input);
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(r.out, "") << arg;
        EXPECT_EQ(r.err, std::string(p.name) + ": unknown argument '" + arg + "' (try --help)\n");
    }
    if (std::string(p.name) != "nearest_crossing") {
        run_result r = run_with(p, {"--threads", "2"}, p.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(p.name) + ": unknown argument '--threads' (try --help)\n");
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
        for (std::size_t i = 0; i < r.out.size(); ++i)
            if (pattern[i] != '?') EXPECT_EQ(r.out[i], pattern[i]) << p.name << " byte " << i;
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
        EXPECT_EQ(r.err, std::string("nearest_crossing: --threads takes a whole number from 1 to 1024, not '") + n + "'\n");
    }
    run_result r = run_with(p, {"--threads"}, p.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nearest_crossing: --threads needs a number (try --help)\n");
}

// ---- input that is not a problem ----------------------------------------------------

const std::string sqrt2 = "1.41421356237309514547\n";

const std::vector<e2e_case> garbage_cases = {
    {"garbage-instead-of-counts", "abc\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"one-count-only", "3\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"sign-without-digits", "- 1\n", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"sign-alone", "-", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"sign-alone-after-whitespace", "\n +", "", "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"count-glued", "2x 1\n1 0 0\n0 1 0\n1 1 -2\n", "", "nearest_crossing: the number of lines is not an integer: '2x'\n", 1},
    {"query-count-glued", "2 1,\n1 0 0\n0 1 0\n1 1 -2\n", "", "nearest_crossing: the number of queries is not an integer: '1,'\n", 1},
    {"line-record-cut-short-by-end", "2 1\n1 0 0\n0 1", "", "nearest_crossing: line record 2: incomplete line record\n", 1},
    {"line-record-cut-short-by-word", "2 1\n1 0 0\n0 1 x\n1 1 -2\n", "", "nearest_crossing: line record 2: incomplete line record\n", 1},
    {"line-record-glued", "2 1\n1 0 0\n12a 1 0\n1 1 -2\n", "", "nearest_crossing: line record 2: not an integer: '12a'\n", 1},
    {"query-glued-decimal", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1 -2.5\n", sqrt2, "nearest_crossing: query 2: not an integer: '-2.5'\n", 1},
    {"query-glued-comma", "2 1\n1 0 0\n0 1 0\n7, 1 -2\n", "", "nearest_crossing: query 1: not an integer: '7,'\n", 1},
    {"empty-input-is-no-problem", "", "", "", 0},
    {"whitespace-only-is-no-problem", " \n\t\r\v\f", "", "", 0},
    {"no-queries-after-complete-lines", "2 0\n1 0 0\n0 1 0\n", "", "", 0},
    {"negative-query-count", "1 -4\n1 0 0\n", "", "", 0},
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

// The program on a pseudo-terminal (standard input and output) or on two pipes. Each
// answer must come before the next query is typed.
void answers_per_query(bool terminal, const std::vector<std::string>& threads) {
    signal(SIGPIPE, SIG_IGN);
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
        std::vector<char*> argv = {const_cast<char*>(NEAREST_CROSSING)};
        for (const std::string& a : threads) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(NEAREST_CROSSING, argv.data());
        _exit(127);
    }
    if (!terminal) {
        close(to_child[0]);
        close(from_child[1]);
    }
    std::string seen;
    write_all(in_fd, "3 3\n1 0 0\n0 1 0\n1 -1 0\n0 1 -5\n");
    EXPECT_TRUE(wait_for(out_fd, seen, "5.00000000000000000000", 1, 20)) << "first answer did not come: " << show(seen);
    write_all(in_fd, "1 1 0\n");
    EXPECT_TRUE(wait_for(out_fd, seen, "0.00000000000000000000", 1, 20)) << "second answer did not come: " << show(seen);
    write_all(in_fd, "1 0 -5\n");
    EXPECT_TRUE(wait_for(out_fd, seen, "5.00000000000000000000", 2, 20)) << show(seen);
    if (terminal)
        write_all(in_fd, "\x04");
    else
        close(in_fd);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    close(out_fd);
}

TEST(nearest_crossing_interactive, answers_each_query_at_a_terminal) { answers_per_query(true, {}); }
TEST(nearest_crossing_interactive, answers_each_query_at_a_terminal_on_threads) {
    answers_per_query(true, {"--threads", "3"});
}
TEST(nearest_crossing_interactive, answers_each_query_from_a_slow_pipe) { answers_per_query(false, {}); }
TEST(nearest_crossing_interactive, answers_each_query_from_a_slow_pipe_on_threads) {
    answers_per_query(false, {"--threads", "2"});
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

TEST(nearest_crossing_progress, shown_and_erased_on_a_terminal) {
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is missing";
    // script runs the pipeline on a pseudo-terminal and copies what it shows.
    std::string command = slow_run("");
    std::string quoted;
    for (char ch : command) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    std::string shown = shell("script -qec '" + quoted + "' /dev/null");
    EXPECT_NE(shown.find("nearest_crossing: 0/3 answered, "), std::string::npos) << show(shown);
    size_t last = shown.rfind("answered");
    ASSERT_NE(last, std::string::npos);
    size_t erase = shown.find("\r\033[K", last);
    size_t answer = shown.find("1.41421356237309514547", last);
    EXPECT_NE(erase, std::string::npos) << "not erased: " << show(shown);
    EXPECT_LT(erase, answer) << show(shown);
}

TEST(nearest_crossing_progress, never_shown_elsewhere) {
    std::string err_file = testing::TempDir() + "nc_progress_err";
    std::string out = shell(slow_run(" 2>'" + err_file + "'"));
    EXPECT_EQ(out, sqrt2 + sqrt2 + sqrt2);
    std::string err = shell("cat '" + err_file + "'");
    EXPECT_EQ(err, "");
}

}  // namespace
