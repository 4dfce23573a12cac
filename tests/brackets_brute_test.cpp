// End-to-end behaviour of brackets_brute and its limits, and differential tests of the
// library's completion: against the plain enumeration of every mask, on every short
// pattern and on seeded random ones, also through patterns padded past 30 wildcards in
// ways whose effect on the winner is known, and, where the enumeration is too slow,
// against the smallest best mask found by deciding the wildcards from the right with a
// table. A few seeded inputs also go through the program, to show that it hands the
// token to the library and writes back what the library decided.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <cab/brackets_brute.hpp>
#include "brackets_brute_naive.hpp"
#include "e2e.hpp"
#include "process.hpp"

namespace {

using namespace std::string_literals;

std::string repeat(const std::string& s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}

const std::vector<e2e_case> e2e_cases = {
    {"empty-input", "", "", "", 0},
    {"whitespace-only", " \t\n\v\f\r \n", "", "", 0},
    {"only-the-best-mask-wins", "??", "()", "", 0},
    {"single-mask-with-two-pairs", "(?)?", "(())", "", 0},
    {"tie-goes-to-mask-0", "?", "(", "", 0},
    {"tie-goes-to-smallest-mask", "(??", "()(", "", 0},
    {"tie-goes-to-mask-0-of-three", "?\?)", "(()", "", 0},
    {"mask-10-beats-mask-12", "????", "()()", "", 0},
    {"first-mask-with-two-pairs", "?(?)?", "(())(", "", 0},
    {"other-bytes-take-no-part", "ab?c", "ab(c", "", 0},
    {"other-byte-between-brackets", "(a?", "(a)", "", 0},
    {"no-wildcards-unchanged", "))((", "))((", "", 0},
    {"first-token-only", "(?\n)?", "()", "", 0},
    {"leading-whitespace-skipped", "  \t\n(?", "()", "", 0},
    {"tab-ends-token", "(?\t??", "()", "", 0},
    {"vertical-tab-ends-token", "(?\v??", "()", "", 0},
    {"form-feed-ends-token", "(?\f??", "()", "", 0},
    {"carriage-return-ends-token", "(?\r??", "()", "", 0},
    {"space-ends-token", "(? ??", "()", "", 0},
    {"zero-byte-is-part-of-token", "(\0?"s, "(\0)"s, "", 0},
    {"high-bytes-pass-through", "\xff?\x80?", "\xff(\x80)", "", 0},
    {"nbsp-and-nel-are-not-whitespace", "(\xa0?\x85", "(\xa0)\x85", "", 0},
    {"thirty-wildcards-accepted", repeat("?", 30), repeat("()", 15), "", 0},
    {"twenty-nine-wildcards-last-opens", repeat("?", 29), repeat("()", 14) + "(", "", 0},
    {"thirty-wildcards-among-brackets", "((" + repeat("?", 30) + "))", "(())" + repeat("()", 13) + "(())", "", 0},
    {"thirty-one-wildcards-last-opens", repeat("?", 31), repeat("()", 15) + "(", "", 0},
    {"thirty-two-wildcards", repeat("?", 32), repeat("()", 16), "", 0},
    {"forty-five-wildcards-each-closing", "(" + repeat("?(", 45), repeat("()", 45) + "(", "", 0},
    {"forty-wildcards-among-other-bytes", "x" + repeat("?\xff", 40), "x" + repeat("(\xff)\xff", 20), "", 0},
    {"wildcards-after-the-token-not-counted", "?? " + repeat("?", 40), "()", "", 0},
};

class e2e : public testing::TestWithParam<e2e_case> {};

TEST_P(e2e, exact_output) { expect_e2e(BRACKETS_BRUTE, GetParam()); }

INSTANTIATE_TEST_SUITE_P(brackets_brute, e2e, testing::ValuesIn(e2e_cases), e2e_name);

// The library's completion of pattern; a failed status is a test failure.
std::string complete(const std::string& pattern) {
    std::string s = pattern;
    cab::status st = cab::complete_brute(s.data(), s.size());
    EXPECT_TRUE(st.ok()) << "status " << static_cast<int>(st.code) << " on " << show(pattern);
    return s;
}

// The mask that chose a completion: wildcard j's byte in out gives bit j.
uint64_t mask_of(const std::string& pattern, const std::string& out) {
    uint64_t mask = 0;
    int j = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '?') mask |= uint64_t(out[i] == ')') << j++;
    return mask;
}

