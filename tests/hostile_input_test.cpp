// Hostile input: thousands of seeded generated and mutated inputs for every program, in
// the plain and in the sanitizer build. Whatever the input, a program never crashes,
// hangs or trips a sanitizer; it exits 0 with output in its format, or 1 with one line on
// standard error (and, for a bracket program, nothing on standard output).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "process.hpp"

namespace {

// bracket_input and nc_input draw an index from 0 to 5 into this string, so a change in its length
// must be carried over to them.
const std::string whitespace = " \t\n\v\f\r";

// A zero byte is no space here: find searches the string's six bytes and not its terminator.
bool is_space(char ch) { return whitespace.find(ch) != std::string::npos; }

// Long inputs are cut short in the log.
std::string escape(const std::string& s) {
    // The cut comes before show, so the limit and the size given below both count raw input bytes,
    // not escaped ones.
    std::string r = show(s.substr(0, 400));
    if (s.size() > 400) r += "... (" + std::to_string(s.size()) + " bytes)";
    return r;
}

// An empty or all-whitespace input gives an empty token, which check_bracket_run treats as an
// empty pattern.
std::string first_token(const std::string& in) {
    size_t i = 0;
    while (i < in.size() && is_space(in[i])) ++i;
    size_t j = i;
    while (j < in.size() && !is_space(in[j])) ++j;
    return in.substr(i, j - i);
}

std::string random_bytes(std::mt19937& gen, size_t max_len) {
    std::string s(std::uniform_int_distribution<size_t>(0, max_len)(gen), '\0');
    // Drawn as int and then narrowed, because uniform_int_distribution is not defined for char
    // types.
    for (char& ch : s) ch = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen));
    return s;
}

// Flips, inserts, deletes and duplicates bytes of a valid input.
std::string mutate(std::mt19937& gen, std::string s) {
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    const std::string interesting = whitespace + std::string("\0\x80\xff()?+-0123456789x", 20);
    int edits = std::uniform_int_distribution<int>(1, 6)(gen);
    for (int e = 0; e < edits; ++e) {
        // An empty string needs its own case, since size() - 1 would wrap around. Otherwise at is
        // the index of an existing byte.
        size_t at = s.empty() ? 0 : std::uniform_int_distribution<size_t>(0, s.size() - 1)(gen);
        char ch = std::uniform_int_distribution<int>(0, 3)(gen) == 0
                      ? static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen))
                      : interesting[std::uniform_int_distribution<size_t>(0, interesting.size() - 1)(gen)];
        switch (std::uniform_int_distribution<int>(0, 4)(gen)) {
            case 0: if (!s.empty()) s[at] = ch; break;
            // Inserts before byte at, so text is never added at the very end unless s is empty.
            case 1: s.insert(s.begin() + static_cast<long>(std::min(at, s.size())), ch); break;
            case 2: if (!s.empty()) s.erase(at, 1); break;
            // With at = 0 this empties s, which is why the later edits must cope with an empty
            // string.
            case 3: s = s.substr(0, at); break;  // cut short
            // Copies up to 64 bytes from at onto the end, so one edit adds at most 64 bytes.
            default: s += s.substr(at, 64); break;
        }
    }
    return s;
}

// ---- bracket programs ------------------------------------------------------------

struct bracket_program {
    const char* name;
    const char* path;
    size_t max_len;       // longest pattern accepted
    bool nul_ends;        // a zero byte inside the token ends the pattern
    int max_wildcards;    // most wildcards accepted, or -1 for no limit
};

// brackets_brute has no limit of either kind: the cast gives the largest size_t. check_bracket_run
// therefore accepts no refusal from it.
const bracket_program bracket_programs[] = {
    {"brackets_brute", BRACKETS_BRUTE, static_cast<size_t>(-1), false, -1},
    {"brackets_dp", BRACKETS_DP, 29999, true, -1},
    {"brackets_greedy", BRACKETS_GREEDY, 5999999, true, -1},
};

