// The bulk reading of nearest_crossing's line records (parse_ints, and read_lines on
// one to eight threads, with the default stretches and with stretches of a few bytes)
// against a plain reading of the same bytes: the reader's next() called record by
// record, number by number, as the records were read before bulk parsing. Seeded
// inputs of every shape: numbers of every width and sign, leading zeros, the range
// limits, runs of whitespace, and bad tokens, cut-off input and failed reads placed
// anywhere, read whole, in small chunks or in large ones, so that tokens straddle reads
// and the cuts between stretches. Both readers must give the same status, the same
// lines, ask the source for the same bytes, and read on alike after the records. Last,
// the program itself from a file on one, two and eight threads. The ThreadSanitizer build
// runs the ones on threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <cab/nearest_crossing_input.hpp>
#include <cab/integer_reader.hpp>
#include "common/team.hpp"
#include "nearest_crossing/run_detail.hpp"
#include "process.hpp"
#include "scratch.hpp"

namespace {

using result = cab::int_reader::result;

const std::string whitespace = " \t\n\v\f\r";

bool is_space(char ch) { return ch != '\0' && whitespace.find(ch) != std::string::npos; }

// ---- parse_ints -------------------------------------------------------------------

// The token rule parse_ints keeps, written out: a sign or none, then 1 to 10 digits,
// and a value within the signed 32-bit range; anything else is left to next().
bool plain_take(const std::string& t, int& out) {
    std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    if (t.size() == i || t.size() - i > 10) return false;
    long long v = 0;
    for (std::size_t j = i; j < t.size(); ++j) {
        if (t[j] < '0' || t[j] > '9') return false;
        v = v * 10 + (t[j] - '0');
    }
    if (t[0] == '-') v = -v;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    out = static_cast<int>(v);
    return true;
}

// Tokens near every edge: the widths of the eight-byte reading and past it, the range
// limits, leading zeros, signs alone, glued and foreign bytes.
const std::vector<std::string> edge_tokens = {
    "0", "-0", "+0", "7", "-7", "+7", "42", "999", "-1000", "32767", "-32768", "123456", "-123456",
    "1234567", "-1234567", "+1234567", "12345678", "-12345678", "+12345678", "99999999", "123456789",
    "-123456789", "1000000000", "2147483647", "-2147483648", "+2147483647", "2147483648", "-2147483649",
    "4294967296", "9999999999", "-9999999999", "10000000000", "18446744073709551616", "00000000001",
    "0000000000000000000000042", "-000000000000000002147483648", "0123", "-00", "+", "-", "--1", "+-1",
    "1-", "12a", "-2.5", "7,", "x", "a1", std::string("12\0", 3), "\x80", "1\xff", "9/", "9:", "/9", ":9",
    "\x01" "5", "5\x7f", "3e5", "0x10"};

std::string random_token(std::mt19937& gen) {
    switch (gen() % 4) {
        case 0: return edge_tokens[gen() % edge_tokens.size()];
        case 1: {
            std::string t = gen() % 2 ? "-" : gen() % 2 ? "+" : "";
            std::size_t len = 1 + gen() % 13;
            for (std::size_t i = 0; i < len; ++i) t += static_cast<char>('0' + gen() % 10);
            return t;
        }
        case 2: return std::to_string(static_cast<int>(gen()));
        default: return std::to_string(static_cast<int>(gen() % 65535) - 32767);
    }
}

std::string random_space(std::mt19937& gen) {
    std::string s(1 + (gen() % 8 == 0 ? gen() % 5 : 0), ' ');
    for (char& ch : s) ch = whitespace[gen() % whitespace.size()];
    return s;
}

// Stretches of tokens, each ending in whitespace, taken at most max numbers at a time.
TEST(parse_ints, takes_plain_tokens_and_stops_before_others) {
    std::mt19937 gen(1);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> tokens(gen() % 12);
        for (std::string& t : tokens) t = random_token(gen);
        std::string text = gen() % 3 == 0 ? random_space(gen) : "";
        std::vector<std::size_t> start, stop;
        for (const std::string& t : tokens) {
            start.push_back(text.size());
            text += t;
            stop.push_back(text.size());
            text += random_space(gen);
        }
        const std::size_t max = gen() % 4 == 0 ? gen() % 4 : 100;
        // What a plain reading takes, and where it leaves p: after the last number taken
        // when max stops it, at the token it does not take, or at the end.
        std::vector<int> want;
        std::size_t want_at = text.size();
        for (std::size_t i = 0; i < tokens.size() && max > 0; ++i) {
            int v = 0;
            if (!plain_take(tokens[i], v)) {
                want_at = start[i];
                break;
            }
            want.push_back(v);
            if (want.size() == max) {
                want_at = stop[i];
                break;
            }
        }
        if (max == 0) want_at = 0;
        // Padding after the stretch is never read: the reader sees only [p, end).
        std::vector<char> mem(text.begin(), text.end());
        std::vector<int> got(max + 1, 12345);
        const char* p = mem.data();
        std::size_t k = cab::parse_ints(p, mem.data() + mem.size(), got.data(), max);
        SCOPED_TRACE("round " + std::to_string(round) + ": '" + text + "'");
        ASSERT_EQ(k, want.size());
        for (std::size_t i = 0; i < k; ++i) ASSERT_EQ(got[i], want[i]) << "number " << i;
        ASSERT_EQ(got[k], 12345);
        ASSERT_EQ(static_cast<std::size_t>(p - mem.data()), want_at);
    }
}

