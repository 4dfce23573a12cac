// The library's string conveniences: matched_pairs against a plain count from its
// definition (and, on the exhaustive completer's results, against the largest count any
// completion reaches), and the std::string / std::string_view forms of the three
// completers against their pointer forms, on their refusals, and with a copy that cannot
// be had.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cab/brackets_brute.hpp>
#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include <cab/matched_pairs.hpp>
#include "brackets_brute_naive.hpp"

namespace {

// The count as defined: an open counter, ')' closes a pair only while it is positive.
long long plain_pairs(const std::string& s) {
    long long open = 0, pairs = 0;
    for (char c : s) {
        if (c == '(') {
            ++open;
        } else if (c == ')' && open > 0) {
            --open;
            ++pairs;
        }
    }
    return pairs;
}

std::string random_string(std::mt19937& rng, std::size_t n, const std::string& alphabet) {
    std::string s(n, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
}

TEST(matched_pairs, known_strings) {
    const struct {
        const char* s;
        std::size_t pairs;
    } cases[] = {
        {"", 0},       {"(", 0},         {")", 0},          {"()", 1},      {")(", 0},
        {"(()", 1},    {"())", 1},       {"(())", 2},       {"()()", 2},    {"))((", 0},
        {"(a)", 1},    {"(?)", 1},       {"??", 0},         {"((?)", 1},    {")()(", 1},
        {"(((())", 2}, {"((()))()", 4},  {"a(b(c)d)e", 2},  {")))()(((", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cab::matched_pairs(c.s), c.pairs) << c.s;
        EXPECT_EQ(cab::matched_pairs(c.s, std::char_traits<char>::length(c.s)), c.pairs) << c.s;
    }
    // A zero byte is a byte like any other: the count runs to the given length.
    const std::string zero("(\0)", 3);
    EXPECT_EQ(cab::matched_pairs(zero), 1u);
}

TEST(matched_pairs, against_the_plain_count_on_seeded_strings) {
    std::mt19937 rng(20270104);
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    const std::string alphabets[] = {"()", "(((()", "()))", "()?a", every_byte};
    for (int round = 0; round < 20000; ++round) {
        const std::string& alphabet = alphabets[round % 5];
        std::string s = random_string(rng, rng() % 200, alphabet);
        ASSERT_EQ(static_cast<long long>(cab::matched_pairs(s)), plain_pairs(s)) << s;
    }
    // Long strings: deep nesting, long runs, and counts beyond 16 bits.
    std::string deep(3000000, '(');
    deep += std::string(2000000, ')');
    EXPECT_EQ(cab::matched_pairs(deep), 2000000u);
    std::string mixed = random_string(rng, 5000000, "()");
    EXPECT_EQ(static_cast<long long>(cab::matched_pairs(mixed)), plain_pairs(mixed));
}

TEST(matched_pairs, of_the_exhaustive_completion_is_the_most_any_completion_has) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string s = random_string(rng, rng() % 40, "()??a");
        const int best = best_pairs_table(s);
        ASSERT_TRUE(cab::complete_brute(s).ok());
        ASSERT_EQ(cab::matched_pairs(s), static_cast<std::size_t>(best)) << s;
    }
}

// Each completer by its three forms: pointer and length, string in place, view into a string.
struct completer {
    const char* name;
    cab::status (*raw)(char*, std::size_t);
    cab::status (*in_place)(std::string&);
    cab::status (*view)(std::string_view, std::string&);
    std::size_t limit;  // 0: none
};

const completer completers[] = {
    {"brute", cab::complete_brute, cab::complete_brute, cab::complete_brute, 0},
    {"dp", cab::complete_dp, cab::complete_dp, cab::complete_dp, cab::dp_max_pattern},
    {"greedy", cab::complete_greedy, cab::complete_greedy, cab::complete_greedy, cab::greedy_max_pattern},
};

TEST(string_forms, agree_with_the_pointer_forms) {
    std::mt19937 rng(11);
    for (const completer& c : completers) {
        for (int round = 0; round < 2000; ++round) {
            const std::string pattern = random_string(rng, rng() % 64, "(()?)?x");
            std::string want = pattern;
            ASSERT_TRUE(c.raw(&want[0], want.size()).ok());
            std::string in_place = pattern;
            ASSERT_TRUE(c.in_place(in_place).ok());
            EXPECT_EQ(in_place, want) << c.name << " " << pattern;
            std::string out = "old";
            ASSERT_TRUE(c.view(pattern, out).ok());
            EXPECT_EQ(out, want) << c.name << " " << pattern;
        }
        // The view may be of the string that receives the completion.
        std::string s = "((?)?";
        std::string want = s;
        ASSERT_TRUE(c.raw(&want[0], want.size()).ok());
        ASSERT_TRUE(c.view(s, s).ok());
        EXPECT_EQ(s, want) << c.name;
        // Empty patterns, and a literal.
        std::string empty;
        EXPECT_TRUE(c.in_place(empty).ok());
        EXPECT_TRUE(empty.empty());
        std::string out = "old";
        EXPECT_TRUE(c.view("", out).ok());
        EXPECT_EQ(out, "") << c.name;
    }
    std::string out;
    ASSERT_TRUE(cab::complete_dp("((?)", out).ok());
    EXPECT_EQ(out, "(())");
    ASSERT_TRUE(cab::complete_greedy(std::string_view("((?)"), out).ok());
    EXPECT_EQ(out, "((()");
    ASSERT_TRUE(cab::complete_brute("????", out).ok());
    EXPECT_EQ(out, "()()");
}

TEST(string_forms, refuse_a_long_pattern_as_the_pointer_forms_do_and_keep_the_output) {
    for (const completer& c : completers) {
        if (c.limit == 0) continue;
        const std::string pattern(c.limit + 1, '?');
        std::string out = "kept";
        cab::status s = c.view(pattern, out);
        EXPECT_EQ(s.code, cab::errc::too_long) << c.name;
        EXPECT_EQ(s.limit, c.limit) << c.name;
        EXPECT_EQ(out, "kept") << c.name;
        std::string in_place = pattern;
        s = c.in_place(in_place);
        EXPECT_EQ(s.code, cab::errc::too_long) << c.name;
        EXPECT_EQ(in_place, pattern) << c.name;
        // At the limit itself both forms complete.
        const std::string longest(c.limit, '?');
        std::string want = longest;
        ASSERT_TRUE(c.raw(&want[0], want.size()).ok()) << c.name;
        EXPECT_TRUE(c.view(longest, out).ok()) << c.name;
        EXPECT_EQ(out, want) << c.name;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CAB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CAB_SANITIZED 1
#endif
#endif

// The copy of a view that memory cannot hold is out_of_memory, not an exception: in a
// child whose address space has little room left, a 256 MiB pattern.
TEST(string_forms, a_copy_that_cannot_be_had_is_out_of_memory) {
#ifdef CAB_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocators do not return null under an address-space limit";
#else
    const std::string pattern(std::size_t(256) << 20, '(');
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long pages = 0, size = 0;
        FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f || std::fscanf(f, "%ld %ld", &size, &pages) != 2) _exit(2);
        std::fclose(f);
        const rlim_t room = static_cast<rlim_t>(size) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        rlimit lim{room, room};
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
        std::string out = "kept";
        cab::status s = cab::complete_brute(pattern, out);
        _exit(s.code == cab::errc::out_of_memory && out == "kept" ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "the child ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
#endif
}

}  // namespace
