// End-to-end behaviour of brackets_greedy and its limits, and differential tests of the
// library against the step-by-step transcription of its passes: every short input, token
// rules included, seeded random and long structured patterns. A few seeded inputs go
// through the program too, to show that it hands the token to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "brackets_brute_naive.hpp"
#include <cab/brackets_greedy.hpp>
#include "brackets_greedy/greedy_plan.hpp"
#include "brackets_greedy/word_pairs.hpp"
#include "brackets_greedy_naive.hpp"
#include "e2e.hpp"
#include "process.hpp"
#include "scratch.hpp"
#include <cab/bracket_token.hpp>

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

// The library's completion of pattern; a failed status is a test failure.
std::string complete(const std::string& pattern) {
    std::string s = pattern;
    cab::status st = cab::complete_greedy(&s[0], s.size());
    EXPECT_TRUE(st.ok()) << "status " << static_cast<int>(st.code) << " on " << pattern.size() << " bytes";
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

// The library takes a pattern of greedy_max_pattern bytes, refuses one byte more and
// leaves it as it was.
TEST(brackets_greedy_limits, library_refuses_past_the_limit) {
    std::string at(cab::greedy_max_pattern, '?'), over(cab::greedy_max_pattern + 1, '?');
    EXPECT_TRUE(cab::complete_greedy(&at[0], at.size()).ok());
    EXPECT_TRUE(at == brackets_greedy_naive(std::string(cab::greedy_max_pattern, '?')));
    EXPECT_EQ(cab::complete_greedy(&over[0], over.size()).code, cab::errc::too_long);
    EXPECT_TRUE(over == std::string(cab::greedy_max_pattern + 1, '?'));
}

// The patterns the passes find hardest: long waits on every stack, at the limit.
TEST(brackets_greedy_differential, long_structured_patterns) {
    const size_t n = cab::greedy_max_pattern / 3 * 3, third = n / 3;
    struct {
        const char* what;
        std::string p;
    } cases[] = {
        {"all wildcards", std::string(n, '?')},
        {"opens then wildcards", std::string(n / 2, '(') + std::string(n / 2, '?')},
        {"wildcards then closes", std::string(n / 2, '?') + std::string(n / 2, ')')},
        {"opens, wildcards, closes", std::string(third, '(') + std::string(third, '?') + std::string(third, ')')},
        {"closes, wildcards, opens", std::string(third, ')') + std::string(third, '?') + std::string(third, '(')},
        {"wildcards, opens, wildcards", std::string(third, '?') + std::string(third, '(') + std::string(third, '?')},
        {"alternating", [&] {
             std::string s;
             for (size_t i = 0; i < n / 4; ++i) s += "(?\?)";
             return s;
         }()},
    };
    for (const auto& c : cases) EXPECT_TRUE(complete(c.p) == brackets_greedy_naive(c.p)) << c.what;
}

// Why got is not the greedy completion of pattern, or "" when it is: the same length,
// only wildcards changed, no more pairs than the best completion, and the plain passes'
// bytes.
std::string why_not(const std::string& pattern, const std::string& got) {
    if (got.size() != pattern.size()) return "length differs";
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '?' ? got[i] != '(' && got[i] != ')' : got[i] != pattern[i])
            return "byte " + std::to_string(i) + " is wrong";
    }
    if (count_pairs_naive(got, 0) > best_pairs_table(pattern)) return "more pairs than any completion has";
    if (got != brackets_greedy_naive(pattern)) return "differs from the plain passes";
    return "";
}

// What the program does between reading and writing, in process: the library's first
// token, its pattern, its completion.
void expect_same_input(const std::string& input, unsigned seed) {
    size_t from = 0, to = 0;
    cab::first_token(input.data(), input.size(), from, to);
    ASSERT_TRUE(from <= to && to <= input.size()) << "seed " << seed << "\ninput: " << show(input);
    std::string got = input.substr(from, to - from);
    got.resize(cab::pattern_length(got.data(), got.size()));
    got = complete(got);
    std::string pattern = pattern_of(input), why = why_not(pattern, got);
    ASSERT_TRUE(why.empty()) << why << "\nseed " << seed << "\ninput:  " << show(input)
                             << "\nwant:   " << show(brackets_greedy_naive(pattern))
                             << "\ngot:    " << show(got);
}