// Every edge token alone, at every distance from the end of the stretch, so that each
// is read by bytes and by eight-byte words.
TEST(parse_ints, edge_tokens_at_every_distance_from_the_end) {
    for (const std::string& t : edge_tokens) {
        for (std::size_t pad = 1; pad <= 12; ++pad) {
            std::string text = t + std::string(pad, pad % 2 ? '\n' : ' ');
            int want = 0, got = 777;
            bool take = plain_take(t, want);
            const char* p = text.data();
            std::size_t k = cab::parse_ints(p, text.data() + text.size(), &got, 1);
            EXPECT_EQ(k, take ? 1u : 0u) << "'" << t << "' pad " << pad;
            if (take) {
                EXPECT_EQ(got, want) << t;
                EXPECT_EQ(p, text.data() + t.size()) << t;
            } else {
                EXPECT_EQ(got, 777) << t;
                EXPECT_EQ(p, text.data()) << t;
            }
        }
    }
}

// A stretch of tokens, each followed by whitespace, and where each starts and stops.
struct stretch {
    std::string text;
    std::vector<std::string> tokens;
    std::vector<std::size_t> start, stop;

    void add(const std::string& token, const std::string& space) {
        start.push_back(text.size());
        text += token;
        stop.push_back(text.size());
        tokens.push_back(token);
        text += space;
    }
};

// parse_ints on a copy of the stretch of just its size (so that AddressSanitizer catches
// a read past its end), at most max numbers, against plain_take token by token: the
// same numbers, and p after the last one taken when max stops it, at the first token not
// taken, or at the end.
void check_stretch(const stretch& st, std::size_t max, const std::string& what) {
    std::vector<int> want;
    std::size_t want_at = st.text.size();
    for (std::size_t i = 0; i < st.tokens.size() && max > 0; ++i) {
        int v = 0;
        if (!plain_take(st.tokens[i], v)) {
            want_at = st.start[i];
            break;
        }
        want.push_back(v);
        if (want.size() == max) {
            want_at = st.stop[i];
            break;
        }
    }
    if (max == 0) want_at = 0;
    std::unique_ptr<char[]> mem(new char[st.text.size()]);
    std::memcpy(mem.get(), st.text.data(), st.text.size());
    std::vector<int> got(want.size() + 1, 12345);
    const char* p = mem.get();
    std::size_t k = cab::parse_ints(p, mem.get() + st.text.size(), got.data(), max);
    SCOPED_TRACE(what);
    ASSERT_EQ(k, want.size());
    for (std::size_t i = 0; i < k; ++i) ASSERT_EQ(got[i], want[i]) << "number " << i;
    ASSERT_EQ(got[k], 12345);
    ASSERT_EQ(static_cast<std::size_t>(p - mem.get()), want_at);
}

// A number parse_ints takes, of any width from 1 to 11 bytes with its sign.
std::string plain_token(std::mt19937& gen) {
    switch (gen() % 4) {
        case 0: return std::to_string(static_cast<int>(gen()));
        case 1: return std::to_string(static_cast<int>(gen() % 65535) - 32767);
        case 2: return (gen() % 2 ? "+" : "") + std::to_string(gen() % 1000);
        default: {
            std::string t = gen() % 3 == 0 ? "-" : "";
            std::size_t len = 1 + gen() % 9;
            for (std::size_t i = 0; i < len; ++i) t += static_cast<char>('0' + gen() % 10);
            return t;
        }
    }
}

// The bulk reading looks at 32 bytes at a time and at up to 16 from a token's start:
// every edge token, and every byte value glued to a number, is placed at each offset
// from 64 to 127 of the stretch (every place in a block of 32 and 64, and in the last
// 64 bytes, read one by one), between plain numbers, with the stretch ending from 0 to
// 80 bytes after it; the numbers before it must all be taken and the reading stop there.
TEST(parse_ints, odd_tokens_at_every_offset_of_a_block) {
    std::mt19937 gen(7);
    std::vector<std::string> odd = edge_tokens;
    for (int ch = 0; ch < 256; ++ch)
        if (!is_space(static_cast<char>(ch))) odd.push_back("12" + std::string(1, static_cast<char>(ch)) + "4");
    odd.push_back("12345678901234567");
    odd.push_back("-000000000000009");
    odd.push_back("+00000000000000000000000000000000000000000000009");
    for (const std::string& t : odd) {
        for (std::size_t at = 64; at < 128; ++at) {
            stretch st;
            while (st.text.size() + 12 < at) st.add(plain_token(gen), random_space(gen));
            if (st.text.empty()) st.text = " ";
            while (st.text.size() < at) st.text += whitespace[gen() % whitespace.size()];
            st.add(t, random_space(gen));
            const std::size_t after = gen() % 81;
            while (st.text.size() < at + t.size() + after) st.add(plain_token(gen), random_space(gen));
            const std::size_t max = gen() % 4 == 0 ? st.tokens.size() - 1 - gen() % 3 : 1000;
            check_stretch(st, max, "'" + t + "' at " + std::to_string(at) + ": '" + st.text + "'");
        }
    }
}