// Why out is not a completion of pattern, or "" when it is one.
std::string not_a_completion(const std::string& pattern, const std::string& out) {
    if (out.size() != pattern.size()) return "length differs";
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '?' ? out[i] != '(' && out[i] != ')' : out[i] != pattern[i])
            return "byte " + std::to_string(i) + " is wrong";
    }
    return "";
}

// Why out is not the completion of the smallest mask with the largest count (found by a
// table, not by enumerating), or "" when it is. Needs at most 30 wildcards.
std::string not_the_smallest_best(const std::string& pattern, const std::string& out) {
    std::string why = not_a_completion(pattern, out);
    if (!why.empty()) return why;
    int best = best_pairs_table(pattern);
    uint64_t mask = mask_of(pattern, out);
    if (count_pairs_naive(pattern, mask) != best) return "not the largest count";
    for (uint64_t m = 0; m < mask; ++m)
        if (count_pairs_naive(pattern, m) == best) return "a smaller mask has it";
    return "";
}

// Patterns of 0 to max_len bytes with at most max_wilds wildcards, the bracket mix
// varying from pattern to pattern, sometimes other bytes (zero and high bytes among them).
std::string random_pattern(std::mt19937& gen, int max_len, int max_wilds, int wild_weight) {
    int n = std::uniform_int_distribution<int>(0, max_len)(gen);
    int open = std::uniform_int_distribution<int>(1, 6)(gen);
    int close = std::uniform_int_distribution<int>(1, 6)(gen);
    int wild = std::uniform_int_distribution<int>(0, wild_weight)(gen);
    int other = std::uniform_int_distribution<int>(0, 3)(gen) == 0 ? 1 : 0;
    std::discrete_distribution<int> pick({double(open), double(close), double(wild), double(other)});
    const char others[] = {'a', 'Z', '*', '\0', '\x80', '\xa0', '\xff'};
    std::string s;
    int wilds = 0;
    for (int i = 0; i < n; ++i) {
        int b = pick(gen);
        if (b == 2 && wilds == max_wilds) b = i % 2;
        if (b == 0) s += '(';
        if (b == 1) s += ')';
        if (b == 2) s += '?', ++wilds;
        if (b == 3) s += others[std::uniform_int_distribution<int>(0, 6)(gen)];
    }
    return s;
}

// pattern with k wildcards inserted at random places.
std::string sprinkle(std::mt19937& gen, std::string pattern, int k) {
    for (int i = 0; i < k; ++i) {
        size_t at = std::uniform_int_distribution<size_t>(0, pattern.size())(gen);
        pattern.insert(at, 1, '?');
    }
    return pattern;
}

// Long runs of fixed bytes, other bytes among them, between 0 to max_wilds wildcards.
std::string sparse_pattern(std::mt19937& gen, int max_len, int max_wilds) {
    std::string pattern = random_pattern(gen, max_len, 0, 0);
    return sprinkle(gen, pattern, std::uniform_int_distribution<int>(0, max_wilds)(gen));
}

using make_pattern = std::function<std::string(std::mt19937&)>;

std::string nth_pattern(const char* alphabet, int base, int len, long index) {
    std::string s(static_cast<size_t>(len), ' ');
    for (int k = 0; k < len; ++k, index /= base) s[k] = alphabet[index % base];
    return s;
}

// Every pattern over alphabet up to max_len bytes: the completion is the enumeration's.
void all_patterns(const char* alphabet, int max_len) {
    int base = static_cast<int>(std::string(alphabet).size());
    long count = 1;
    for (int len = 0; len <= max_len; ++len, count *= base) {
        for (long x = 0; x < count; ++x) {
            std::string s = nth_pattern(alphabet, base, len, x);
            std::string got = complete(s), want = brackets_brute_naive(s);
            ASSERT_TRUE(got == want) << "pattern " << show(s) << "\nwant:    " << show(want)
                                     << "\ngot:     " << show(got);
        }
    }
}

TEST(brackets_brute_exhaustive, all_patterns_with_other_bytes_up_to_length_8) { all_patterns("()?a", 8); }
TEST(brackets_brute_exhaustive, all_bracket_patterns_up_to_length_11) { all_patterns("()?", 11); }
TEST(brackets_brute_exhaustive, all_patterns_with_x_up_to_length_10) { all_patterns("()?x", 10); }

