// tools/compare-brackets run on the programs of this build: what it prints for given
// patterns (completions, counts, the marks where a program falls short, the summary),
// its seeded random patterns, its help, and the arguments and patterns it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

struct script_result {
    std::string out;  // what the redirection keeps: by default standard output and error
    int status = -1;
};

const std::string all = "2>&1";
const std::string out_only = "2>/dev/null";
const std::string err_only = "2>&1 >/dev/null";

// Runs the script, found in tools/ beside the folder of this source file, with the
// arguments as given (quoted for the shell by the caller), the streams kept as the
// redirection says and the programs taken from bin.
script_result compare_brackets(const std::string& args, const std::string& redirect = all,
                               const std::string& bin = folder_of(BRACKETS_BRUTE)) {
    setenv("BRACKETS_BIN", bin.c_str(), 1);
    std::string script = folder_of(folder_of(__FILE__)) + "/tools/compare-brackets";
    std::string command = "sh '" + script + "' " + args + " " + redirect;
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

// Every refused argument is named with the reason, before any program runs.
TEST(compare_brackets, refused_arguments) {
    const std::string counts = "compare-brackets: -r takes COUNT SEED [LEN] (try --help)\n";
    const struct {
        const char* args;
        std::string message;
    } cases[] = {
        {"", "compare-brackets: give patterns, or -r COUNT SEED [LEN] (try --help)\n"},
        {"--", "compare-brackets: give patterns, or -r COUNT SEED [LEN] (try --help)\n"},
        {"-r", counts},
        {"-r 3", counts},
        {"-r 5", counts},
        {"-r 3 1 4 5", counts},
        {"-r x 1", "compare-brackets: -r takes COUNT, a whole number from 1, not 'x' (try --help)\n"},
        {"-r abc 1", "compare-brackets: -r takes COUNT, a whole number from 1, not 'abc' (try --help)\n"},
        {"-r '' 1", "compare-brackets: -r takes COUNT, a whole number from 1, not '' (try --help)\n"},
        {"-r 0 1", "compare-brackets: -r takes COUNT, a whole number from 1, not '0' (try --help)\n"},
        {"-r 3 -1", "compare-brackets: -r takes SEED, a whole number from 0, not '-1' (try --help)\n"},
        {"-r 3 1 -2", "compare-brackets: -r takes LEN, a whole number from 1 to 29999, not '-2' (try --help)\n"},
        {"-r 2 1 0", "compare-brackets: -r takes LEN, a whole number from 1 to 29999, not '0' (try --help)\n"},
        {"-r 2 1 000", "compare-brackets: -r takes LEN, a whole number from 1 to 29999, not '000' (try --help)\n"},
        {"-x", "compare-brackets: unknown option '-x' (try --help)\n"},
        {"-x '((?)'", "compare-brackets: unknown option '-x' (try --help)\n"},
        {"--svg", "compare-brackets: --svg takes FILE, the SVG file to write (try --help)\n"},
        {"--svg '' '((?)'", "compare-brackets: --svg takes FILE, the SVG file to write (try --help)\n"},
        {"--svg out.svg", "compare-brackets: give patterns, or -r COUNT SEED [LEN] (try --help)\n"},
        {"--svg a.svg --svg b.svg '((?)'", "compare-brackets: --svg given twice (try --help)\n"},
        {"--svg out.svg -x", "compare-brackets: unknown option '-x' (try --help)\n"},
        {"--svg out.svg -r 3", counts},
    };
    for (const auto& c : cases) {
        script_result r = compare_brackets(c.args);
        EXPECT_EQ(r.out, c.message) << c.args;
        EXPECT_EQ(r.status, 1) << c.args;
    }
    // After --, a pattern may start with a dash.
    script_result r = compare_brackets("-- '-(?' '()'");
    EXPECT_NE(r.out.find("pattern -(?\n  brute   -()  1 pair\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    // A long pattern a program refuses is shown cut short.
    r = compare_brackets("\"$(printf '%30000s' | tr ' ' '?')\"", err_only);
    EXPECT_NE(r.out.find("compare-brackets: dp failed on '" + std::string(40, '?') + "...'\n"), std::string::npos)
        << r.out.substr(0, 200);
    EXPECT_LT(r.out.size(), 200u);
    EXPECT_EQ(r.status, 1);
}

// The help goes to standard output with status 0, and needs no built program.
TEST(compare_brackets, help) {
    const std::string usage = "usage: compare-brackets [--svg FILE] PATTERN... | compare-brackets [--svg FILE] -r COUNT SEED [LEN]\n";
    for (const char* args : {"--help", "-h", "--help '((?)'"}) {
        for (const std::string& bin : {folder_of(BRACKETS_BRUTE), std::string("/nonexistent")}) {
            script_result out = compare_brackets(args, out_only, bin);
            EXPECT_EQ(out.out.compare(0, usage.size(), usage), 0) << args << ": " << out.out;
            EXPECT_NE(out.out.find("-r COUNT SEED [LEN]"), std::string::npos) << out.out;
            EXPECT_NE(out.out.find("-h, --help"), std::string::npos) << out.out;
            EXPECT_EQ(out.out.find("pattern (("), std::string::npos) << "no comparison runs";
            EXPECT_EQ(out.status, 0) << args << " " << bin;
            EXPECT_EQ(compare_brackets(args, err_only, bin).out, "") << args << " " << bin;
        }
    }
}

// The programs take only a pattern's first token, so a pattern holding any of the six
// whitespace bytes, anywhere in it, is refused before any pattern is compared.
TEST(compare_brackets, patterns_with_whitespace_refused) {
    struct ws_case {
        const char* printf_arg;  // the pattern as a printf format
        std::string pattern;
    };
    const ws_case cases[] = {
        {"(?\\040?)", "(? ?)"},  {"(?\\t?)", "(?\t?)"}, {"(?\\n?)", "(?\n?)"},
        {"(?\\v?)", "(?\v?)"},  {"(?\\f?)", "(?\f?)"}, {"(?\\r?)", "(?\r?)"},
        {"\\t??", "\t??"},      {"??\\040", "?? "},
    };
    for (const ws_case& c : cases) {
        std::string args = "'((?)' \"$(printf '" + std::string(c.printf_arg) + "')\" '()?)'";
        script_result r = compare_brackets(args);
        EXPECT_EQ(r.out, "compare-brackets: pattern '" + c.pattern +
                             "' holds whitespace; the programs would complete only its first token\n")
            << args;
        EXPECT_EQ(r.status, 1) << args;
    }
    // Bytes that are no whitespace are compared as they are.
    script_result r = compare_brackets("'a(?b' \"$(printf '(\\001?\\200)')\"");
    EXPECT_NE(r.out.find("pattern a(?b\n  brute   a()b  1 pair\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n2 patterns: "), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
}

// brackets_dp refuses patterns longer than 29,999 bytes, so -r does not ask for them.
TEST(compare_brackets, random_lengths_beyond_brackets_dp_refused) {
    for (const char* len : {"30000", "0030000", "100000", "99999999999999999999999"}) {
        script_result r = compare_brackets(std::string("-r 2 1 ") + len);
        EXPECT_EQ(r.out, std::string("compare-brackets: LEN ") + len +
                             " is beyond brackets_dp's limit of 29999 bytes\n");
        EXPECT_EQ(r.status, 1) << len;
    }
    for (const char* len : {"29999", "029999"}) {
        script_result r = compare_brackets(std::string("-r 1 1 ") + len, out_only);
        EXPECT_EQ(r.status, 0) << len;
        EXPECT_NE(r.out.find("\n1 pattern: brackets_dp short on "), std::string::npos) << len;
    }
}

}  // namespace