// Long stretches, mostly of numbers parse_ints takes, with whitespace runs of every
// length (past a block too), odd tokens rarely, and max anywhere.
TEST(parse_ints, long_stretches_against_the_token_rule) {
    std::mt19937 gen(11);
    for (int round = 0; round < 4000; ++round) {
        stretch st;
        if (gen() % 3 == 0) st.text = random_space(gen);
        const std::size_t count = 1 + gen() % 200;
        for (std::size_t i = 0; i < count; ++i) {
            std::string space = random_space(gen);
            if (gen() % 40 == 0) space = std::string(1 + gen() % 80, whitespace[gen() % whitespace.size()]);
            st.add(gen() % 150 == 0 ? random_token(gen) : plain_token(gen), space);
        }
        const std::size_t max = gen() % 5 == 0 ? gen() % (count + 1) : count + 10;
        check_stretch(st, max, "round " + std::to_string(round) + ": '" + st.text + "'");
    }
}

// ---- whole_groups and reading in place ------------------------------------------------

// whole_groups on a copy of just the stretch's size, against counting token ends one
// byte at a time: a token is any run of bytes that are not whitespace (control bytes,
// the zero byte and bytes past 127 too), the k-th, 2k-th, ... end closes a group, and
// the cut falls after the whitespace byte that closes the last group taken. Stretches
// up to a few hundred bytes, so that the 64-byte masks, the bytes after them and a group
// ending on every side of a mask's edge are all met, with k from 1 to 4 and any max.
TEST(parse_ints, whole_groups_count_token_ends) {
    std::mt19937 gen(17);
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (int round = 0; round < 20000; ++round) {
        std::string text = gen() % 3 == 0 ? random_space(gen) : "";
        const int count = static_cast<int>(gen() % 90);
        for (int i = 0; i < count; ++i) {
            if (gen() % 10 == 0) {
                std::string odd(1 + gen() % 4, '\0');
                for (char& c : odd) c = static_cast<char>(gen() % 2 ? gen() % 32 : 127 + gen() % 129);
                for (char& c : odd)
                    if (is_space(c)) c = 'z';
                text += odd;
            } else {
                text += gen() % 8 == 0 ? random_token(gen) : plain_token(gen);
            }
            text += gen() % 20 == 0 ? std::string(1 + gen() % 70, ' ') : random_space(gen);
        }
        if (gen() % 3 == 0 && !text.empty()) text.resize(gen() % text.size());  // may end inside a token
        const std::size_t k = 1 + gen() % 4;
        const std::size_t max = gen() % 4 == 0 ? gen() % 5 : gen() % 3 == 0 ? 1000 : gen() % 40;
        std::size_t ends = 0, groups = 0, cut = 0;
        bool in_token = false;
        for (std::size_t i = 0; i < text.size() && groups < max; ++i) {
            const bool sp = is_space(text[i]);
            if (sp && in_token && ++ends % k == 0) {
                ++groups;
                cut = i + 1;
            }
            in_token = !sp;
        }
        std::unique_ptr<char[]> mem(new char[text.size() + 1]);
        std::memcpy(mem.get(), text.data(), text.size());
        const char* got_cut = nullptr;
        const std::size_t got = cab::whole_groups(mem.get(), mem.get() + text.size(), k, max, got_cut);
        SCOPED_TRACE("round " + std::to_string(round) + ", k " + std::to_string(k) + ", max " + std::to_string(max));
        ASSERT_EQ(got, groups);
        ASSERT_EQ(static_cast<std::size_t>(got_cut - mem.get()), cut);
    }
}

// A reader in place over a copy gives what a reader over the same bytes in memory
// gives: numbers, verdicts, a refused token's text, the end; the bytes after the copy's
// are never looked at.
TEST(int_reader, in_place_reads_as_over_memory) {
    std::mt19937 gen(23);
    for (int round = 0; round < 3000; ++round) {
        std::string text = gen() % 4 == 0 ? random_space(gen) : "";
        const int count = static_cast<int>(gen() % 40);
        for (int k = 0; k < count; ++k) text += random_token(gen) + random_space(gen);
        if (gen() % 4 == 0) text += random_token(gen);
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('7');  // overwritten: the zero byte after the bytes
        cab::int_reader memory(text.data(), text.size());
        ASSERT_TRUE(memory.init().ok());
        cab::int_reader place(text.data(), 0);
        place.read_in_place(copy.data(), text.size());
        const std::string what = "round " + std::to_string(round) + ": '" + text + "'";
        for (int k = 0; k < count + 3; ++k) {
            int x = 31, y = 31;
            const result rx = place.next(x), ry = memory.next(y);
            ASSERT_EQ(rx, ry) << what << ", number " << k;
            ASSERT_EQ(x, y) << what << ", number " << k;
            ASSERT_EQ(place.stuck(), memory.stuck()) << what;
            ASSERT_EQ(place.at_end(), memory.at_end()) << what;
            if (rx == cab::int_reader::glued || rx == cab::int_reader::word) {
                ASSERT_STREQ(place.token(), memory.token()) << what;
            }
        }
    }
}

