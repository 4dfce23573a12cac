// The programs run in process (cli::buffer_io, as the Python module runs them): the
// same status and bytes on both streams as the built programs, a FILE operand read
// through a descriptor of the run's own (the process's standard input untouched), and
// runs on several threads at once that keep apart (the thread sanitizer build runs it).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/cli.hpp"
#include "process.hpp"
#include "scratch.hpp"

namespace {

struct outcome {
    int status;
    std::string out, err;
    // Compares both streams in full, whereas the printer below cuts out to 200 bytes, so two
    // outcomes can differ and still print alike.
    bool operator==(const outcome& o) const { return status == o.status && out == o.out && err == o.err; }
};

std::ostream& operator<<(std::ostream& os, const outcome& o) {
    return os << "status " << o.status << ", out " << testing::PrintToString(o.out.substr(0, 200)) << ", err "
              << testing::PrintToString(o.err);
}

using program_fn = int (*)(int, char**, cli::io&);

struct program {
    const char* name;
    const char* path;
    program_fn run;
};

// Jobs and tests pick programs by position (0 is nearest_crossing, 2 is brackets_dp), so a new
// entry belongs at the end.
const program programs[] = {
    {"nearest_crossing", NEAREST_CROSSING, cli::nearest_crossing_run},
    {"brackets_brute", BRACKETS_BRUTE, cli::brackets_brute_run},
    {"brackets_dp", BRACKETS_DP, cli::brackets_dp_run},
    {"brackets_greedy", BRACKETS_GREEDY, cli::brackets_greedy_run},
};

// args is taken by value because the program's name goes in front as argv[0] and argv then points
// into these very strings. The insert has to come before the pointers are collected, since it
// moves the strings. The closing null is not counted in the argument count.
outcome in_process(const program& p, const std::string& input, std::vector<std::string> args) {
    args.insert(args.begin(), p.name);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    cli::buffer_io io(input.data(), input.size());
    int status = p.run(static_cast<int>(args.size()), argv.data(), io);
    return {status, io.out, io.err};
}

outcome as_process(const program& p, const std::string& input, const std::vector<std::string>& args) {
    run_options opt;
    opt.args = args;
    run_result r = run_program(p.path, input, opt);
    return {r.status, r.out, r.err};
}

// Writes the counts, then n + q records of three numbers. The | 1 makes the middle number odd (0
// becomes 1, -4 becomes -3), so no line or query has both direction coefficients zero.
std::string problem(unsigned seed, int n, int q) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> v(-500, 500);
    std::string s = std::to_string(n) + " " + std::to_string(q) + "\n";
    for (int k = 0; k < n + q; ++k) s += std::to_string(v(rng)) + " " + std::to_string(v(rng) | 1) + " " + std::to_string(v(rng)) + "\n";
    return s;
}

// Lengths run from 0 to length inclusive, and an empty pattern leaves just its separator. The
// newline falls after patterns 0, 7, 14 and so on, which mixes both kinds of separator.
std::string patterns(unsigned seed, int count, int length) {
    std::mt19937 rng(seed);
    std::string s;
    for (int k = 0; k < count; ++k) {
        int n = static_cast<int>(rng() % static_cast<unsigned>(length + 1));
        for (int j = 0; j < n; ++j) s += "()?"[rng() % 3];
        s += k % 7 == 0 ? "\n" : " ";
    }
    return s;
}

struct job {
    int program;  // index into programs
    std::string input;
    std::vector<std::string> args;
};

std::vector<job> jobs() {
    // Refusals are wanted here as much as answers: the lines of the fourth job are all parallel to
    // its query, and 30000 brackets are one byte more than brackets_dp takes.
    return {
        {0, problem(1, 400, 300), {"--threads", "3"}},
        {0, problem(2, 300, 200) + "4 5 x\n", {"--explain"}},
        {0, problem(3, 200, 100), {"--queries", "20-70"}},
        {0, "2 1\n1 0 0\n1 0 1\n1 0 5\n", {}},
        {1, patterns(4, 300, 10), {"--each"}},
        {2, patterns(5, 500, 30), {"--each"}},
        {2, std::string(30000, '('), {}},
        {3, patterns(6, 500, 30), {"--each"}},
        {3, std::string(300001, '?'), {}},
        {3, "((?)", {"--bogus"}},
        {1, "", {"--version"}},
        {2, "", {"--help"}},
    };
}

TEST(in_process, the_same_as_the_programs) {
    if (programs_on_windows()) GTEST_SKIP() << "the in-process runs here are this system's, the programs Windows'";
    for (const job& j : jobs()) {
        const program& p = programs[j.program];
        EXPECT_EQ(in_process(p, j.input, j.args), as_process(p, j.input, j.args)) << p.name;
    }
}

TEST(in_process, file_operand_has_a_descriptor_of_its_own) {
    scratch_dir dir;
    const std::string path = dir.path() + "input";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the run opens it.
    std::ofstream(path, std::ios::binary) << "3 1\n1 0 0\n0 1 0\n1 1 0\n1 1 -2\n";
    struct stat before {}, after {};
    ASSERT_EQ(fstat(0, &before), 0);
    // The buffer's "0 0" asks no query and would print nothing, so the answer can only come from
    // the file: x + y = 2 lies 2 / sqrt(2) from the origin, where the lines cross.
    outcome o = in_process(programs[0], "0 0\n", {path});
    ASSERT_EQ(fstat(0, &after), 0);
    EXPECT_EQ(o, (outcome{0, "1.41421356237309514547\n", ""}));
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(in_process(programs[2], "", {dir.path() + "missing"}),
              (outcome{1, "", "brackets_dp: cannot open '" + dir.path() + "missing': No such file or directory\n"}));
}

TEST(in_process, runs_on_many_threads_at_once_keep_apart) {
    const std::vector<job> all = jobs();
    std::vector<outcome> alone;
    for (const job& j : all) alone.push_back(in_process(programs[j.program], j.input, j.args));
    const int threads = 6;
    // Sized before the threads start, so each appends to its own inner vector without a lock.
    std::vector<std::vector<outcome>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::size_t k = 0; k < all.size(); ++k) {
                // Each thread starts one job further on, so different programs overlap: with 12
                // jobs, thread 5 begins at job 5 and at k = 8 wraps round to job 1. The comparison
                // below applies the same shift.
                const job& j = all[(k + static_cast<std::size_t>(t)) % all.size()];
                got[t].push_back(in_process(programs[j.program], j.input, j.args));
            }
        });
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < threads; ++t)
        for (std::size_t k = 0; k < all.size(); ++k)
            EXPECT_EQ(got[t][k], alone[(k + static_cast<std::size_t>(t)) % all.size()]) << "thread " << t << " run " << k;
}

}  // namespace