// Each completion reaches the largest count, no smaller mask reaches it, and the
// completion is the plain enumeration's.
TEST(brackets_brute_differential, random_patterns) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(6000)); ++seed) {
        std::mt19937 gen(seed);
        std::string pattern = random_pattern(gen, 40, 12, 8);
        std::string got = complete(pattern);
        std::string why = not_the_smallest_best(pattern, got);
        if (why.empty() && got != brackets_brute_naive(pattern)) why = "differs from the enumeration";
        ASSERT_TRUE(why.empty()) << why << "\nseed " << seed << "\npattern: " << show(pattern)
                                 << "\nwant:    " << show(brackets_brute_naive(pattern))
                                 << "\ngot:     " << show(got);
    }
}

void against_enumeration(unsigned seed0, int count, const make_pattern& make) {
    for (unsigned seed = seed0; seed < seed0 + static_cast<unsigned>(count); ++seed) {
        std::mt19937 gen(seed);
        std::string pattern = make(gen);
        std::string got = complete(pattern), want = brackets_brute_naive(pattern);
        ASSERT_TRUE(got == want) << "seed " << seed << "\npattern: " << show(pattern)
                                 << "\nwant:    " << show(want) << "\ngot:     " << show(got);
    }
}

// Mostly wildcards: many masks share the largest count, so the tie rule decides.
TEST(brackets_brute_differential, many_wildcards_many_ties) {
    against_enumeration(5000, stress_count(400), [](std::mt19937& gen) { return random_pattern(gen, 24, 18, 40); });
}

TEST(brackets_brute_differential, long_fixed_runs) {
    against_enumeration(6000, stress_count(600), [](std::mt19937& gen) { return sparse_pattern(gen, 3000, 8); });
}

// The reference for many wildcards is checked against the enumeration itself.
TEST(brackets_brute_differential, table_reference_matches_enumeration) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 gen(seed);
        std::string pattern = random_pattern(gen, 30, 12, 10);
        ASSERT_EQ(smallest_best_by_table(pattern), brackets_brute_naive(pattern))
            << "seed " << seed << "\npattern: " << show(pattern);
    }
}

// 20 to 64 wildcards, beyond what the enumeration in the test can afford: the masks
// are enumerated up to 30 and the wildcards decided one by one beyond.
TEST(brackets_brute_differential, up_to_sixty_four_wildcards) {
    for (unsigned seed = 7000; seed < 7000 + static_cast<unsigned>(stress_count(1500)); ++seed) {
        std::mt19937 gen(seed);
        int k = std::uniform_int_distribution<int>(20, 64)(gen);
        std::string pattern = sprinkle(gen, random_pattern(gen, 60, 0, 0), k);
        std::string got = complete(pattern), want = smallest_best_by_table(pattern);
        ASSERT_TRUE(got == want) << "seed " << seed << "\npattern: " << show(pattern)
                                 << "\nwant:    " << show(want) << "\ngot:     " << show(got);
    }
}

// Hundreds of wildcards in patterns of every bracket mix, decided one by one.
TEST(brackets_brute_differential, hundreds_of_wildcards) {
    for (unsigned seed = 7500; seed < 7500 + static_cast<unsigned>(stress_count(150)); ++seed) {
        std::mt19937 gen(seed);
        std::string pattern = random_pattern(gen, 200, 200, 12);
        std::string got = complete(pattern), want = smallest_best_by_table(pattern);
        ASSERT_TRUE(got == want) << "seed " << seed << "\npattern: " << show(pattern)
                                 << "\nwant:    " << show(want) << "\ngot:     " << show(got);
    }
}

// 20 and 21 wildcards against the enumeration itself, the wildcards at random places,
// bunched in one run, or after a run of '(' so that the best masks come late.
TEST(brackets_brute_differential, twenty_wildcards_and_more) {
    against_enumeration(10000, stress_count(10), [](std::mt19937& gen) {
        int k = std::uniform_int_distribution<int>(20, 21)(gen);
        std::string fixed = random_pattern(gen, 24, 0, 0);
        switch (gen() % 3) {
            case 0: return sprinkle(gen, fixed, k);
            case 1: {
                size_t at = std::uniform_int_distribution<size_t>(0, fixed.size())(gen);
                return fixed.insert(at, repeat("?", k));
            }
            default: return repeat("(", std::uniform_int_distribution<int>(0, k)(gen)) + sprinkle(gen, fixed, k);
        }
    });
}

// One wildcard, in patterns of every bracket mix and length, other bytes among them.
TEST(brackets_brute_differential, one_wildcard) {
    against_enumeration(11000, stress_count(3000), [](std::mt19937& gen) {
        return sprinkle(gen, random_pattern(gen, 60, 0, 0), 1);
    });
}

