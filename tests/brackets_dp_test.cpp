// End-to-end behaviour of brackets_dp; the properties of the full table that the library
// relies on, checked on the step-by-step version; and differential tests of the library
// against that version: its row operations and its completion on every short pattern
// and on many seeded random ones, row by row and completion by completion, and the token
// rules with the completion on every short input. A few seeded inputs go through the
// program too, to show that it hands the token to the library.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "brackets_dp_naive.hpp"
#include "e2e.hpp"
#include "process.hpp"

#include <cab/brackets_dp.hpp>
#include "brackets_dp/dp_rows.hpp"
#include <cab/bracket_token.hpp>

namespace {

using cab::dp_rows::cell;
using cab::dp_rows::fill_row;
using cab::dp_rows::word;

bool complete(char* s, int n) { return cab::complete_dp(s, static_cast<size_t>(n)).ok(); }

const std::string refused = "brackets_dp: the pattern is longer than 29999 bytes\n";

std::string with_zero(const std::string& a, const std::string& b) { return a + std::string(1, '\0') + b; }

const std::vector<e2e_case> e2e_cases = {
    {"empty-input", "", "", "", 0},
    {"whitespace-only", " \t\n\v\f\r ", "", "", 0},
    {"single-wildcard-opens", "?", "(", "", 0},
    {"two-wildcards-pair", "??", "()", "", 0},
    {"odd-wildcards-surplus-opens-in-front", "???", "(()", "", 0},
    {"walk-prefers-close-so-pairs-nest", "????", "(())", "", 0},
    {"wildcard-before-open-opens", "?(", "((", "", 0},
    {"wildcard-closes-fixed-open", "(?", "()", "", 0},
    {"wildcard-opens-for-fixed-close", "?)", "()", "", 0},
    {"last-wildcard-closes-middle-opens", "(??", "(()", "", 0},
    {"both-wildcards-close", "((??", "(())", "", 0},
    {"wildcards-pair-fixed-opens-stay", "?\?((", "()((", "", 0},
    {"unmatched-fixed-brackets-unchanged", ")?\?(", ")()(", "", 0},
    {"both-wildcards-open-for-closes", "?\?))", "(())", "", 0},
    {"other-byte-counts-like-close-in-walk", "(?a", "((a", "", 0},
    {"other-byte-between-wildcards", "?a?", "(a)", "", 0},
    {"no-wildcards-unchanged", "))((", "))((", "", 0},
    {"unreached-depth-after-pair", "()?)", "()))", "", 0},
    {"unreached-cells-two-wildcards", "?)?)", "()))", "", 0},
    {"unreached-depth-one-after-two-closes", "))?", ")))", "", 0},
    {"high-bytes-pass-through", "?\x80\xff?", "(\x80\xff)", "", 0},
    {"only-first-token", "  ??\n??", "()", "", 0},
    {"every-whitespace-skipped-and-ends-token", "\t\n\v\f\r ??\v??", "()", "", 0},
    {"zero-byte-ends-pattern", with_zero("(?", "??"), "()", "", 0},
    {"zero-byte-first", with_zero("", "??"), "", "", 0},
    {"token-at-limit", std::string(29999, '('), std::string(29999, '('), "", 0},
    {"limit-counts-token-not-whitespace", "\n\n " + std::string(29999, ')') + " ?",
     std::string(29999, ')'), "", 0},
    {"token-over-limit-refused", std::string(30000, '?'), "", refused, 1},
    {"token-over-limit-after-whitespace-refused", "  " + std::string(30000, '(') + "\n", "", refused, 1},
    // The bytes after a zero byte still belong to the token and would not fit the input.
    {"token-over-limit-with-zero-byte-refused", with_zero("??", std::string(29998, '?')), "", refused, 1},
    {"long-token-refused", std::string(100000, 'x'), "", refused, 1},
};

class e2e : public testing::TestWithParam<e2e_case> {};

TEST_P(e2e, exact_output) { expect_e2e(BRACKETS_DP, GetParam()); }

INSTANTIATE_TEST_SUITE_P(brackets_dp, e2e, testing::ValuesIn(e2e_cases), e2e_name);

// The reference itself gives the completions listed for single tokens.
TEST(brackets_dp_naive, gives_the_listed_completions) {
    for (const e2e_case& t : e2e_cases) {
        if (t.status != 0 || t.in.empty() || t.in.size() > 100) continue;
        if (t.in.find_first_of(std::string(" \t\n\v\f\r\0", 7)) == std::string::npos) {
            EXPECT_EQ(brackets_dp_naive(t.in), t.out) << t.name;
        }
    }
    // A cell need not be a pair count that some completion reaches.
    EXPECT_EQ(dp_fill_naive("))")[2][0], 1);
}

std::string nth_pattern(const char* alphabet, int base, int len, long index) {
    std::string s(static_cast<size_t>(len), ' ');
    for (int k = 0; k < len; ++k, index /= base) s[k] = alphabet[index % base];
    return s;
}

// What the program builds on: the cells of row 0, and of every row i >= 1 from depth i-1
// up, hold 0 (depth i-1 would need a close step from depth i, which is never read);
// every row steps down by 0 or 1 with depth, so it is described by the depths where it
// steps down; the final depth is 0; the walk depth at position k is at most n-1-k, so
// the walk stays in the table.
void check_facts(const std::string& s) {
    int n = static_cast<int>(s.size());
    dp_table t = dp_fill_naive(s);
    for (int i = 0; i <= n; ++i) {
        for (int d = std::max(i - 1, 0); d <= n; ++d)
            ASSERT_EQ(t[i][d], 0) << "pattern '" << s << "' row " << i << " depth " << d;
        for (int d = 0; d < n; ++d) {
            int step = t[i][d] - t[i][d + 1];
            ASSERT_TRUE(step == 0 || step == 1) << "pattern '" << s << "' row " << i << " depth " << d;
        }
    }
    ASSERT_EQ(dp_final_depth_naive(t), 0) << "pattern '" << s << "'";
    std::vector<int> depths;
    dp_walk_naive(s, t, 0, &depths);
    for (int j = 0; j < n; ++j) {
        int k = n - 1 - j;
        ASSERT_LE(depths[j], n - 1 - k) << "pattern '" << s << "' position " << k;
        ASSERT_GE(depths[j], 0);
    }
}

TEST(brackets_dp_naive, table_facts_on_all_short_patterns) {
    for (int len = 0; len <= 7; ++len) {
        long count = 1;
        for (int k = 0; k < len; ++k) count *= 4;
        for (long x = 0; x < count && !HasFatalFailure(); ++x) check_facts(nth_pattern("()?a", 4, len, x));
    }
}

TEST(brackets_dp_naive, table_facts_on_random_patterns) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 gen(seed);
        int len = std::uniform_int_distribution<int>(0, 150)(gen);
        std::string s;
        for (int k = 0; k < len; ++k) s += "()?a"[std::uniform_int_distribution<int>(0, 3)(gen)];
        check_facts(s);
        if (HasFatalFailure()) FAIL() << "seed " << seed;
    }
}