std::string nth_input(const std::string& alphabet, int len, long index) {
    std::string s(static_cast<size_t>(len), ' ');
    long base = static_cast<long>(alphabet.size());
    for (int k = 0; k < len; ++k, index /= base) s[k] = alphabet[static_cast<size_t>(index % base)];
    return s;
}

// Every input of up to 6 bytes over brackets, another byte, a zero byte and whitespace,
// and every bracket pattern of up to 11 bytes.
TEST(brackets_greedy_differential, all_short_inputs) {
    const std::string mixed_bytes("()?a\0 \n", 7), brackets("()?");
    for (const std::string* alphabet : {&mixed_bytes, &brackets}) {
        long count = 1;
        for (int len = 0; len <= (alphabet == &brackets ? 11 : 6); ++len, count *= static_cast<long>(alphabet->size())) {
            for (long x = 0; x < count; ++x) {
                expect_same_input(nth_input(*alphabet, len, x), 0);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The scanner passes whole blocks of bytes above ' ' and looks at the others one by
// one: one byte of at most ' ' (whitespace, or not) at every place of inputs that
// cross several blocks, the input whole and in pieces of sizes around a block's,
// against the plain reading of the first token.
TEST(brackets_greedy_token, one_low_byte_at_every_place) {
    const std::string lows("\t\n\v\f\r \0\x1f\x08!", 10);
    for (char low : lows) {
        for (size_t n : {63, 64, 65, 130, 200}) {
            for (size_t k = 0; k < n; ++k) {
                std::string input(n, '?');
                if (k % 3 == 1) input.assign(n, '\xa0');  // high bytes pass too
                input[k] = low;
                std::string token = pattern_of(input);
                for (size_t piece : {1, 7, 63, 64, 65, 1000}) {
                    cab::token_scanner scanner;
                    std::string got;
                    for (size_t at = 0; at < n && !scanner.done(); at += piece) {
                        size_t from = 0, to = 0, len = std::min(piece, n - at);
                        scanner.scan(input.data() + at, len, from, to);
                        ASSERT_TRUE(from <= to && to <= len);
                        got.append(input, at + from, to - from);
                    }
                    got.resize(cab::pattern_length(got.data(), got.size()));
                    ASSERT_TRUE(got == token) << "byte " << int(low) << " at " << k << " of " << n << ", pieces of "
                                              << piece << ": " << show(got);
                }
            }
        }
    }
}

// Patterns of 0 to max_len bytes with at most max_wilds wildcards, the bracket mix
// varying from pattern to pattern, sometimes other bytes (zero and high bytes among them).
std::string random_pattern(std::mt19937& gen, int max_len, int max_wilds) {
    int n = std::uniform_int_distribution<int>(0, max_len)(gen);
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
        if (b == 2 && wilds == max_wilds) b = i % 2;
        if (b == 0) s += '(';
        if (b == 1) s += ')';
        if (b == 2) s += '?', ++wilds;
        if (b == 3) s += others[std::uniform_int_distribution<int>(0, 6)(gen)];
    }
    return s;
}

// The token with whitespace before it, sometimes a second token after it.
std::string random_input(std::mt19937& gen, const std::string& token) {
    const char* spaces[] = {"", "", " ", "\n", "\t \r\n", "\v\f"};
    std::string input = spaces[gen() % 6] + token;
    if (gen() % 3 == 0 && !token.empty()) input += spaces[2 + gen() % 4] + "?)("s;
    return input;
}

TEST(brackets_greedy_differential, random_patterns) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(20000)); ++seed) {
        std::mt19937 gen(seed);
        std::string token = random_pattern(gen, 40, 12);
        expect_same_input(random_input(gen, token), seed);
        if (HasFatalFailure()) return;
    }
}