// No wildcard: the pattern comes back as it was.
TEST(brackets_brute_differential, no_wildcard_unchanged) {
    for (unsigned seed = 12000; seed < 12000 + static_cast<unsigned>(stress_count(2000)); ++seed) {
        std::mt19937 gen(seed);
        std::string pattern = random_pattern(gen, 80, 0, 0);
        ASSERT_TRUE(complete(pattern) == pattern) << "seed " << seed << "\npattern: " << show(pattern);
    }
}

// 24 to 30 wildcards, too many for the enumeration in a test, against the table
// reference: at random places, bunched, spread in a longer pattern, after a run of '('
// that makes every best mask a late one.
TEST(brackets_brute_differential, up_to_thirty_wildcards_by_shape) {
    const std::vector<make_pattern> shapes = {
        [](std::mt19937& gen) { return sprinkle(gen, random_pattern(gen, 30, 0, 0), 30); },
        [](std::mt19937& gen) {
            int k = std::uniform_int_distribution<int>(24, 30)(gen);
            std::string fixed = random_pattern(gen, 40, 0, 0);
            size_t at = std::uniform_int_distribution<size_t>(0, fixed.size())(gen);
            return fixed.insert(at, repeat("?", k));
        },
        [](std::mt19937& gen) {
            return sprinkle(gen, random_pattern(gen, 300, 0, 0), std::uniform_int_distribution<int>(24, 30)(gen));
        },
        [](std::mt19937& gen) {
            int k = std::uniform_int_distribution<int>(24, 30)(gen);
            return repeat("(", std::uniform_int_distribution<int>(k / 2, k + 4)(gen)) +
                   sprinkle(gen, random_pattern(gen, 12, 0, 0), k);
        },
    };
    for (size_t shape = 0; shape < shapes.size(); ++shape) {
        for (unsigned seed = 13000; seed < 13000 + static_cast<unsigned>(stress_count(150)); ++seed) {
            std::mt19937 gen(seed);
            std::string pattern = shapes[shape](gen);
            std::string got = complete(pattern), want = smallest_best_by_table(pattern);
            ASSERT_TRUE(got == want) << "shape " << shape << " seed " << seed << "\npattern: " << show(pattern)
                                     << "\nwant:    " << show(want) << "\ngot:     " << show(got);
        }
    }
}

// Patterns with 26 and 30 wildcards whose best masks are known: the first mask, the
// last mask, and masks that alternate.
TEST(brackets_brute_known, twenty_six_and_thirty_wildcards) {
    for (int k : {26, 30}) {
        const std::vector<std::pair<std::string, std::string>> cases = {
            {repeat("?", k) + repeat(")", k), repeat("(", k) + repeat(")", k)},
            {repeat("(", k) + repeat("?", k), repeat("(", k) + repeat(")", k)},
            {repeat("(?", k), repeat("()", k)},
            {repeat("?)", k), repeat("()", k)},
            {repeat("x?", k), repeat("x(x)", k / 2)},
            {repeat("(", k + 3) + repeat("?", k), repeat("(", k + 3) + repeat(")", k)},
            {")" + repeat("?", k) + "(", ")" + repeat("()", k / 2) + "("},
        };
        for (const auto& c : cases)
            ASSERT_TRUE(complete(c.first) == c.second) << k << " wildcards\npattern: " << show(c.first)
                                                       << "\nwant:    " << show(c.second);
    }
}

// Paddings whose effect on the winner is known, to take a pattern past 30 wildcards:
//  - before it, w wildcards and w ')': those w wildcards with o opening add exactly o
//    pairs (the ')' close whatever they leave open, and the pattern then starts from an
//    empty counter), so every best completion opens all of them: their mask bits, the
//    lowest, are 0, and the rest of the mask is the pattern's own smallest best mask;
//  - after it, w '(' and w wildcards: each closing wildcard there finds an open '(',
//    whatever the pattern left, so every best completion closes all of them: their
//    mask bits, the highest, are all 1, and the pattern keeps its smallest best mask.
// So the padded completion is the padding's plus the plain enumeration's of the pattern.
struct padded {
    std::string input, want;
};