// The alphabet must not be empty. A letter listed twice is drawn twice as often, as '?' is in
// bracket_input's mixed.
std::string random_pattern(std::mt19937& gen, size_t len, const std::string& alphabet) {
    std::string s(len, '(');
    for (char& ch : s) ch = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(gen)];
    return s;
}

// Draws 5 to 9, and a draw of 2 for a program whose limit is too long to build here, reach the
// mutated pattern at the end.
std::string bracket_input(std::mt19937& gen, const bracket_program& p) {
    const std::string brackets = "()?", mixed = std::string("()??a\x80\xff\0", 8);
    std::string lead(std::uniform_int_distribution<size_t>(0, 3)(gen), ' ');
    for (char& ch : lead) ch = whitespace[std::uniform_int_distribution<size_t>(0, 5)(gen)];
    switch (std::uniform_int_distribution<int>(0, 9)(gen)) {
        case 0: return random_bytes(gen, 64);
        case 1: return lead + random_pattern(gen, std::uniform_int_distribution<size_t>(0, 40)(gen), mixed);
        // For brackets_dp the lengths are 29998 to 30001: the first two must complete, the last
        // two must be refused.
        case 2: {  // at and around the length limit
            if (p.max_len > 100000) break;
            size_t len = p.max_len - 1 + std::uniform_int_distribution<size_t>(0, 3)(gen);
            return lead + random_pattern(gen, len, brackets) + "\n";
        }
        // Gives 28 to 33 wildcards and three brackets. Each row of the table has max_wildcards at
        // -1, so the count alone never excuses a refusal.
        case 3: {  // at and around the wildcard limit
            int k = 28 + std::uniform_int_distribution<int>(0, 5)(gen);
            std::string s(static_cast<size_t>(k), '?');
            return lead + s + random_pattern(gen, 3, "()");
        }
        // When lead is empty the two parts join into one token of 40 bytes; otherwise the second
        // part is text after the pattern.
        case 4: return lead + random_pattern(gen, 20, brackets) + lead + random_pattern(gen, 20, mixed);
        default: break;
    }
    return mutate(gen, lead + random_pattern(gen, std::uniform_int_distribution<size_t>(0, 60)(gen), brackets));
}

void check_bracket_run(const bracket_program& p, const std::string& in, unsigned seed) {
    run_options opt;
    opt.timeout_seconds = 60;
    run_result r = run_program(p.path, in, opt);
    std::string token = first_token(in), pattern = token;
    // From here on pattern is what the program should complete, while token keeps its full length
    // for the may_refuse test.
    if (p.nul_ends && pattern.find('\0') != std::string::npos) pattern.resize(pattern.find('\0'));
    long wildcards = std::count(pattern.begin(), pattern.end(), '?');
    bool must_refuse = pattern.size() > p.max_len || (p.max_wildcards >= 0 && wildcards > p.max_wildcards);
    // Either result passes when a zero byte leaves a short pattern in an overlong token. For
    // brackets_dp, 10 brackets, a zero byte and 29995 more bytes make a pattern of 10 but a token
    // of 30006.
    bool may_refuse = must_refuse || token.size() > p.max_len;
    std::string context = std::string(p.name) + " seed " + std::to_string(seed) + " input \"" + escape(in) +
                          "\"\nstatus " + std::to_string(r.status) + " stderr \"" + escape(r.err) +
                          "\" stdout \"" + escape(r.out) + "\"";
    if (r.status == 1) {
        ASSERT_TRUE(may_refuse) << "refused an input it must complete: " << context;
        ASSERT_TRUE(one_line_message(r.err, p.name)) << context;
        ASSERT_EQ(r.out, "") << context;
        return;
    }
    ASSERT_EQ(r.status, 0) << context;
    ASSERT_FALSE(must_refuse) << "completed an input it must refuse: " << context;
    ASSERT_EQ(r.err, "") << context;
    // The sizes must match exactly, so even a newline after the answer fails. This also keeps
    // r.out[i] in range below.
    ASSERT_EQ(r.out.size(), pattern.size()) << context;
    for (size_t i = 0; i < pattern.size(); ++i) {
        bool ok = pattern[i] == '?' ? (r.out[i] == '(' || r.out[i] == ')') : r.out[i] == pattern[i];
        ASSERT_TRUE(ok) << "byte " << i << " changed: " << context;
    }
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const bracket_program& p, std::ostream* os) { *os << p.name; }