std::string show(const std::string& s) { return "'" + ::show(s) + "' (" + std::to_string(s.size()) + " bytes)"; }

// Every row the program computes, cell by cell against the full table, then the completion.
void expect_same_rows(const std::string& s) {
    int n = static_cast<int>(s.size());
    dp_table t = dp_fill_naive(s);
    int stride = cab::dp_rows::stride(n);
    std::vector<word> prev(static_cast<size_t>(stride)), cur(static_cast<size_t>(stride));
    for (int i = 1; i <= n; ++i) {
        fill_row(prev.data(), cur.data(), i, s[i - 1]);
        for (int d = 0; d <= n; ++d)
            ASSERT_EQ(cell(cur.data(), i, d), t[i][d]) << "pattern " << show(s) << " row " << i << " depth " << d;
        prev.swap(cur);
    }
    std::string got = s;
    ASSERT_TRUE(complete(&got[0], n));
    ASSERT_EQ(got, dp_walk_naive(s, t, 0)) << "pattern " << show(s);
}

void expect_same(const std::string& s) {
    std::string got = s;
    ASSERT_TRUE(complete(&got[0], static_cast<int>(s.size())));
    std::string want = brackets_dp_naive(s);
    ASSERT_TRUE(got == want) << "pattern " << show(s) << "\nwant: '" << want << "'\ngot:  '" << got << "'";
}

