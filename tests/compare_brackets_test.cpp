// tools/compare-brackets run on the programs of this build: what it prints for given
// patterns (completions, counts, the marks where a program falls short, the summary),
// its seeded random patterns, and the arguments it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

struct script_result {
    std::string out;  // standard output and standard error, interleaved
    int status = -1;
};

// Runs the script, found in tools/ beside the folder of this source file, with the
// arguments as given (quoted for the shell by the caller).
script_result compare_brackets(const std::string& args) {
    setenv("BRACKETS_BIN", folder_of(BRACKETS_BRUTE).c_str(), 1);
    std::string script = folder_of(folder_of(__FILE__)) + "/tools/compare-brackets";
    std::string command = "sh '" + script + "' " + args + " 2>&1";
    script_result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, got);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

size_t count_of(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// brackets_greedy falls short on the first, brackets_dp on the second; on the third all
// three reach one pair with completions of their own.
TEST(compare_brackets, marks_where_a_program_falls_short) {
    script_result r = compare_brackets("'((?)' '()?)' '(?\?'");
    EXPECT_EQ(r.out,
              "pattern ((?)\n"
              "  brute   (())  2 pairs\n"
              "  dp      (())  2 pairs\n"
              "  greedy  ((()  1 pair  short by 1\n"
              "pattern ()?)\n"
              "  brute   ()()  2 pairs\n"
              "  dp      ()))  1 pair  short by 1\n"
              "  greedy  ()()  2 pairs\n"
              "pattern (??\n"
              "  brute   ()(  1 pair\n"
              "  dp      (()  1 pair\n"
              "  greedy  ()(  1 pair\n"
              "3 patterns: brackets_dp short on 1, brackets_greedy short on 1\n");
    EXPECT_EQ(r.status, 0);
}

TEST(compare_brackets, seeded_random_patterns) {
    script_result a = compare_brackets("-r 10 7 12");
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(count_of(a.out, "pattern "), 10u);
    EXPECT_EQ(count_of(a.out, "\n  brute "), 10u);
    EXPECT_NE(a.out.find("\n10 patterns: brackets_dp short on "), std::string::npos) << a.out;
    EXPECT_EQ(compare_brackets("-r 10 7 12").out, a.out) << "a seed gives the same patterns";
    EXPECT_NE(compare_brackets("-r 10 8 12").out, a.out);
}

TEST(compare_brackets, refused_arguments) {
    const std::string usage = "usage: compare-brackets PATTERN... | compare-brackets -r COUNT SEED [LEN]\n";
    for (const char* args : {"", "-r", "-r 3", "-r x 1", "-r '' 1", "-r 3 1 -2"}) {
        script_result r = compare_brackets(args);
        EXPECT_EQ(r.out, usage) << args;
        EXPECT_EQ(r.status, 1) << args;
    }
}

}  // namespace