class hostile_brackets : public testing::TestWithParam<bracket_program> {};

TEST_P(hostile_brackets, never_breaks_its_promises) {
    const bracket_program& p = GetParam();
    const int count = emulated_share(2000);
    for (int k = 0; k < count; ++k) {
        // Each input has its own generator, so the seed in a failure message is enough to rebuild
        // that input alone.
        unsigned seed = 7000u + static_cast<unsigned>(k);
        std::mt19937 gen(seed);
        check_bracket_run(p, bracket_input(gen, p), seed);
        // A failed ASSERT returns only from check_bracket_run, so the loop has to be stopped here.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(all, hostile_brackets, testing::ValuesIn(bracket_programs),
                         [](const testing::TestParamInfo<bracket_program>& i) { return std::string(i.param.name); });

// ---- nearest_crossing --------------------------------------------------------------

const std::vector<std::string> odd_numbers = {
    "0", "1", "-1", "+1", "2", "-2", "32767", "-32767", "65536", "2147483647", "-2147483648",
    "2147483648", "-2147483649", "99999999999999999999", "+", "-", "x", "1x", "--1", "+-1",
    "007", "-0", "1e5", "0x10", "1000100", "1000101"};

// Kinds 0 to 2 return early. Kind 3 mixes in odd numbers, 4 and 5 stay well formed, and 6 to 9 are
// mutated.
std::string nc_input(std::mt19937& gen) {
    auto pick = [&](const std::vector<std::string>& v) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(gen)]; };
    auto sep = [&]() { return std::string(1, whitespace[std::uniform_int_distribution<size_t>(0, 5)(gen)]); };
    auto num = [&](int range) {
        return std::uniform_int_distribution<int>(0, 7)(gen) == 0 ? pick(odd_numbers)
                                                                   : std::to_string(std::uniform_int_distribution<int>(-range, range)(gen));
    };
    int kind = std::uniform_int_distribution<int>(0, 9)(gen);
    if (kind == 0) return random_bytes(gen, 80);
    if (kind == 1) {  // huge or negative counts with little or nothing behind them
        const std::vector<std::string> counts = {"1000100", "1000101", "2147483647", "-5", "0", "-2147483648", "3"};
        std::string s = pick(counts) + sep() + pick(counts);
        int extra = std::uniform_int_distribution<int>(0, 12)(gen);
        for (int i = 0; i < extra; ++i) s += sep() + num(5);
        return s;
    }
    // The 30 numbers make ten queries of three, so a count above 10 also runs out of input.
    if (kind == 2) {  // many queries on an empty line set
        std::string s = "0 " + std::to_string(std::uniform_int_distribution<int>(1, 50)(gen));
        for (int i = 0; i < 30; ++i) s += sep() + num(5);
        return s;
    }
    // The small range makes parallel, repeated and all-zero lines likely; the large one gives big
    // coefficients.
    int range = std::uniform_int_distribution<int>(0, 1)(gen) ? 5 : 32767;
    int n = std::uniform_int_distribution<int>(0, 8)(gen), q = std::uniform_int_distribution<int>(0, 4)(gen);
    std::string s = std::to_string(n) + sep() + std::to_string(q);
    // Each line or query takes three numbers: n = 2 and q = 1 need 9.
    for (int i = 0; i < 3 * (n + q); ++i) s += sep() + (kind == 3 ? num(range) : std::to_string(std::uniform_int_distribution<int>(-range, range)(gen)));
    s += "\n";
    return kind >= 6 ? mutate(gen, s) : s;
}