// Every pattern over alphabet of one length.
void all_patterns(const char* alphabet, int len, bool rows) {
    int base = static_cast<int>(std::string(alphabet).size());
    long count = 1;
    for (int k = 0; k < len; ++k) count *= base;
    for (long x = 0; x < count; ++x) {
        std::string s = nth_pattern(alphabet, base, len, x);
        if (rows)
            expect_same_rows(s);
        else
            expect_same(s);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(brackets_dp_rows, all_patterns_up_to_length_8) {
    for (int len = 0; len <= 8; ++len) all_patterns("()?a", len, true);
}

TEST(brackets_dp_routines, all_patterns_up_to_length_11) {
    for (int len = 0; len <= 9; ++len) all_patterns("()?a", len, false);
    for (int len = 10; len <= 11; ++len) all_patterns("()?", len, false);
}

// A random pattern with its own mix of '(' , ')' , '?' and other bytes.
std::string random_token(std::mt19937& gen, int len) {
    const std::string others = std::string("a*[0") + "\x7f\x80\xff";
    std::uniform_int_distribution<int> weight(0, 8);
    int w[4] = {weight(gen), weight(gen), weight(gen) + 1, weight(gen) / 3};
    std::discrete_distribution<int> kind({double(w[0]), double(w[1]), double(w[2]), double(w[3])});
    std::string token;
    for (int k = 0; k < len; ++k) {
        int c = kind(gen);
        token += c == 3 ? others[std::uniform_int_distribution<size_t>(0, others.size() - 1)(gen)] : "()?"[c];
    }
    return token;
}

TEST(brackets_dp_rows, random_every_length_to_200) {
    unsigned seed = 1000;
    for (int len = 0; len <= 200; ++len)
        for (int k = 0; k < 5; ++k, ++seed) {
            std::mt19937 gen(seed);
            expect_same_rows(random_token(gen, len));
            if (HasFatalFailure()) FAIL() << "seed " << seed;
        }
}

TEST(brackets_dp_routines, random_every_length_to_300) {
    unsigned seed = 20000;
    for (int len = 0; len <= 300; ++len)
        for (int k = 0; k < 20; ++k, ++seed) {
            std::mt19937 gen(seed);
            expect_same(random_token(gen, len));
            if (HasFatalFailure()) FAIL() << "seed " << seed;
        }
}

TEST(brackets_dp_routines, random_long_patterns) {
    const int lengths[] = {2000, 3001, 4096, 5000};
    unsigned seed = 90000;
    for (int len : lengths) {
        std::mt19937 gen(++seed);
        expect_same(random_token(gen, len));
        if (HasFatalFailure()) FAIL() << "seed " << seed;
    }
    // Long runs of wildcards keep the walk deep, near the edge of the filled triangle.
    expect_same(std::string(2500, '?') + "))" + std::string(1500, '?') + "((a" + std::string(999, '?'));
}

// The fill computes each row only up to the depth the walk can still need (n - i + 1,
// rounded up to whole words), keeps every b-th row (b about the square root of n) to
// that depth, and the walk rebuilds a block's rows only to where its depth can reach.
// Lengths around word and block edges, with shapes that drive the walk to those
// bounds: all wildcards (depth n/2), a tail of ')' or other bytes that lifts the walk by
// one a byte right from the end, wildcards after opens, and random mixes with and
// without wildcards.
// Rows filled only to the words that hold depth n - i + 1 of row i (as complete_dp fills
// them past the middle) agree with the full rows at every depth up to that bound.
TEST(brackets_dp_rows, rows_cut_at_the_walk_bound) {
    unsigned seed = 500;
    for (int n : {64, 65, 127, 128, 129, 200, 256, 300, 513}) {
        for (int k = 0; k < 4; ++k, ++seed) {
            std::mt19937 gen(seed);
            std::string s = k == 0 ? std::string(static_cast<size_t>(n), '?') : random_token(gen, n);
            size_t stride = static_cast<size_t>(cab::dp_rows::stride(n));
            std::vector<word> fp(stride), fc(stride), cp(stride), cc(stride);
            for (int i = 1; i <= n; ++i) {
                int bound = std::min(i, n - i + 1);
                fill_row(fp.data(), fc.data(), i, s[i - 1]);
                fill_row(cp.data(), cc.data(), i, s[i - 1], bound >> 6);
                for (int d = 0; d <= bound; ++d)
                    ASSERT_EQ((fc[d >> 6] >> (d & 63)) & 1, (cc[d >> 6] >> (d & 63)) & 1)
                        << "seed " << seed << " row " << i << " depth " << d;
                fp.swap(fc);
                cp.swap(cc);
            }
        }
    }
}

TEST(brackets_dp_routines, depth_bounds_at_word_and_block_edges) {
    const int lengths[] = {1,   2,   3,   63,  64,  65,  66,  127, 128,  129,  130,  191,  192, 193,
                           194, 255, 256, 257, 258, 483, 484, 485, 1023, 1024, 1025, 2025, 4096};
    std::mt19937 gen(4242);
    auto some = [&](int len, const std::string& bytes) {
        std::string t;
        for (int k = 0; k < len; ++k) t += bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(gen)];
        return t;
    };
    for (int n : lengths) {
        int h = n / 2;
        const std::string shapes[] = {
            std::string(n, '?'),
            std::string(h, '?') + std::string(n - h, ')'),
            std::string(h, '?') + std::string(n - h, 'a'),
            std::string(h, '(') + std::string(n - h, '?'),
            std::string(n - h, '?') + std::string(h, '('),
            some(n, "()"),
            some(n, "()?"),
            some(n, "()?a"),
            some(h, "?\?)") + some(n - h, "?(("),
        };
        for (const std::string& p : shapes) {
            expect_same(p);
            if (HasFatalFailure()) FAIL() << n << " bytes";
        }
    }
}

// What the program does between reading and writing, in process: the library's first
// token, its pattern, its completion.
void expect_same_input(const std::string& input, unsigned seed) {
    size_t from = 0, to = 0;
    cab::first_token(input.data(), input.size(), from, to);
    ASSERT_TRUE(from <= to && to <= input.size()) << "seed " << seed << " input " << show(input);
    std::string got = input.substr(from, to - from);
    got.resize(cab::pattern_length(got.data(), got.size()));
    ASSERT_TRUE(complete(&got[0], static_cast<int>(got.size())));
    std::string pattern = pattern_of(input), want = brackets_dp_naive(pattern);
    ASSERT_TRUE(got == want) << "seed " << seed << "\ninput " << show(input) << "\npattern "
                             << show(pattern) << "\nwant: " << show(want) << "\ngot:  " << show(got);
}

// Every input of up to 6 bytes over brackets, another byte, a zero byte and whitespace.
TEST(brackets_dp_differential, all_inputs_up_to_length_6) {
    const std::string alphabet("()?a\0 \n", 7);
    for (int len = 0; len <= 6; ++len) {
        long count = 1;
        for (int k = 0; k < len; ++k) count *= 7;
        for (long x = 0; x < count; ++x) {
            expect_same_input(nth_pattern(alphabet.c_str(), 7, len, x), 0);
            if (HasFatalFailure()) return;
        }
    }
}

// A random token, sometimes with a zero byte in it (which ends the pattern) or
// whitespace and a second token around it.
std::string random_input(std::mt19937& gen, int len) {
    std::string token = random_token(gen, len), input = token;
    int shape = std::uniform_int_distribution<int>(0, 3)(gen);
    if (shape == 0 && len > 0) {
        size_t at = std::uniform_int_distribution<size_t>(0, token.size() - 1)(gen);
        input[at] = '\0';
    } else if (shape == 1) {
        input = " \n" + token + "\t??";
    } else if (shape == 2) {
        input = "\v\f\r" + token + " " + random_token(gen, 20);
    }
    return input;
}

TEST(brackets_dp_differential, random_inputs_every_length_to_400_and_long) {
    std::vector<int> lengths;
    for (int len = 0; len <= 400; ++len)
        for (int k = 0; k < stress_count(10); ++k) lengths.push_back(len);
    for (int len : {1000, 2000, 3001, 4095, 4096, 4097, 5000}) lengths.push_back(len);
    unsigned seed = 50000;
    for (int len : lengths) {
        std::mt19937 gen(++seed);
        expect_same_input(random_input(gen, len), seed);
        if (HasFatalFailure()) return;
    }
}

// The limit: a pattern of dp_max_pattern bytes is completed, one byte more is refused and
// left as it was.
TEST(brackets_dp_limits, library_refuses_past_the_limit) {
    std::string at(cab::dp_max_pattern, '?'), over(cab::dp_max_pattern + 1, '?');
    EXPECT_TRUE(cab::complete_dp(&at[0], at.size()).ok());
    EXPECT_TRUE(at == std::string(15000, '(') + std::string(14999, ')'));
    EXPECT_EQ(cab::complete_dp(&over[0], over.size()).code, cab::errc::too_long);
    EXPECT_TRUE(over == std::string(cab::dp_max_pattern + 1, '?'));
}

// The plain version refuses a walk that starts outside its table instead of reading past
// it.
TEST(brackets_dp_naive, walk_outside_the_table_refused) {
    dp_table t = dp_fill_naive("(??");
    EXPECT_EQ(dp_walk_naive("(??", t, 0), "(()");
    EXPECT_THROW(dp_walk_naive("(??", t, 4), std::out_of_range);
    EXPECT_THROW(dp_walk_naive("(??", t, -1), std::out_of_range);
    EXPECT_THROW(dp_walk_naive("(???", t, 0), std::out_of_range);
    EXPECT_THROW(dp_final_depth_naive(dp_table()), std::out_of_range);
}

// Through the program: the token found by the reader, the completion written back whole.
TEST(brackets_dp_program, seeded_inputs) {
    std::vector<int> lengths;
    for (int len = 0; len <= 200; len += 10) lengths.push_back(len);
    lengths.push_back(2000);
    unsigned seed = 60000;
    for (int len : lengths) {
        std::mt19937 gen(++seed);
        std::string input = random_input(gen, len), want = brackets_dp_naive(pattern_of(input));
        run_result got = run_program(BRACKETS_DP, input);
        ASSERT_TRUE(got.out == want && got.err.empty() && got.status == 0)
            << "seed " << seed << "\ninput " << show(input) << "\nwant: " << show(want) << "\ngot (status "
            << got.status << "): " << show(got.out) << " " << got.err;
    }
}

// At the limit: every wildcard gives half rounded up opens, then the rest closes; a
// mixed pattern keeps its other bytes, decides every wildcard and exits 0.
TEST(brackets_dp, limit_wildcards_nest) {
    run_result r = run_program(BRACKETS_DP, std::string(29999, '?'));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == std::string(15000, '(') + std::string(14999, ')'));
}

TEST(brackets_dp, limit_mixed_pattern_completes) {
    std::mt19937 gen(4242);
    std::string s;
    for (int k = 0; k < 29999; ++k) s += "()?a"[std::uniform_int_distribution<int>(0, 3)(gen)];
    run_result r = run_program(BRACKETS_DP, s);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.size(), s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '?')
            ASSERT_TRUE(r.out[k] == '(' || r.out[k] == ')') << "position " << k;
        else
            ASSERT_EQ(r.out[k], s[k]) << "position " << k;
    }
}

}  // namespace
