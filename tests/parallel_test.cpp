// The programs under GNU parallel, as docs/scaling.md runs them, on this machine: the
// bracket programs' --each on blocks of a pattern file (--pipe), and nearest_crossing on
// ten ranges of queries over one shared input file, every job's output kept in order
// (-k) while the jobs finish in another order, which each job's joblog line shows; and
// a range killed halfway and resumed from the answers it had written. Each time the
// concatenated output is the single run's, byte for byte. Without GNU parallel (Debian
// package parallel) the tests report themselves skipped. Cost: a few seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "scratch.hpp"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string shell(const std::string& command, int& status) { return run_shell(command, status); }

bool have_parallel() {
    int status = 0;
    shell("command -v parallel >/dev/null 2>&1", status);
    return status == 0;
}

// The job numbers of a joblog in the order the jobs finished: start time plus run time.
std::vector<int> finish_order(const std::string& joblog) {
    std::vector<std::pair<double, int>> jobs;
    std::istringstream in(read_file(joblog));
    std::string line;
    std::getline(in, line);  // the heading: Seq Host Starttime JobRuntime ...
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int seq = 0;
        std::string host;
        double start = 0, runtime = 0;
        fields >> seq >> host >> start >> runtime;
        jobs.push_back({start + runtime, seq});
    }
    std::sort(jobs.begin(), jobs.end());
    std::vector<int> seqs;
    for (const auto& j : jobs) seqs.push_back(j.second);
    return seqs;
}

bool ascending(const std::vector<int>& v) {
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[i - 1]) return false;
    return true;
}

// Each job sleeps longer the earlier it starts within its group of four, so later jobs
// finish first.
const std::string stagger = "sleep 0.$(( (4000 - {#}) % 4 ))5; ";