// The number of queries as the program reads it: integers with a sign, and a failed
// read stops every later one.
long expected_queries(const std::string& in) {
    size_t i = 0;
    long long vals[2] = {0, 0};
    // The first value is the line count, read only to get past it; the second is the result.
    for (long long& v : vals) {
        while (i < in.size() && is_space(in[i])) ++i;
        bool neg = false;
        if (i < in.size() && (in[i] == '+' || in[i] == '-')) neg = in[i++] == '-';
        if (i >= in.size() || in[i] < '0' || in[i] > '9') return 0;
        // Capping at 2^40 keeps x * 10 from overflowing on long digit runs, yet stays far above
        // any 32-bit count.
        long long x = 0;
        while (i < in.size() && in[i] >= '0' && in[i] <= '9') x = std::min(x * 10 + (in[i++] - '0'), 1LL << 40);
        v = neg ? -x : x;
    }
    return vals[1] > 0 ? static_cast<long>(vals[1]) : 0;
}

// Wants at least one digit, a dot and exactly 20 decimals: "0.5" and 19 zeros has its dot at 1 and
// size 22. A sign, "inf" or "nan" fails.
bool answer_line(const std::string& line) {
    size_t dot = line.find('.');
    if (dot == std::string::npos || dot == 0 || line.size() != dot + 21) return false;
    for (size_t i = 0; i < line.size(); ++i)
        if (i != dot && (line[i] < '0' || line[i] > '9')) return false;
    return true;
}

TEST(hostile_nearest_crossing, never_breaks_its_promises) {
    const int count = emulated_share(2500);
    for (int k = 0; k < count; ++k) {
        unsigned seed = 9000u + static_cast<unsigned>(k);
        std::mt19937 gen(seed);
        std::string in = nc_input(gen);
        run_options opt;
        opt.timeout_seconds = 60;
        run_result r = run_program(NEAREST_CROSSING, in, opt);
        std::string context = "seed " + std::to_string(seed) + " input \"" + escape(in) + "\"\nstatus " +
                              std::to_string(r.status) + " stderr \"" + escape(r.err) + "\" stdout \"" +
                              escape(r.out) + "\"";
        ASSERT_TRUE(r.status == 0 || r.status == 1) << context;
        // The loop below relies on this final newline: without it find could return npos, and end
        // + 1 would wrap to 0.
        ASSERT_TRUE(r.out.empty() || r.out.back() == '\n') << context;
        long lines = 0;
        for (size_t at = 0; at < r.out.size(); ++lines) {
            size_t end = r.out.find('\n', at);
            ASSERT_TRUE(answer_line(r.out.substr(at, end - at))) << context;
            at = end + 1;
        }
        if (r.status == 1) {
            ASSERT_TRUE(one_line_message(r.err, "nearest_crossing")) << context;
            // Answers before the failing query may be printed, but fewer than were asked for. The
            // 1 allows for inputs with no expected query, where no line may appear.
            ASSERT_LT(lines, std::max(expected_queries(in), 1L)) << context;
        } else {
            ASSERT_EQ(r.err, "") << context;
            ASSERT_EQ(lines, expected_queries(in)) << context;
        }
    }
}

// ---- hostile arguments ------------------------------------------------------------------