// ---- read_lines against the plain reading ------------------------------------------

// A source over text up to cut, in chunks of 1 to most bytes from a seeded generator,
// then the end (error 0) or a failed read with errno error. It counts what it handed
// out and checks that it is never asked again after the end or the error.
struct chunked {
    const std::string* text;
    std::size_t cut, most;
    int error;
    std::mt19937_64 gen;
    std::size_t pos = 0, calls = 0;
    bool over = false, asked_after = false;
};

long chunk_source(void* ctx, char* buf, std::size_t cap, int* error) {
    chunked& c = *static_cast<chunked*>(ctx);
    ++c.calls;
    if (c.over) c.asked_after = true;
    if (c.pos == c.cut) {
        c.over = true;
        if (c.error == 0) return 0;
        *error = c.error;
        return -1;
    }
    std::size_t len = 1 + static_cast<std::size_t>(c.gen() % c.most);
    if (len > c.cut - c.pos) len = c.cut - c.pos;
    if (len > cap) len = cap;
    std::memcpy(buf, c.text->data() + c.pos, len);
    c.pos += len;
    return static_cast<long>(len);
}

// What a read that gave no number means, as the records are worded.
cab::status plain_refused(const cab::int_reader& in, result r, long long index) {
    if (r == cab::int_reader::range) return cab::fail(cab::errc::out_of_range, cab::place::line_record, index);
    if (in.read_errno() != 0) {
        cab::status s = cab::fail(cab::errc::read_failed, cab::place::line_record, index);
        s.sys_errno = in.read_errno();
        return s;
    }
    const bool token = r == cab::int_reader::glued || r == cab::int_reader::word;
    cab::status s = cab::fail(token ? cab::errc::not_a_number : cab::errc::incomplete, cab::place::line_record, index);
    if (token) s.detail = in.token();
    return s;
}

// The records one number at a time; a record is zero until its numbers are read.
cab::status plain_lines(cab::int_reader& in, int n, cab::line* out) {
    for (int i = 0; i < n; ++i) {
        out[i] = {0, 0, 0};
        int* fields[3] = {&out[i].a, &out[i].b, &out[i].c};
        for (int* f : fields) {
            result r = in.next(*f);
            if (r != cab::int_reader::ok) return plain_refused(in, r, i + 1);
        }
    }
    return {};
}

struct shape {
    int lines;
    std::size_t most;  // largest chunk; 0 for the reader over memory
    int wide;          // 0: |x| <= 32767, 1: any int, 2: any token rule
};

// n lines (the counts are read by the caller's reader, not here), then a few queries;
// perhaps one bad token somewhere, perhaps a long run of whitespace.
std::string make_records(std::mt19937& gen, int n, int wide) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 22 + 64);
    const std::size_t numbers = 3 * static_cast<std::size_t>(n) + 6;
    const std::size_t bad_at = gen() % 3 == 0 ? numbers : gen() % numbers;
    const std::size_t long_space_at = gen() % 4 == 0 ? gen() % numbers : numbers;
    for (std::size_t k = 0; k < numbers; ++k) {
        std::string t;
        if (k == bad_at) {
            t = edge_tokens[gen() % edge_tokens.size()];
        } else if (wide == 0) {
            t = std::to_string(static_cast<int>(gen() % 65535) - 32767);
        } else if (wide == 1 || gen() % 16 != 0) {
            t = std::to_string(static_cast<int>(gen()));
        } else {
            int v = 0;
            do t = random_token(gen);
            while (!plain_take(t, v));
        }
        text += t;
        if (k == long_space_at)
            text += std::string(1 + gen() % 400000, gen() % 2 ? ' ' : '\n');
        else
            text += k % 3 == 2 ? "\n" : gen() % 32 == 0 ? random_space(gen) : " ";
    }
    return text;
}

void expect_same(const cab::status& got, const cab::status& want, const std::string& what) {
    EXPECT_EQ(static_cast<int>(got.code), static_cast<int>(want.code)) << what;
    EXPECT_EQ(static_cast<int>(got.where), static_cast<int>(want.where)) << what;
    EXPECT_EQ(got.index, want.index) << what;
    EXPECT_EQ(got.sys_errno, want.sys_errno) << what;
    ASSERT_EQ(got.detail != nullptr, want.detail != nullptr) << what;
    if (got.detail) {
        EXPECT_STREQ(got.detail, want.detail) << what;
    }
}

