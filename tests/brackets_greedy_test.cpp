// End-to-end behaviour of brackets_greedy, its limits, and a differential test against
// the step-by-step transcription of its passes on seeded random patterns.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "brackets_brute_naive.hpp"
#include "brackets_greedy_naive.hpp"
#include "e2e.hpp"
#include "process.hpp"

namespace {

using namespace std::string_literals;

const std::string too_long = "brackets_greedy: the pattern is longer than 5999999 bytes\n";

const std::vector<e2e_case> e2e_cases = {
    {"empty-input", "", ""},
    {"whitespace-only", " \t\n\v\f\r \n", ""},
    {"single-wildcard-opens", "?", "("},
    {"two-leftovers-rightmost-closes", "??", "()"},
    {"odd-leftovers-middle-opens", "???", "(()"},
    {"rightmost-half-of-leftovers-closes", "????", "(())"},
    {"backward-pass-pairs-open-with-wildcard", "(?", "()"},
    {"open-takes-nearest-wildcard", "(??", "()("},
    {"each-open-from-right-takes-nearest", "((??", "(())"},
    {"forward-and-backward-pass", "?)(?", "()()"},
    {"close-takes-waiting-wildcard-before-nearer-open", "((?)", "((()"},
    {"close-takes-wildcard-though-open-waits", "?\?()", "((()"},
    {"close-takes-open-when-no-wildcard-waits", "(()?", "(())"},
    {"unpaired-brackets-written-unchanged", ")?(", ")(("},
    {"other-bytes-pass-through", "a?b", "a(b"},
    {"other-byte-between-brackets", "(a)", "(a)"},
    {"paired-wildcard-skipped-by-backward-pass", "(?)", "(()"},
    {"no-wildcards-unchanged", "))((", "))(("},
    {"leading-whitespace-first-token-only", "  (? ??", "()"},
    {"tab-ends-token", "(?\t??", "()"},
    {"line-feed-ends-token", "(?\n??", "()"},
    {"vertical-tab-ends-token", "(?\v??", "()"},
    {"form-feed-ends-token", "(?\f??", "()"},
    {"carriage-return-ends-token", "(?\r??", "()"},
    {"all-whitespace-kinds-skipped-before-token", "\t\v\f\r\n ??", "()"},
    {"zero-byte-ends-pattern", "(?\0??"s, "()"},
    {"zero-byte-first-gives-nothing", "\0??"s, ""},
    {"high-bytes-pass-through", "\x80?\xff?\xa0", "\x80(\xff)\xa0"},
    {"nbsp-and-nel-are-not-whitespace", "?\xa0?\x85", "(\xa0)\x85"},
};

class e2e : public testing::TestWithParam<e2e_case> {};

TEST_P(e2e, exact_output) { expect_e2e(BRACKETS_GREEDY, GetParam()); }

INSTANTIATE_TEST_SUITE_P(brackets_greedy, e2e, testing::ValuesIn(e2e_cases), e2e_name);

// Long patterns of a given mix of '(' , ')' , '?' and other bytes, weights in that order.
std::string mixed(std::mt19937& gen, size_t n, std::vector<int> weights) {
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    const char bytes[] = {'(', ')', '?', 'x'};
    std::string s(n, ' ');
    for (char& c : s) c = bytes[pick(gen)];
    return s;
}

void expect_completes(const std::string& input, const std::string& pattern, const char* what) {
    run_result r = run_program(BRACKETS_GREEDY, input);
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.out.size(), pattern.size()) << what;
    EXPECT_TRUE(r.out == brackets_greedy_naive(pattern)) << what << ": differs from the plain passes";
}

TEST(brackets_greedy_limits, longest_pattern_completed_whole) {
    std::mt19937 gen(7);
    std::string p = mixed(gen, 5999999, {3, 3, 3, 1});
    expect_completes(p, p, "at end of input");
    // The token fills the buffer to its last byte before the whitespace after it shows.
    expect_completes(p + "\n(((", p, "followed by whitespace and more");
    // Leading whitespace beyond the buffer's size does not count against it.
    expect_completes(std::string(7000000, ' ') + p + " ??", p, "after 7,000,000 spaces");
}