// Seeded random arguments (control bytes, bytes of 128 and up, dashes, equals signs,
// option names cut short or glued to more) to every program: whatever they are, a run
// ends with status 0 or 1, and a refusal is one line of printable ASCII, so that no
// argument can add a line to a message or send the terminal a control sequence.
TEST(hostile_arguments, messages_stay_one_printable_line) {
    const struct {
        const char* name;
        const char* path;
        const char* input;
    } programs[] = {
        {"nearest_crossing", NEAREST_CROSSING, "2 1\n1 0 0\n0 1 0\n1 1 -2\n"},
        {"brackets_brute", BRACKETS_BRUTE, "(?\?)"},
        {"brackets_dp", BRACKETS_DP, "(?\?)"},
        {"brackets_greedy", BRACKETS_GREEDY, "(?\?)"},
    };
    const char* starts[] = {"--threads", "--queries", "--explain", "--each", "--help", "-", "--", "/", "--threads="};
    std::mt19937 gen(4242);
    for (int k = 0; k < emulated_share(400); ++k) {
        const auto& p = programs[k % 4];
        std::vector<std::string> args;
        int count = std::uniform_int_distribution<int>(1, 3)(gen);
        for (int a = 0; a < count; ++a) {
            std::string arg = gen() % 2 ? starts[gen() % (sizeof starts / sizeof starts[0])] : "";
            int extra = std::uniform_int_distribution<int>(0, gen() % 8 == 0 ? 300 : 12)(gen);
            for (int i = 0; i < extra; ++i) {
                int ch = std::uniform_int_distribution<int>(1, 255)(gen);
                arg += static_cast<char>(gen() % 3 == 0 ? ch : "-=x1?\x1b\n\r\t\x7f\x80\xff/"[gen() % 13]);
            }
            if (arg.empty()) arg = "x";
            args.push_back(arg);
        }
        run_options opt;
        opt.args = args;
        opt.timeout_seconds = 60;
        run_result r = run_program(p.path, p.input, opt);
        std::string context = std::string(p.name) + " run " + std::to_string(k) + " args";
        for (const std::string& a : args) context += " \"" + escape(a) + "\"";
        context += "\nstatus " + std::to_string(r.status) + " stderr \"" + escape(r.err) + "\"";
        ASSERT_TRUE(r.status == 0 || r.status == 1) << context;
        if (r.status == 0) continue;
        ASSERT_TRUE(one_line_message(r.err, p.name)) << context;
        for (size_t i = 0; i + 1 < r.err.size(); ++i) {
            unsigned char ch = static_cast<unsigned char>(r.err[i]);
            ASSERT_TRUE(ch >= 32 && ch < 127) << "byte " << i << ": " << context;
        }
    }
}

// ---- a small stack --------------------------------------------------------------------

// Every program runs in 16 KiB of stack, as a plain build of its steps does: large arrays
// live on the heap. Each case reaches a deep path (the searches, the refusals and their
// messages, a failed read or open) and must give exactly the bytes and status of a run
// without the limit. The environment takes 6 KiB of the 16, standing for the random
// offset (up to 8 KiB) by which a kernel with address randomisation moves the stack's
// top, so that the run is the same each time. Not for a sanitizer build, whose checks
// need far more stack, nor under an emulator, which has its own.
#define CAB_STACK_TESTS 1
#if defined(CAB_PROGRAM_LAUNCHER) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef CAB_STACK_TESTS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#undef CAB_STACK_TESTS
#endif
#endif
#if defined(CAB_STACK_TESTS)
struct stack_case {
    const char* name;
    const char* path;
    std::vector<std::string> args;
    std::string in;
    std::string stdin_path = "";
};

void PrintTo(const stack_case& c, std::ostream* os) { *os << c.name; }

class small_stack : public testing::TestWithParam<stack_case> {};

TEST_P(small_stack, same_bytes_in_16_kib) {
    const stack_case& c = GetParam();
    run_options opt;
    opt.args = c.args;
    opt.stdin_path = c.stdin_path;
    opt.environment = {"PAD=" + std::string(6 * 1024, 'x')};
    run_result free_run = run_program(c.path, c.in, opt);
    ASSERT_TRUE(free_run.status == 0 || free_run.status == 1) << free_run.status;
    opt.stack = 16 * 1024;
    run_result r = run_program(c.path, c.in, opt);
    EXPECT_EQ(r.status, free_run.status);
    EXPECT_EQ(r.err, free_run.err);
    EXPECT_TRUE(r.out == free_run.out) << r.out.size() << " bytes, not " << free_run.out.size();
}