// One input read both ways with one plan (thread count, stretch size), on a team of the
// reading's own or on crew.
void compare(const std::string& text, std::size_t cut, int error, std::size_t most, std::uint64_t seed, int n,
             const cab::line_plan& plan, const std::string& what, cab::team* crew = nullptr) {
    const int threads = plan.threads;
    chunked fast_src{&text, cut, most ? most : 1, error, std::mt19937_64(seed)};
    chunked plain_src = fast_src;
    const bool memory = most == 0;  // the reader over memory: cut and error do not apply
    cab::int_reader fast =
        memory ? cab::int_reader(text.data(), text.size()) : cab::int_reader(chunk_source, &fast_src);
    cab::int_reader plain =
        memory ? cab::int_reader(text.data(), text.size()) : cab::int_reader(chunk_source, &plain_src);
    ASSERT_TRUE(fast.init().ok());
    ASSERT_TRUE(plain.init().ok());
    const cab::line untouched{-5, -6, -7};
    std::vector<cab::line> got(static_cast<std::size_t>(n), untouched), want(static_cast<std::size_t>(n), untouched);
    cab::status gs = crew ? cab::detail::read_lines_on(fast, n, got.data(), plan, *crew)
                          : cab::read_lines(fast, n, got.data(), plan);
    cab::status ws = plain_lines(plain, n, want.data());
    expect_same(gs, ws, what);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const cab::line& g = got[i];
        const cab::line& w = want[i];
        if (g.a != w.a || g.b != w.b || g.c != w.c) {
            ADD_FAILURE() << what << ": line " << i + 1 << " is " << g.a << ' ' << g.b << ' ' << g.c << ", wanted "
                          << w.a << ' ' << w.b << ' ' << w.c;
            return;
        }
    }
    // No byte more was asked for, and the reading goes on from the same place. Only a
    // bad record may be found after one read more: several threads read the next block
    // ahead where well-formed records must go on past the buffered ones.
    const bool read_ahead = threads > 1 && !ws.ok();
    if (read_ahead) {
        EXPECT_LE(fast_src.calls, plain_src.calls + 1) << what;
    } else {
        EXPECT_EQ(fast_src.pos, plain_src.pos) << what;
        EXPECT_EQ(fast_src.calls, plain_src.calls) << what;
    }
    EXPECT_FALSE(fast_src.asked_after) << what;
    for (int k = 0; k < 8; ++k) {
        int g = 31, w = 31;
        result gr = fast.next(g), wr = plain.next(w);
        ASSERT_EQ(gr, wr) << what << ": read " << k << " after the records";
        EXPECT_EQ(g, w) << what;
        EXPECT_EQ(fast.stuck(), plain.stuck()) << what;
        EXPECT_EQ(fast.at_end(), plain.at_end()) << what;
        EXPECT_EQ(fast.read_errno(), plain.read_errno()) << what;
        if (gr == cab::int_reader::glued) {
            EXPECT_STREQ(fast.token(), plain.token()) << what;
        }
    }
    if (!read_ahead) {
        EXPECT_EQ(fast_src.pos, plain_src.pos) << what;
    }
}

// A number that a failed read cuts off is a failed read, not the digits before it
// (which gave a wrong answer with status 0 when it was the input's last): in one read
// or split over two, and the numbers before it as they were.
TEST(int_reader, number_cut_off_by_a_failed_read_fails) {
    const std::string text = "12 -345 6789";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t most : {std::size_t(1), std::size_t(3), std::size_t(64)}) {
            chunked src{&text, cut, most, EIO, std::mt19937_64(cut)};
            cab::int_reader in(chunk_source, &src);
            ASSERT_TRUE(in.init().ok());
            // The numbers that end before the cut, at whitespace.
            std::vector<int> want;
            if (cut > 2) want.push_back(12);
            if (cut > 7) want.push_back(-345);
            for (int w : want) {
                int v = 0;
                ASSERT_EQ(in.next(v), cab::int_reader::ok) << "cut " << cut;
                EXPECT_EQ(v, w) << "cut " << cut;
            }
            int v = 77;
            EXPECT_EQ(in.next(v), cab::int_reader::failed) << "cut " << cut << ", chunks of " << most;
            EXPECT_EQ(v, 77);
            EXPECT_EQ(in.read_errno(), EIO) << "cut " << cut;
            EXPECT_FALSE(in.at_end()) << "cut " << cut;
        }
    }
}

// ---- int_reader::read_ahead ---------------------------------------------------------

// A read ahead changes when the source is asked, never what the reader gives: numbers
// read by next() with read_ahead() called at random moments between them, against the
// same reading without it, from sources that give small chunks (so that tokens straddle
// the blocks) and end, end early or fail, over every kind of token.
TEST(int_reader, read_ahead_changes_nothing_the_reader_gives) {
    std::mt19937 gen(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text = gen() % 4 == 0 ? random_space(gen) : "";
        const int count = static_cast<int>(gen() % 60);
        for (int k = 0; k < count; ++k) text += random_token(gen) + random_space(gen);
        if (gen() % 4 == 0) text += random_token(gen);  // no whitespace after the last
        const std::size_t cut = gen() % 2 ? text.size() : gen() % (text.size() + 1);
        const int error = gen() % 3 == 0 ? EIO : 0;
        chunked ahead_src{&text, cut, 1 + gen() % 24, error, std::mt19937_64(round)};
        chunked plain_src = ahead_src;
        cab::int_reader ahead(chunk_source, &ahead_src), plain(chunk_source, &plain_src);
        ASSERT_TRUE(ahead.init().ok());
        ASSERT_TRUE(plain.init().ok());
        const std::string what = "round " + std::to_string(round) + ": '" + text + "'";
        for (int k = 0; k < count + 3; ++k) {
            if (gen() % 3 == 0) ahead.read_ahead();
            int x = 31, y = 31;
            result rx = ahead.next(x), ry = plain.next(y);
            ASSERT_EQ(rx, ry) << what << ", number " << k;
            ASSERT_EQ(x, y) << what << ", number " << k;
            ASSERT_EQ(ahead.stuck(), plain.stuck()) << what;
            ASSERT_EQ(ahead.at_end(), plain.at_end()) << what;
            ASSERT_EQ(ahead.read_errno(), plain.read_errno()) << what;
            if (rx == cab::int_reader::glued) {
                ASSERT_STREQ(ahead.token(), plain.token()) << what;
            }
        }
        EXPECT_FALSE(ahead_src.asked_after) << what;
    }
}