TEST(brackets_greedy_limits, longer_token_refused) {
    std::string p(6000000, '?');
    struct {
        const char* what;
        std::string in;
    } cases[] = {
        {"at end of input", p},
        {"followed by whitespace", p + "\n"},
        {"after leading whitespace", "\n\n  " + p},
        {"far longer", p + std::string(4000000, ')')},
        {"zero byte early in the token", "(?\0"s + p},
    };
    for (const auto& c : cases) {
        run_result r = run_program(BRACKETS_GREEDY, c.in);
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, too_long) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

// The patterns the passes find hardest: long waits on every stack.
TEST(brackets_greedy_limits, long_structured_patterns) {
    const size_t n = 2000000;
    std::string half(n / 2, '(');
    struct {
        const char* what;
        std::string p;
    } cases[] = {
        {"all wildcards", std::string(n, '?')},
        {"opens then wildcards", half + std::string(n / 2, '?')},
        {"wildcards then closes", std::string(n / 2, '?') + std::string(n / 2, ')')},
        {"opens, wildcards, closes", half + std::string(n / 2, '?') + std::string(n / 2, ')')},
        {"alternating", [] {
             std::string s;
             for (size_t i = 0; i < n / 4; ++i) s += "(?\?)";
             return s;
         }()},
    };
    for (const auto& c : cases) expect_completes(c.p, c.p, c.what);
}

// Patterns of 0 to 40 bytes with at most 12 wildcards, the bracket mix varying from
// pattern to pattern, sometimes other bytes (zero and high bytes among them), sometimes
// whitespace around the token and a second token after it.
std::string random_pattern(std::mt19937& gen) {
    int n = std::uniform_int_distribution<int>(0, 40)(gen);
    int open = std::uniform_int_distribution<int>(1, 6)(gen);
    int close = std::uniform_int_distribution<int>(1, 6)(gen);
    int wild = std::uniform_int_distribution<int>(0, 8)(gen);
    int other = std::uniform_int_distribution<int>(0, 3)(gen) == 0 ? 1 : 0;
    std::discrete_distribution<int> pick({double(open), double(close), double(wild), double(other)});
    const char others[] = {'a', 'Z', '*', '\0', '\x80', '\xa0', '\xff'};
    std::string s;
    int wilds = 0;
    for (int i = 0; i < n; ++i) {
        int b = pick(gen);
        if (b == 2 && wilds == 12) b = i % 2;
        if (b == 0) s += '(';
        if (b == 1) s += ')';
        if (b == 2) s += '?', ++wilds;
        if (b == 3) s += others[std::uniform_int_distribution<int>(0, 6)(gen)];
    }
    return s;
}

TEST(brackets_greedy_differential, random_patterns) {
    const char* spaces[] = {"", "", " ", "\n", "\t \r\n", "\v\f"};
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 gen(seed);
        std::string token = random_pattern(gen);
        std::string pattern = token.substr(0, token.find('\0'));
        std::string input = spaces[gen() % 6] + token;
        if (gen() % 3 == 0 && !token.empty()) input += spaces[2 + gen() % 4] + "?)("s;

        run_result r = run_program(BRACKETS_GREEDY, input);
        std::string why;
        if (r.status != 0 || !r.err.empty()) why = "failed: " + r.err;
        else if (r.out.size() != pattern.size()) why = "length differs";
        else {
            for (size_t i = 0; i < pattern.size() && why.empty(); ++i) {
                if (pattern[i] == '?' ? r.out[i] != '(' && r.out[i] != ')' : r.out[i] != pattern[i])
                    why = "byte " + std::to_string(i) + " is wrong";
            }
        }
        if (why.empty() && count_pairs_naive(r.out, 0) > best_pairs_table(pattern))
            why = "more pairs than any completion has";
        if (why.empty() && r.out != brackets_greedy_naive(pattern)) why = "differs from the plain passes";
        ASSERT_TRUE(why.empty()) << why << "\nseed " << seed << "\ninput:  " << show(input)
                                 << "\nwant:   " << show(brackets_greedy_naive(pattern))
                                 << "\ngot:    " << show(r.out);
    }
}

TEST(brackets_greedy_differential, long_random_patterns) {
    const std::vector<std::vector<int>> mixes = {
        {1, 1, 1, 0}, {4, 1, 2, 0}, {1, 4, 2, 0}, {1, 1, 8, 1}, {5, 5, 1, 1}, {2, 1, 1, 2}};
    for (unsigned seed = 100; seed < 112; ++seed) {
        std::mt19937 gen(seed);
        size_t n = std::uniform_int_distribution<size_t>(1000, 200000)(gen);
        std::string p = mixed(gen, n, mixes[seed % mixes.size()]);
        std::string what = "seed " + std::to_string(seed);
        expect_completes(p, p, what.c_str());
    }
}

}  // namespace