std::string repeated(const std::string& part, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += part;
    return s;
}

const std::string million_wild(1000000, '?');

const stack_case bracket_stacks[] = {
    {"greedy_short", BRACKETS_GREEDY, {}, "(?\?)"},
    {"greedy_million", BRACKETS_GREEDY, {}, repeated("((?)?)?", 150000)},
    {"greedy_too_long", BRACKETS_GREEDY, {}, std::string(6000000, '?')},
    {"greedy_each", BRACKETS_GREEDY, {"--each"}, "(?\?) ((?) " + million_wild},
    {"greedy_each_too_long", BRACKETS_GREEDY, {"--each"}, "(?\? " + std::string(6000000, '?')},
    {"greedy_failed_read", BRACKETS_GREEDY, {}, "", "/"},
    {"greedy_missing_file", BRACKETS_GREEDY, {"/nonexistent/pattern"}, ""},
    {"brute_short", BRACKETS_BRUTE, {}, "(?\?)"},
    {"brute_thirty_wildcards", BRACKETS_BRUTE, {}, std::string(30, '?') + repeated("(()", 300000)},
    {"brute_million_wildcards", BRACKETS_BRUTE, {}, million_wild},
    {"brute_each", BRACKETS_BRUTE, {"--each"}, "(?\?) " + std::string(30, '?') + " " + million_wild},
    {"brute_bad_argument", BRACKETS_BRUTE, {"--\x1b[2J"}, "??"},
    {"dp_short", BRACKETS_DP, {}, "(?\?)"},
    {"dp_table", BRACKETS_DP, {}, repeated("(?)?", 500)},
    {"dp_too_long", BRACKETS_DP, {}, million_wild},
    {"dp_each_too_long", BRACKETS_DP, {"--each"}, "(?\? " + million_wild},
};

INSTANTIATE_TEST_SUITE_P(brackets, small_stack, testing::ValuesIn(bracket_stacks),
                         [](const testing::TestParamInfo<stack_case>& i) { return std::string(i.param.name); });

// nearest_crossing's reader, workers and helper threads: the run goes on a thread with a
// stack of the library's own size when the limit is small.
std::string many_lines_input() {
    std::string s = "250000 3\n";
    unsigned x = 7;
    for (int i = 0; i < 250003; ++i) {
        for (int f = 0; f < 3; ++f) {
            x = x * 1103515245u + 12345u;
            int v = static_cast<int>((x >> 8) % 60001) - 30000;
            if (i >= 250000 && f == 0 && v == 0) v = 1;
            s += std::to_string(v) + (f == 2 ? "\n" : " ");
        }
    }
    return s;
}

const stack_case crossing_stacks[] = {
    {"answers", NEAREST_CROSSING, {"--threads", "1"}, "2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n1 0 3\n"},
    {"answers_on_threads", NEAREST_CROSSING, {"--threads", "4"}, "2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n1 0 3\n"},
    {"some_queries", NEAREST_CROSSING, {"--queries", "2", "--explain"}, "2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n1 0 3\n"},
    {"broken_contract", NEAREST_CROSSING, {}, "3 1\n4194303 4194303 -1\n4194303 4194303 0\n1 0 0\n1 -1 2147483647\n"},
    {"refused_record", NEAREST_CROSSING, {}, "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 x 3\n"},
    {"many_lines", NEAREST_CROSSING, {"--threads", "1"}, many_lines_input()},
    {"many_lines_on_threads", NEAREST_CROSSING, {"--threads", "8"}, many_lines_input()},
    {"many_lines_some_queries", NEAREST_CROSSING, {"--queries", "2-"}, many_lines_input()},
};

INSTANTIATE_TEST_SUITE_P(nearest_crossing, small_stack, testing::ValuesIn(crossing_stacks),
                         [](const testing::TestParamInfo<stack_case>& i) { return std::string(i.param.name); });
#endif

}  // namespace