// Longer patterns, wildcards without a cap.
TEST(brackets_greedy_differential, random_patterns_to_400_bytes) {
    for (unsigned seed = 30000; seed < 30000 + static_cast<unsigned>(stress_count(3000)); ++seed) {
        std::mt19937 gen(seed);
        expect_same_input(random_pattern(gen, 400, 400), seed);
        if (HasFatalFailure()) return;
    }
}

TEST(brackets_greedy_differential, long_random_patterns) {
    const std::vector<std::vector<int>> mixes = {
        {1, 1, 1, 0}, {4, 1, 2, 0}, {1, 4, 2, 0}, {1, 1, 8, 1}, {5, 5, 1, 1}, {2, 1, 1, 2}};
    for (unsigned seed = 100; seed < 100 + static_cast<unsigned>(stress_count(60)); ++seed) {
        std::mt19937 gen(seed);
        size_t n = std::uniform_int_distribution<size_t>(1000, 600000)(gen);
        std::string p = mixed(gen, n, mixes[seed % mixes.size()]);
        ASSERT_TRUE(complete(p) == brackets_greedy_naive(p)) << "seed " << seed << ", " << n << " bytes";
    }
}

// The completer works on masks of 64 bytes, 16 at a time within them, and takes a
// pattern in pieces of whole multiples of 64 bytes (the last aside). Lengths around those
// edges, over the mixes that take its different paths (counters far from zero settle a
// word at once, near zero it goes item by item), in one piece and in random pieces,
// deciding in place and (as the program does) keeping what it needs and writing the
// completion elsewhere, with the popcount instruction and without, against the plain
// passes.
std::string complete_in_pieces(const std::string& pattern, std::mt19937& gen, bool keeps, bool portable) {
    cab::greedy_plan plan(keeps, portable);
    std::string s = pattern;
    std::uniform_int_distribution<size_t> blocks(0, 5);
    auto pieces = [&](auto&& step) {
        for (size_t at = 0; at < s.size();) {
            size_t n = std::min(s.size() - at, 64 * blocks(gen));
            step(at, n);
            at += n;
        }
    };
    EXPECT_TRUE(plan.reserve(s.size() / 2));  // grown while taken, as from a pipe
    pieces([&](size_t at, size_t n) {
        EXPECT_TRUE(plan.reserve(at + n));
        plan.take(s.data() + at, n);
    });
    EXPECT_TRUE(plan.whole());
    plan.settle();
    if (keeps) s.assign(s.size(), '#');  // what was taken is gone
    pieces([&](size_t at, size_t n) { plan.complete(&s[at], n); });
    return s;
}

TEST(brackets_greedy_differential, word_edges_and_pieces) {
    const size_t lengths[] = {1,   2,   15,  16,  17,  31,   32,   33,   47,   48,  49,  63,  64, 65,
                              127, 128, 129, 191, 192, 193, 255,  256,  257, 1000, 4095, 4096, 4097};
    const std::vector<std::vector<int>> mixes = {
        {0, 0, 1, 0},  // wildcards only
        {1, 1, 0, 0},  // no wildcards
        {1, 1, 1, 0}, {1, 1, 6, 0}, {5, 2, 2, 0}, {2, 5, 2, 0}, {2, 2, 2, 3},
        {0, 1, 1, 0},  // ')' and '?' only: the '?' counter runs near zero
        {1, 0, 1, 0},  // '(' and '?' only
        {0, 0, 0, 1},  // other bytes only
    };
    std::mt19937 gen(17);
    for (size_t n : lengths) {
        for (size_t m = 0; m < mixes.size(); ++m) {
            for (int round = 0; round < 3; ++round) {
                std::string p = mixed(gen, n, mixes[m]);
                std::string want = brackets_greedy_naive(p);
                ASSERT_TRUE(complete(p) == want) << n << " bytes, mix " << m;
                for (int way = 0; way < 4; ++way)
                    ASSERT_TRUE(complete_in_pieces(p, gen, way & 1, way & 2) == want)
                        << n << " bytes, mix " << m << (way & 1 ? ", kept" : ", in place")
                        << (way & 2 ? ", portable count" : "");
            }
        }
    }
    // Alternations keep every counter at zero or one, so every word goes item by item.
    for (const char* unit : {"?)", ")?", "(?", "?(", "(?)", "?()", "((?\?", "?\?))", "(x?"}) {
        std::string p;
        while (p.size() < 3000) p += unit;
        for (int way = 0; way < 4; ++way)
            ASSERT_TRUE(complete_in_pieces(p, gen, way & 1, way & 2) == brackets_greedy_naive(p)) << unit << " " << way;
    }
}