TEST(parallel, pattern_blocks_into_each) {
    if (!have_parallel()) GTEST_SKIP() << "GNU parallel is missing (Debian: apt-get install parallel)";
    const scratch_dir scratch;
    const std::string dir = scratch.path();
    std::mt19937 gen(31);
    std::string patterns;
    for (int k = 0; k < 2000; ++k) {
        int len = 1 + static_cast<int>(gen() % 30);
        for (int i = 0; i < len; ++i) patterns += "()?"[gen() % 3];
        patterns += gen() % 5 == 0 ? " \t" : "\n";  // some lines hold two patterns
    }
    patterns += "\n";
    const std::string input = dir + "parallel_patterns";
    write_file(input, patterns);
    for (const char* path : {BRACKETS_BRUTE, BRACKETS_DP, BRACKETS_GREEDY}) {
        SCOPED_TRACE(path);
        int status = 0;
        std::string whole = shell("'" + std::string(path) + "' --each < '" + input + "'", status);
        ASSERT_EQ(status, 0);
        const std::string joblog = dir + "parallel_patterns.log";
        std::string blocks = shell("parallel --will-cite --pipe --block 4k -k -j 4 --joblog '" + joblog + "' '" +
                                       stagger + "\"" + path + "\" --each' < '" + input + "'",
                                   status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(blocks, whole);
        std::vector<int> order = finish_order(joblog);
        EXPECT_GE(order.size(), 8u) << "the input went into too few blocks";
        EXPECT_FALSE(ascending(order)) << "the jobs finished in order";
    }
}

// A problem of 2,000 lines and 1,000 queries, coefficients within the exact range.
std::string crossing_problem() {
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> coef(-1000, 1000);
    std::string s = "2000 1000\n";
    for (int i = 0; i < 3000; ++i) {
        int a = coef(gen), b = coef(gen);
        if (a == 0 && b == 0) a = 1;
        s += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(coef(gen)) + "\n";
    }
    return s;
}

const char* const ranges = "1-100 101-200 201-300 301-400 401-500 501-600 601-700 701-800 801-900 901-";

TEST(parallel, query_ranges_in_order) {
    if (!have_parallel()) GTEST_SKIP() << "GNU parallel is missing (Debian: apt-get install parallel)";
    const scratch_dir scratch;
    const std::string dir = scratch.path(), input = dir + "parallel_problem", joblog = dir + "parallel_ranges.log";
    write_file(input, crossing_problem());
    const std::string program = std::string("'") + NEAREST_CROSSING + "'";
    int status = 0;
    std::string whole = shell(program + " < '" + input + "'", status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 1000);
    std::string joined = shell("parallel --will-cite -k -j 4 --joblog '" + joblog + "' '" + stagger + "\"" +
                                   NEAREST_CROSSING + "\" --threads 1 --queries {} < \"" + input + "\"' ::: " + ranges,
                               status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(joined, whole);
    std::vector<int> order = finish_order(joblog);
    EXPECT_EQ(order.size(), 10u);
    EXPECT_FALSE(ascending(order)) << "the jobs finished in order";
}

// Range 401-500 is fed its input up to query 450 and killed once it has answered that
// far; the resume of docs/scaling.md keeps its whole lines and answers the rest.
TEST(parallel, killed_range_resumed) {
    if (!have_parallel()) GTEST_SKIP() << "GNU parallel is missing (Debian: apt-get install parallel)";
    const scratch_dir scratch;
    const std::string dir = scratch.path(), input = dir + "parallel_problem_kill";
    const std::string problem = crossing_problem();
    write_file(input, problem);
    const std::string program = std::string("'") + NEAREST_CROSSING + "'";
    int status = 0;
    std::string whole = shell(program + " < '" + input + "'", status);
    ASSERT_EQ(status, 0);
    // The ten ranges, one file each, as a job array would leave them; then the fifth
    // again, killed halfway.
    shell("cd '" + dir + "' && parallel --will-cite -j 4 '\"" + NEAREST_CROSSING + "\" --queries {} < \"" + input +
              "\" > part.{#}' ::: " + ranges,
          status);
    ASSERT_EQ(status, 0);

    const std::string part = dir + "part.5";
    unlink(part.c_str());
    size_t cut = 0;
    for (int k = 0; k < 2000 + 450 + 1; ++k) cut = problem.find('\n', cut) + 1;
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int out = open(part.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
        dup2(feed[0], 0);
        dup2(out, 1);
        close(feed[0]);
        close(feed[1]);
        close(out);
        execl(NEAREST_CROSSING, NEAREST_CROSSING, "--queries", "401-500", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(feed[0]);
    signal(SIGPIPE, SIG_IGN);
    for (size_t at = 0; at < cut;) {
        ssize_t w = write(feed[1], problem.data() + at, cut - at);
        ASSERT_GT(w, 0);
        at += static_cast<size_t>(w);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string seen;
    while ((seen = read_file(part), std::count(seen.begin(), seen.end(), '\n') < 50) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    close(feed[1]);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the range ended before it was killed";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 50);

    // The resume, as docs/scaling.md gives it.
    shell("cd '" + dir + "' && first=401 last=500 && done=$(wc -l < part.5) && head -n \"$done\" part.5 > part.5.tmp && "
          "mv part.5.tmp part.5 && " + program + " --queries $((first + done))-$last < '" + input + "' >> part.5",
          status);
    ASSERT_EQ(status, 0);
    std::string joined = shell("cd '" + dir + "' && cat part.1 part.2 part.3 part.4 part.5 part.6 part.7 part.8 part.9 part.10",
                               status);
    EXPECT_EQ(joined, whole);
}

// Jobs that share a machine are held to its cores with taskset or a cpuset: the default
// thread count follows the cores the program may run on, not all that the machine has.
// The program stalls after its line set with three queries to answer; meanwhile its
// threads are counted: the main thread alone on one core, and workers beside it on two.
TEST(parallel, default_threads_follow_the_affinity_mask) {
    int status = 0;
    shell("command -v taskset >/dev/null 2>&1 && test -d /proc/self/task", status);
    if (status != 0 || std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs taskset, /proc and two cores";
    auto threads_on = [&](const std::string& cores) {
        std::string out = shell("(printf '2 3\\n1 0 0\\n0 1 0\\n1 1 -2\\n'; sleep 1; printf '1 1 -2\\n1 1 -2\\n') | "
                                "taskset -c " + cores + " '" + std::string(NEAREST_CROSSING) + "' > /dev/null & "
                                "sleep 0.5; ls /proc/$!/task | wc -l; wait",
                                status);
        return std::atoi(out.c_str());
    };
    EXPECT_EQ(threads_on("0"), 1);
    EXPECT_GT(threads_on("0,1"), 1);
}

}  // namespace