// The same with the default stretches.
void compare(const std::string& text, std::size_t cut, int error, std::size_t most, std::uint64_t seed, int n,
             int threads, const std::string& what) {
    cab::line_plan plan;
    plan.threads = threads;
    compare(text, cut, error, most, seed, n, plan, what);
}

// Inputs of one shape: whole, cut short, or ending in a failed read, anywhere.
void differential(const shape& s, int inputs, unsigned seed0) {
    for (int i = 0; i < inputs; ++i) {
        const unsigned seed = seed0 + static_cast<unsigned>(i);
        std::mt19937 gen(seed);
        const int n = s.lines + static_cast<int>(gen() % 1000);
        const std::string text = make_records(gen, n, s.wide);
        std::size_t cut = text.size();
        int error = 0;
        switch (gen() % 4) {
            case 0: cut = gen() % (text.size() + 1); break;
            case 1: cut = gen() % (text.size() + 1), error = EIO; break;
            case 2: error = EBADF; break;
            default: break;
        }
        for (int threads : {1, 2, 3, 8}) {
            compare(text, cut, error, s.most, seed, n, threads,
                    "seed " + std::to_string(seed) + ", " + std::to_string(n) + " lines, cut " + std::to_string(cut) +
                        " of " + std::to_string(text.size()) + ", threads " + std::to_string(threads));
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// Few lines: bulk parsing on one thread only, across reads of every size.
TEST(read_lines, few_lines_in_small_chunks) { differential({0, 64, 2}, 400, 100); }
TEST(read_lines, few_lines_in_large_chunks) { differential({500, 1 << 14, 2}, 200, 1000); }
TEST(read_lines, few_lines_from_memory) { differential({500, 0, 1}, 100, 2000); }

// Enough lines for several threads: each block cut into stretches, bad tokens in any
// of them or on the cuts between, the last record anywhere, cut-off input and failed
// reads.
TEST(read_lines_threads, many_lines_from_memory) { differential({cab::split_lines, 0, 0}, 12, 3000); }
TEST(read_lines_threads, many_lines_in_large_chunks) {
    differential({cab::split_lines, cab::int_reader::block_size, 0}, 12, 4000);
}
TEST(read_lines_threads, many_wide_lines_in_large_chunks) {
    differential({cab::split_lines, cab::int_reader::block_size, 2}, 8, 5000);
}
TEST(read_lines_threads, many_lines_in_pipe_sized_chunks) { differential({cab::split_lines, 1 << 16, 0}, 4, 6000); }

// A bad token at each place around the middle of the first block of the reader over
// memory, where two of the default stretches meet however many there are: every kind
// of bad token on the bytes before, on and after the cut.
TEST(read_lines_threads, bad_token_around_the_middle_cut) {
    std::mt19937 gen(7);
    const int n = cab::split_lines + 10;
    std::string clean;
    for (int k = 0; k < 3 * n + 3; ++k)
        clean += std::to_string(static_cast<int>(gen() % 65535) - 32767) + (k % 3 == 2 ? "\n" : " ");
    std::size_t whole = cab::int_reader::block_size;
    while (!is_space(clean[whole - 1])) --whole;
    const std::size_t middle = whole / 2;
    for (const char* bad : {"1a", "2147483648", "-", "\x01"}) {
        for (std::size_t at = middle - 48; at < middle + 48; at += 4) {
            std::size_t from = at;
            while (from > 0 && !is_space(clean[from - 1])) --from;
            std::string text = clean.substr(0, from) + bad + clean.substr(from);
            for (int threads : {1, 2, 8}) {
                compare(text, text.size(), 0, 0, at, n, threads,
                        std::string(bad) + " at " + std::to_string(from) + ", threads " + std::to_string(threads));
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// A plan with stretches of a few bytes on few lines, so that short inputs are cut into
// many stretches: drawn from the generator.
cab::line_plan small_plan(std::mt19937& gen) {
    cab::line_plan plan;
    plan.threads = 2 + static_cast<int>(gen() % 7);
    plan.least_lines = 1;
    plan.stretch = 1 + gen() % 48;
    return plan;
}

std::string plan_text(const cab::line_plan& plan) {
    return "threads " + std::to_string(plan.threads) + ", stretches of " + std::to_string(plan.stretch);
}

// Short inputs of every shape on small stretches, 2 to 8 threads, from memory and in
// chunks of 1 to 64 bytes (so that a stretch may be a token or less, and the buffered
// bytes end anywhere among them), whole, cut short or ending in a failed read.
TEST(read_lines_threads, small_stretches_on_many_threads) {
    for (unsigned seed = 9000; seed < 9600; ++seed) {
        std::mt19937 gen(seed);
        const int n = 1 + static_cast<int>(gen() % 300);
        const std::string text = make_records(gen, n, static_cast<int>(gen() % 3));
        std::size_t cut = text.size();
        int error = 0;
        switch (gen() % 4) {
            case 0: cut = gen() % (text.size() + 1); break;
            case 1: cut = gen() % (text.size() + 1), error = EIO; break;
            default: break;
        }
        const std::size_t most = gen() % 3 == 0 ? 0 : 1 + gen() % 64;
        const cab::line_plan plan = small_plan(gen);
        compare(text, cut, error, most, seed, n, plan,
                "seed " + std::to_string(seed) + ", " + std::to_string(n) + " lines, cut " + std::to_string(cut) +
                    " of " + std::to_string(text.size()) + ", chunks " + std::to_string(most) + ", " + plan_text(plan));
        if (testing::Test::HasFatalFailure()) return;
    }
}

// One team for many readings, as the runner keeps it for the query after its reading:
// its helpers started ahead or by the first round, kept from one reading to the next
// with other calls on them between (as a query's passes make), and now and then ended,
// or started for more threads than a reading takes; every reading as the plain one.
TEST(read_lines_threads, one_team_for_many_readings) {
    cab::team crew;
    std::vector<int> seen(64);
    for (unsigned seed = 9700; seed < 9900; ++seed) {
        std::mt19937 gen(seed);
        switch (gen() % 6) {
            case 0: crew.hire(2 + static_cast<int>(gen() % 8)); break;
            case 1: crew.dismiss(); break;
            case 2: {
                const int parts = 1 + static_cast<int>(gen() % 64);
                std::fill(seen.begin(), seen.end(), 0);
                crew.run(parts, 1 + static_cast<int>(gen() % 8), [&](int k) { ++seen[static_cast<std::size_t>(k)]; });
                for (int k = 0; k < 64; ++k) ASSERT_EQ(seen[static_cast<std::size_t>(k)], k < parts ? 1 : 0) << "seed " << seed;
                break;
            }
            default: break;
        }
        const int n = 1 + static_cast<int>(gen() % 300);
        const std::string text = make_records(gen, n, static_cast<int>(gen() % 3));
        const std::size_t cut = gen() % 4 == 0 ? gen() % (text.size() + 1) : text.size();
        const std::size_t most = gen() % 3 == 0 ? 0 : 1 + gen() % 64;
        const cab::line_plan plan = small_plan(gen);
        compare(text, cut, 0, most, seed, n, plan,
                "seed " + std::to_string(seed) + ", " + std::to_string(n) + " lines, cut " + std::to_string(cut) +
                    ", chunks " + std::to_string(most) + ", " + plan_text(plan) + ", one team",
                &crew);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// One short clean input with each of its numbers in turn replaced by a bad token (or a
// number that only the reader takes, with a long run of leading zeros), on small
// stretches: the token falls at every place among the cuts, first, last or alone in its
// stretch, and the message must be the one-thread reader's.
TEST(read_lines_threads, bad_token_at_every_place_among_small_stretches) {
    std::mt19937 gen(21);
    const int n = 40;
    std::vector<std::string> numbers;
    for (int k = 0; k < 3 * n + 3; ++k) numbers.push_back(std::to_string(static_cast<int>(gen() % 2001) - 1000));
    const char* bads[] = {"1a", "2147483648", "-", "\x01", "00000000000000000042", "7\\", "+"};
    int round = 0;
    for (std::size_t at = 0; at < numbers.size(); ++at) {
        for (const char* bad : bads) {
            std::string text;
            for (std::size_t k = 0; k < numbers.size(); ++k) text += (k == at ? bad : numbers[k]) + (k % 3 == 2 ? "\n" : " ");
            for (int pick = 0; pick < 2; ++pick, ++round) {
                std::mt19937 plans(static_cast<unsigned>(round));
                const cab::line_plan plan = small_plan(plans);
                const std::size_t most = pick == 0 ? 0 : 1 + plans() % 24;
                compare(text, text.size(), 0, most, static_cast<std::uint64_t>(round), n, plan,
                        std::string("'") + bad + "' as number " + std::to_string(at + 1) + ", chunks " +
                            std::to_string(most) + ", " + plan_text(plan));
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// Numbers that parse_ints leaves to the reader (leading zeros past ten digits) in many
// places of a long input, a few of them bad: each is read by the reader where its
// stretch stopped, the stretch's rest parsed after it, and the stretches after it count
// as they were parsed.
TEST(read_lines_threads, numbers_left_to_the_reader_in_many_stretches) {
    for (unsigned seed = 300; seed < 340; ++seed) {
        std::mt19937 gen(seed);
        const int n = 2000 + static_cast<int>(gen() % 20000);
        const unsigned odd = 2 + gen() % 40;  // one number in odd has leading zeros
        std::string text;
        const std::size_t bad_at = gen() % 2 ? 3 * static_cast<std::size_t>(n) : gen() % (3 * static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < 3 * static_cast<std::size_t>(n) + 3; ++k) {
            const std::string v = std::to_string(static_cast<int>(gen()));
            if (k == bad_at)
                text += v + "x";
            else
                text += gen() % odd == 0 ? (v[0] == '-' ? "-00000000000" + v.substr(1) : "+000000000000" + v) : v;
            text += gen() % 5 == 0 ? "\n" : " ";
        }
        cab::line_plan plan;
        plan.threads = 2 + static_cast<int>(gen() % 7);
        plan.least_lines = 1;
        plan.stretch = std::size_t(64) << (gen() % 8);
        const std::size_t most = gen() % 2 ? 0 : std::size_t(1) << (8 + gen() % 10);
        compare(text, text.size(), 0, most, seed, n, plan,
                "seed " + std::to_string(seed) + ", one in " + std::to_string(odd) + ", chunks " +
                    std::to_string(most) + ", " + plan_text(plan));
        if (testing::Test::HasFatalFailure()) return;
    }
}

// The records end inside a stretch that is split, right after them the end of the input
// or a few more numbers: short numbers at the end make the estimate of where the
// records end (from the longer numbers before) run past them, so the second half reads
// numbers beyond the last record, which must not count. Every count of numbers after
// the records, read whole and in large chunks.
TEST(read_lines_threads, records_end_in_a_split_stretch) {
    std::mt19937 gen(11);
    for (int extra : {0, 1, 2, 3, 4, 7}) {
        for (int dense : {110000, 125000, 140000}) {
            std::string text;
            int numbers = 0;
            while (text.size() < cab::int_reader::block_size + 150000) {
                text += std::to_string(10000 + gen() % 90000) + " ";
                ++numbers;
            }
            for (int k = 0; k < dense || numbers % 3 != 0; ++k, ++numbers) text += k % 2 ? "7\n" : "-8 ";
            const int n = numbers / 3;
            ASSERT_GE(n, cab::split_lines);
            for (int k = 0; k < extra; ++k) text += std::to_string(k) + " ";
            for (std::size_t most : {std::size_t(0), cab::int_reader::block_size})
                for (int threads : {1, 2, 8}) {
                    compare(text, text.size(), 0, most, static_cast<std::uint64_t>(dense + extra), n, threads,
                            std::to_string(extra) + " after " + std::to_string(dense) + " short numbers, chunks " +
                                std::to_string(most) + ", threads " + std::to_string(threads));
                    if (testing::Test::HasFatalFailure()) return;
                }
        }
    }
}

// The program from a file (full reads, so blocks are cut into stretches) on one, two
// and eight threads: the same answers, or the same message naming the same first bad
// record, wherever it is.
TEST(read_lines_threads, program_reads_many_lines_alike) {
    std::mt19937 gen(13);
    const int n = cab::split_lines + 20000;
    std::vector<std::string> numbers;
    for (int k = 0; k < 3 * n; ++k) numbers.push_back(std::to_string(static_cast<int>(gen() % 65535) - 32767));
    struct bad_case {
        int record;  // from 1; 0 for none
        const char* token;
        const char* message;  // after "line record K: "
    };
    const bad_case cases[] = {{0, "", ""},
                              {1, "12a", "not an integer: '12a'"},
                              {40000, "-2.5", "not an integer: '-2.5'"},
                              {70001, "2147483648", "number out of range"},
                              {n - 1, "1\x01", "not an integer: '1\\x01'"},
                              {n - 1, "1\\", "not an integer: '1\\x5c'"},
                              {n - 2, "x", "not an integer: 'x'"},
                              {n, "", "incomplete line record"}};
    const scratch_dir scratch;
    const std::string path = scratch.file("records_test_input");
    for (const bad_case& c : cases) {
        std::string text = std::to_string(n) + " 2\n";
        for (int k = 0; k < 3 * n; ++k) {
            const bool here = c.record > 0 && k == 3 * (c.record - 1) + 1;
            if (here && c.record == n && !*c.token) break;  // the input ends inside the last record
            text += here ? c.token : numbers[static_cast<std::size_t>(k)];
            text += k % 3 == 2 ? "\n" : " ";
        }
        if (c.record == 0) text += "3 -7 11\n1 1 -2\n";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(std::fclose(f), 0);
        run_options opt;
        opt.stdin_path = path;
        opt.args = {"--threads", "1"};
        run_result one = run_program(NEAREST_CROSSING, "", opt);
        SCOPED_TRACE("bad record " + std::to_string(c.record));
        for (const char* threads : {"2", "8"}) {
            opt.args = {"--threads", threads};
            run_result many = run_program(NEAREST_CROSSING, "", opt);
            EXPECT_EQ(many.out, one.out) << threads << " threads";
            EXPECT_EQ(many.err, one.err) << threads << " threads";
            EXPECT_EQ(many.status, one.status) << threads << " threads";
        }
        if (c.record == 0) {
            EXPECT_EQ(one.status, 0) << one.err;
            EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 2) << one.out;
        } else {
            EXPECT_EQ(one.err, "nearest_crossing: line record " + std::to_string(c.record) + ": " + c.message + "\n");
            EXPECT_EQ(one.status, 1);
        }
    }
    std::remove(path.c_str());
}

}  // namespace