// One word's matching against a bit-by-bit scan with a counter: the closers that find
// no opener waiting, and the count left waiting after the word.
struct word_scan {
    std::uint64_t miss;
    std::size_t wait;
};

word_scan scan_word(std::uint64_t open, std::uint64_t close, std::size_t wait, bool up) {
    std::uint64_t miss = 0;
    for (int k = 0; k < 64; ++k) {
        std::uint64_t bit = std::uint64_t(1) << (up ? k : 63 - k);
        if (open & bit) ++wait;
        if (close & bit) {
            if (wait > 0)
                --wait;
            else
                miss |= bit;
        }
    }
    return {miss, wait};
}

// Both ways of scanning, both ways of counting bits.
template <bool up, bool hw>
void expect_word(std::uint64_t open, std::uint64_t close, std::size_t wait) {
    word_scan want = scan_word(open, close, wait, up);
    std::size_t got_wait = wait;
    std::uint64_t got = cab::pairs::unmatched<up, hw>(open, close, got_wait);
    ASSERT_TRUE(got == want.miss && got_wait == want.wait)
        << std::hex << "open " << open << " close " << close << std::dec << " wait " << wait
        << (up ? " up" : " down") << (hw ? "" : ", portable count");
}

void expect_word_all_ways(std::uint64_t open, std::uint64_t close, std::size_t wait) {
    expect_word<true, true>(open, close, wait);
    expect_word<true, false>(open, close, wait);
    expect_word<false, true>(open, close, wait);
    expect_word<false, false>(open, close, wait);
}