padded pad(std::mt19937& gen, const std::string& pattern) {
    int sides = std::uniform_int_distribution<int>(1, 3)(gen);
    int w = std::uniform_int_distribution<int>(31, 40)(gen);
    padded p{pattern, brackets_brute_naive(pattern)};
    if (sides & 1) {
        p.input = repeat("?", w) + repeat(")", w) + p.input;
        p.want = repeat("(", w) + repeat(")", w) + p.want;
    }
    if (sides & 2) {
        p.input += repeat("(", w) + repeat("?", w);
        p.want += repeat("(", w) + repeat(")", w);
    }
    return p;
}

void against_enumeration_padded(unsigned seed0, int count, const make_pattern& make) {
    for (unsigned seed = seed0; seed < seed0 + static_cast<unsigned>(count); ++seed) {
        std::mt19937 gen(seed);
        padded p = pad(gen, make(gen));
        std::string got = complete(p.input);
        ASSERT_TRUE(got == p.want) << "seed " << seed << "\ninput: " << show(p.input)
                                   << "\nwant:  " << show(p.want) << "\ngot:   " << show(got);
    }
}

TEST(brackets_brute_padded, random_patterns_up_to_sixteen_wildcards) {
    against_enumeration_padded(8000, stress_count(1500), [](std::mt19937& gen) { return random_pattern(gen, 40, 16, 10); });
}

// Mostly wildcards, where many completions tie for the largest count.
TEST(brackets_brute_padded, many_ties) {
    against_enumeration_padded(9000, stress_count(1000), [](std::mt19937& gen) { return random_pattern(gen, 24, 16, 40); });
}

TEST(brackets_brute_padded, long_fixed_runs) {
    against_enumeration_padded(9500, stress_count(100), [](std::mt19937& gen) { return sparse_pattern(gen, 300000, 4); });
}

// k wildcards alone: the largest count k / 2 needs every ')' after its '(' ; the
// smallest mask then closes every second wildcard and leaves a last odd one open.
TEST(brackets_brute_known, wildcards_only) {
    std::vector<int> sizes;
    for (int k = 0; k <= 300; ++k) sizes.push_back(k);
    for (int k : {1001, 1002, 999999, 1000000}) sizes.push_back(k);
    for (int k : sizes) {
        std::string want = repeat("()", k / 2) + (k % 2 ? "(" : "");
        ASSERT_TRUE(complete(repeat("?", k)) == want) << k << " wildcards";
    }
}

// The plain version refuses what it cannot enumerate instead of shifting past 64 bits.
TEST(brackets_brute_naive, refuses_more_than_thirty_wildcards) {
    EXPECT_THROW(brackets_brute_naive(repeat("?", 31)), std::invalid_argument);
    EXPECT_THROW(brackets_brute_naive(repeat("?", 64)), std::invalid_argument);
    EXPECT_THROW(brackets_brute_naive(repeat("?", 100)), std::invalid_argument);
}

// Through the program: the token found by the reader's rules (leading whitespace,
// a second token after it), the completion written back whole. The patterns reach past
// 30 wildcards now and then, so both ways of completing are wired.
TEST(brackets_brute_program, seeded_inputs) {
    const char* spaces[] = {"", "", " ", "\n", "\t \r\n", "\v\f"};
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(60)); ++seed) {
        std::mt19937 gen(seed);
        std::string pattern = seed % 4 == 0 ? pad(gen, random_pattern(gen, 40, 12, 8)).input
                                            : random_pattern(gen, 40, 12, 8);
        std::string input = spaces[gen() % 6] + pattern;
        if (gen() % 3 == 0 && !pattern.empty()) input += spaces[2 + gen() % 4] + "?)("s;
        run_result r = run_program(BRACKETS_BRUTE, input);
        std::string want = smallest_best_by_table(pattern);
        ASSERT_TRUE(r.status == 0 && r.err.empty() && r.out == want)
            << "seed " << seed << "\ninput: " << show(input) << "\nwant:  " << show(want)
            << "\ngot:   " << show(r.out) << "\n" << r.err;
    }
}

TEST(brackets_brute_program, million_wildcards) {
    run_result r = run_program(BRACKETS_BRUTE, repeat("?", 1000000));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == repeat("()", 500000));
}

TEST(brackets_brute_limits, no_width_limit) {
    std::mt19937 gen(11);
    std::string pattern(300000, ' ');
    const char bytes[] = {'(', ')', 'x'};
    for (char& c : pattern) c = bytes[gen() % 3];
    for (int i = 0; i < 4; ++i) pattern[gen() % pattern.size()] = '?';
    run_result r = run_program(BRACKETS_BRUTE, "\n" + pattern + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == brackets_brute_naive(pattern));
}

}  // namespace