// Every word of up to 10 items (each bit an opener, a closer or neither), at the low
// end, the high end and the middle of the word, with every count waiting from none to
// more than it has closers: the in-word pairing, the bit reversal of the downward scan
// and the waiting count's share, against the scan.
TEST(brackets_greedy_words, every_short_word_and_wait) {
    const int len = 10;
    long count = 1;
    for (int k = 0; k < len; ++k) count *= 3;
    for (long x = 0; x < count; ++x) {
        std::uint64_t open = 0, close = 0;
        long rest = x;
        for (int k = 0; k < len; ++k, rest /= 3) {
            if (rest % 3 == 1) open |= std::uint64_t(1) << k;
            if (rest % 3 == 2) close |= std::uint64_t(1) << k;
        }
        for (int shift : {0, 64 - len, 27}) {
            for (std::size_t wait = 0; wait <= len + 1; ++wait) {
                expect_word_all_ways(open << shift, close << shift, wait);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Runs of openers as deep as a word allows, which take the most rounds of the pairing
// within the word: n openers then closers, closers then n openers, n openers with one
// closer above them or below them, every other bit of n an opener, at every n, with
// waits from none to past the word's closers.
TEST(brackets_greedy_words, deepest_runs) {
    for (int n = 1; n < 64; ++n) {
        std::uint64_t low = (std::uint64_t(1) << n) - 1, high = low << (64 - n);
        const std::uint64_t cases[][2] = {{low, ~low},
                                          {~low, low},
                                          {low, std::uint64_t(1) << 63},
                                          {high, std::uint64_t(1)},
                                          {low & 0x5555555555555555u, ~low}};
        for (const auto& c : cases) {
            for (std::size_t wait = 0; wait <= 65; ++wait) {
                expect_word_all_ways(c[0], c[1], wait);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Whole words, seeded: from few items to every bit one, so that a word may have more
// openers than the pairing takes without a loop, waits up to past 64.
TEST(brackets_greedy_words, random_full_words) {
    std::mt19937_64 gen(23);
    for (int round = 0; round < 200000; ++round) {
        // Bits that hold an item: each bit is kept by 7 - density random words, from
        // about one in 128 to all.
        int density = static_cast<int>(gen() % 8);
        std::uint64_t keep = ~std::uint64_t(0);
        for (int k = density; k < 7; ++k) keep &= gen();
        std::uint64_t open = gen() & keep, close = ~open & keep;
        if (gen() % 4 == 0) close &= gen();  // fewer closers than openers
        if (gen() % 4 == 0) open &= gen();   // fewer openers than closers
        std::size_t wait = gen() % 4 == 0 ? static_cast<std::size_t>(gen() % 70) : static_cast<std::size_t>(gen() % 4);
        expect_word_all_ways(open, close, wait);
        if (HasFatalFailure()) return;
    }
}

// Through the program: the token found by the reader, the completion written back whole.
TEST(brackets_greedy_program, seeded_inputs) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(40)); ++seed) {
        std::mt19937 gen(seed);
        std::string input = random_input(gen, random_pattern(gen, 40, 12));
        std::string pattern = pattern_of(input), want = brackets_greedy_naive(pattern);
        run_result r = run_program(BRACKETS_GREEDY, input);
        ASSERT_TRUE(r.status == 0 && r.err.empty() && r.out == want)
            << "seed " << seed << "\ninput: " << show(input) << "\nwant:  " << show(want)
            << "\ngot:   " << show(r.out) << "\n" << r.err;
    }
    std::mt19937 gen(99);
    std::string p = mixed(gen, 200000, {1, 1, 1, 1});
    expect_completes("\t" + p + " ((", p, "200,000 bytes");
}

// The program takes the pattern piece by piece as each read brings it and sizes its
// buffer from a regular file: long tokens from a pipe and from a file, with a zero byte
// that ends the pattern in a later read than the first, leading whitespace longer than a
// read, and a token that ends exactly at a read's edge.
TEST(brackets_greedy_program, long_tokens_from_pipe_and_file) {
    std::mt19937 gen(5);
    std::string p = mixed(gen, 700001, {2, 2, 3, 1});
    std::string zero = p;
    zero[400003] = '\0';
    struct {
        const char* what;
        std::string input, pattern;
    } cases[] = {
        {"whole token", p, p},
        {"zero byte in a later read", zero + " ?", zero.substr(0, 400003)},
        {"zero byte at the start", "\0"s + p, ""},
        {"after 300,000 spaces", std::string(300000, ' ') + p + "\n", p},
        {"token of 65,536 bytes", p.substr(0, 65536) + " ", p.substr(0, 65536)},
        {"token of 262,144 bytes", p.substr(0, 262144), p.substr(0, 262144)},
    };
    const scratch_dir scratch;
    const std::string path = scratch.file("greedy_long_token");
    for (const auto& c : cases) {
        expect_completes(c.input, c.pattern, c.what);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(c.input.data(), 1, c.input.size(), f), c.input.size());
        ASSERT_EQ(std::fclose(f), 0);
        run_options opt;
        opt.stdin_path = path;
        run_result r = run_program(BRACKETS_GREEDY, "", opt);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_TRUE(r.out == brackets_greedy_naive(c.pattern)) << c.what << " from a file";
    }
}

}  // namespace
