// Fuzz target: the integer reader and the record readers of nearest_crossing's input
// against a plain reading of the whole input, written from the input rules: whitespace
// is the six bytes, a number an optional sign then digits, ended by whitespace or the
// end of the input. A read that finds no number fails, telling the end of the input and
// a failed read apart, and every later read fails too; a token that is no number (a
// sign alone too) is a word, and a number followed by another byte is glued, each shown
// by its token (up to the next whitespace, bytes that do not print as \xNN, at most
// about 35 characters) and failing from then on too; a number that a failed read cuts
// off fails as that read does; a number beyond the signed 32-bit range is consumed and
// reported. The records: input that ends before the first count is empty,
// otherwise two counts, then records of three numbers, each refused with its place
// (count, line record K, query K) and its reason.
//
// The first input byte picks the source: the reader over memory, or a source function
// that returns chunks of random size and then the end, a read error at the end, or a
// read error part way (the plain reading then sees only the bytes before it). The
// source checks that it is never asked again after the end or the error. Each input
// is read three times: as a plain sequence of integers, then as counts, lines and
// queries, and last its whole tokens by parse_ints alone; with bit 5 of the first byte
// set, a fourth time with the line records on 2, 4, 6 or 8 threads (bits 6 and 7) in
// stretches of 1 to 61 bytes (from the input's length), so that a few records are cut
// into many stretches, against the same on one thread; and then the whole run of the
// program's queries on 2 to 8 threads in small blocks against one thread.
// Cost: linear in the input; the readers' 1 MiB blocks are handed on from one input to
// the next (see block_loan).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_helpers.hpp"
#include <cab/nearest_crossing_input.hpp>
#include <cab/nearest_crossing_run.hpp>
#include <cab/integer_reader.hpp>

namespace {

using result = cab::int_reader::result;

// At most this many records of each kind are read; the rest would read the same way.
const int max_records = 400;

bool plain_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool plain_digit(char c) { return c >= '0' && c <= '9'; }

// How the reader shows the token of a glued number: its bytes up to the next
// whitespace, as far as they have arrived, printable ones but the backslash as they are
// and others as \xNN, while fewer than 35 characters are out.
std::string shown_token(const std::string& t, std::size_t from, std::size_t arrived) {
    std::string shown;
    for (std::size_t i = from; i < arrived && !plain_space(t[i]) && shown.size() < 35; ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 32 && c < 127 && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            const char* hex = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        }
    }
    return shown;
}

// How far the bytes have arrived when the byte at pos is read: a chunked source has
// handed over everything up to its position (the reader asks only when it has run out);
// the reader over memory takes the input in blocks of block_size.
using arrived_fn = std::size_t (*)(const void* ctx, std::size_t pos, std::size_t size);

class plain_reader {
public:
    // text: the bytes before the end or the read error; error: its errno, or 0.
    plain_reader(const std::string& text, int error, arrived_fn arrived, const void* ctx)
        : t_(text), error_(error), arrived_(arrived), ctx_(ctx) {}

    result next(int& out) {
        if (stuck_) return cab::int_reader::failed;
        while (pos_ < t_.size() && plain_space(t_[pos_])) ++pos_;
        start_ = pos_;
        if (pos_ == t_.size()) {  // the input ends where a number should start
            past_end_ = ran_out_ = stuck_ = true;
            return cab::int_reader::failed;
        }
        if (t_[pos_] == '+' || t_[pos_] == '-') ++pos_;
        if (pos_ == t_.size()) {  // a sign and nothing after it is no number
            past_end_ = stuck_ = true;
            if (error_ != 0) return cab::int_reader::failed;
            token_ = shown_token(t_, start_, t_.size());
            return cab::int_reader::word;
        }
        if (!plain_digit(t_[pos_])) {
            stuck_ = true;
            token_ = shown_token(t_, start_, arrived_(ctx_, pos_, t_.size()));
            return cab::int_reader::word;
        }
        unsigned long long mag = 0;
        for (; pos_ < t_.size() && plain_digit(t_[pos_]); ++pos_)
            if (mag <= 10000000000ull) mag = mag * 10 + static_cast<unsigned>(t_[pos_] - '0');
        if (pos_ == t_.size()) {
            past_end_ = true;  // only the end shows where it ends
            if (error_ != 0) {  // a failed read cut it off
                stuck_ = true;
                return cab::int_reader::failed;
            }
        }
        if (pos_ < t_.size() && !plain_space(t_[pos_])) {
            stuck_ = true;
            token_ = shown_token(t_, start_, arrived_(ctx_, pos_, t_.size()));
            return cab::int_reader::glued;
        }
        const bool neg = t_[start_] == '-';
        if (mag > (neg ? 2147483648ull : 2147483647ull)) return cab::int_reader::range;
        out = neg ? static_cast<int>(-static_cast<long long>(mag)) : static_cast<int>(mag);
        return cab::int_reader::ok;
    }

    bool stuck() const { return stuck_; }
    // The error shows once a read has looked past the last byte.
    int read_errno() const { return past_end_ ? error_ : 0; }
    bool at_end() const { return stuck_ && ran_out_ && read_errno() == 0; }
    // The token of the last glued number or word.
    const std::string& token() const { return token_; }

private:
    const std::string& t_;
    int error_;
    arrived_fn arrived_;
    const void* ctx_;
    std::string token_;
    std::size_t pos_ = 0, start_ = 0;
    bool stuck_ = false, past_end_ = false, ran_out_ = false;
};

struct plain_status {
    cab::errc code = cab::errc::ok;
    cab::place where = cab::place::none;
    long long index = 0;
    int sys_errno = 0;
    bool has_detail = false;
    std::string detail;
};

// What a read that gave no number means at a place.
plain_status refused(const plain_reader& in, result r, cab::place where, long long index) {
    plain_status s;
    s.where = where;
    s.index = index;
    if (r == cab::int_reader::range) {
        s.code = cab::errc::out_of_range;
    } else if (in.read_errno() != 0) {
        s.code = cab::errc::read_failed;
        s.sys_errno = in.read_errno();
    } else if (r == cab::int_reader::glued || r == cab::int_reader::word) {
        s.code = cab::errc::not_a_number;
        s.has_detail = true;
        s.detail = in.token();
    } else {
        s.code = cab::errc::incomplete;
    }
    return s;
}

plain_status plain_counts(plain_reader& in, int& n, int& q) {
    n = q = 0;
    result r = in.next(n);
    if (r == cab::int_reader::failed && in.at_end()) return {};  // whitespace only
    cab::place where = cab::place::line_count;
    if (r == cab::int_reader::ok) {
        where = cab::place::query_count;
        r = in.next(q);
    }
    if (r != cab::int_reader::ok) {
        plain_status s = refused(in, r, where, 0);
        if (s.code == cab::errc::incomplete) s.code = cab::errc::not_a_number;
        if (r == cab::int_reader::word) {
            s.has_detail = false;
            s.detail.clear();
        }
        return s;
    }
    if (n < 0) {
        plain_status s;
        s.code = cab::errc::negative;
        s.where = cab::place::line_count;
        s.index = n;
        return s;
    }
    if (n > cab::max_lines) {
        plain_status s;
        s.code = cab::errc::too_many_lines;
        s.where = cab::place::line_count;
        s.index = n;
        return s;
    }
    return {};
}

// One record of three numbers; the first that is not a number ends it.
plain_status plain_record(plain_reader& in, cab::line& l, cab::place where, long long k) {
    l = {0, 0, 0};
    int* f[3] = {&l.a, &l.b, &l.c};
    for (int* x : f) {
        result r = in.next(*x);
        if (r != cab::int_reader::ok) return refused(in, r, where, k);
    }
    return {};
}

void check_same(const cab::status& got, const plain_status& want) {
    FUZZ_CHECK(got.code == want.code);
    FUZZ_CHECK(got.where == want.where);
    FUZZ_CHECK(got.index == want.index);
    FUZZ_CHECK(got.sys_errno == want.sys_errno);
    FUZZ_CHECK((got.detail != nullptr) == want.has_detail);
    if (got.detail) FUZZ_CHECK(want.detail == got.detail);
}

bool same(const cab::line& x, const cab::line& y) { return x.a == y.a && x.b == y.b && x.c == y.c; }

// The chunked source: the bytes of text up to cut in chunks of 1 to most bytes, then
// the end (error 0) or a failed read with errno error.
struct chunks {
    const std::string* text;
    std::size_t cut, pos, most;
    int error;
    fuzz::rng r;
    bool over;
};

long chunk_source(void* ctx, char* buf, std::size_t cap, int* error) {
    chunks& c = *static_cast<chunks*>(ctx);
    FUZZ_CHECK(!c.over);  // never asked again after the end or an error
    FUZZ_CHECK(cap > 0);
    if (c.pos == c.cut) {
        c.over = true;
        if (c.error == 0) return 0;
        *error = c.error;
        return -1;
    }
    std::size_t len = 1 + c.r.below(c.most);
    if (len > c.cut - c.pos) len = c.cut - c.pos;
    if (len > cap) len = cap;
    for (std::size_t i = 0; i < len; ++i) buf[i] = (*c.text)[c.pos + i];
    c.pos += len;
    return static_cast<long>(len);
}

std::size_t chunks_arrived(const void* ctx, std::size_t, std::size_t) { return static_cast<const chunks*>(ctx)->pos; }

std::size_t memory_arrived(const void*, std::size_t pos, std::size_t size) {
    const std::size_t block = cab::int_reader::block_size;
    std::size_t end = (pos / block + 1) * block;
    return end < size ? end : size;
}

// The chunked source as the first byte picks it: low two bits 0 for the reader over
// memory, 1 the end after the text, 2 a read error after the text, 3 a read error at a
// random place; the next three bits the largest chunk, 1 to 128 bytes.
chunks pick_chunks(const std::string& text, std::uint8_t pick) {
    chunks c{&text, text.size(), 0, std::size_t(1) << ((pick >> 2) % 8), 0, fuzz::rng(pick), false};
    if ((pick & 3) >= 2) c.error = EIO;
    if ((pick & 3) == 3) c.cut = c.r.below(text.size() + 1);
    return c;
}

// A reader as the first byte picks it, and the plain reading of what it sees.
struct source {
    chunks c;
    bool chunked;
    std::string seen;
    cab::int_reader in;
    plain_reader plain;

    source(const std::string& text, std::uint8_t pick)
        : c(pick_chunks(text, pick)),
          chunked((pick & 3) != 0),
          seen(text.substr(0, c.cut)),
          in(chunked ? cab::int_reader(chunk_source, &c) : cab::int_reader(text.data(), text.size())),
          plain(seen, c.error, chunked ? chunks_arrived : memory_arrived, &c) {}
};

// Each int_reader takes a block of 1 MiB in init(). Under AddressSanitizer a fresh block
// costs milliseconds (new pages for it and its shadow), far more than the reading, so a
// reader borrows the block of the previous one: moving a reader exchanges the blocks
// (cab::array's move assignment swaps) and copies the rest, so that after
// spare = std::move(in) the reader keeps its fresh state and holds spare's block, which
// init() keeps, being large enough. Should moving ever free instead, init() allocates
// and only the speed suffers.
class block_loan {
public:
    explicit block_loan(cab::int_reader& in) : in_(in) { spare() = std::move(in_); }
    ~block_loan() { spare() = std::move(in_); }
    block_loan(const block_loan&) = delete;
    block_loan& operator=(const block_loan&) = delete;

private:
    static cab::int_reader& spare() {
        static cab::int_reader r(nullptr, nullptr);
        return r;
    }
    cab::int_reader& in_;
};

void check_state(const source& src) {
    FUZZ_CHECK(src.in.stuck() == src.plain.stuck());
    if (src.in.stuck()) {
        FUZZ_CHECK(src.in.at_end() == src.plain.at_end());
        FUZZ_CHECK(src.in.read_errno() == src.plain.read_errno());
    }
}

void integers(const std::string& text, std::uint8_t pick) {
    source src(text, pick);
    block_loan loan(src.in);
    FUZZ_CHECK(src.in.init().ok());
    // Every read up to the first failure, then two more that must fail as well.
    for (int extra = 0; extra < 3;) {
        int got = 12345, want = 12345;
        result r = src.in.next(got), w = src.plain.next(want);
        FUZZ_CHECK(r == w);
        FUZZ_CHECK(got == want);  // untouched unless ok
        if (r == cab::int_reader::glued || r == cab::int_reader::word) FUZZ_CHECK(src.plain.token() == src.in.token());
        check_state(src);
        if (r == cab::int_reader::failed || r == cab::int_reader::glued || r == cab::int_reader::word) ++extra;
    }
}

void records(const std::string& text, std::uint8_t pick) {
    source src(text, pick);
    block_loan loan(src.in);
    FUZZ_CHECK(src.in.init().ok());

    int n = -7, q = -7, pn = 0, pq = 0;
    cab::status s = cab::read_counts(src.in, n, q);
    plain_status ps = plain_counts(src.plain, pn, pq);
    check_same(s, ps);
    check_state(src);
    if (!s.ok()) return;
    FUZZ_CHECK(n == pn && q == pq);

    const int lines = n < max_records ? n : max_records;
    if (lines > 0) {
        std::vector<cab::line> got(static_cast<std::size_t>(lines), cab::line{9, 9, 9});
        s = cab::read_lines(src.in, lines, got.data());
        ps = {};
        for (int k = 0; k < lines && ps.code == cab::errc::ok; ++k) {
            cab::line want;
            ps = plain_record(src.plain, want, cab::place::line_record, k + 1);
            FUZZ_CHECK(same(got[static_cast<std::size_t>(k)], want));  // a cut-short one too
        }
        check_same(s, ps);
        check_state(src);
        if (!s.ok()) return;
    }

    const int queries = q < max_records ? q : max_records;
    for (long long k = 1; k <= queries; ++k) {
        cab::line got{9, 9, 9}, want;
        s = cab::read_query(src.in, k, got);
        ps = plain_record(src.plain, want, cab::place::query, k);
        check_same(s, ps);
        FUZZ_CHECK(same(got, want));
        check_state(src);
        if (!s.ok()) break;
    }
}

void check_equal(const cab::status& got, const cab::status& want) {
    FUZZ_CHECK(got.code == want.code);
    FUZZ_CHECK(got.where == want.where);
    FUZZ_CHECK(got.index == want.index);
    FUZZ_CHECK(got.sys_errno == want.sys_errno);
    FUZZ_CHECK((got.detail != nullptr) == (want.detail != nullptr));
    if (got.detail) FUZZ_CHECK(std::strcmp(got.detail, want.detail) == 0);
}

void check_alike(const cab::int_reader& x, const cab::int_reader& y) {
    FUZZ_CHECK(x.stuck() == y.stuck());
    FUZZ_CHECK(x.at_end() == y.at_end());
    FUZZ_CHECK(x.read_errno() == y.read_errno());
}

// The line records on several threads against the same records on one (which records()
// holds to the plain reading): where the records surely go on past the buffered bytes,
// the threads read the next chunk ahead, so the source has handed out more than the
// plain reading assumes when a bad token is shown; the reader shows what its buffered
// chunk holds, as on one thread. Then the queries after them read alike.
void threaded_records(const std::string& text, std::uint8_t pick) {
    source one(text, pick), many(text, pick);
    block_loan loan(one.in);
    FUZZ_CHECK(one.in.init().ok());
    FUZZ_CHECK(many.in.init().ok());
    int n = 0, q = 0, mn = 0, mq = 0;
    cab::status s = cab::read_counts(one.in, n, q);
    check_equal(cab::read_counts(many.in, mn, mq), s);
    if (!s.ok()) return;
    const int lines = n < max_records ? n : max_records;
    if (lines > 0) {
        std::vector<cab::line> want(static_cast<std::size_t>(lines), cab::line{9, 9, 9}), got = want;
        cab::line_plan plan;
        plan.threads = 2 + 2 * (pick >> 6);
        plan.least_lines = 1;
        plan.stretch = 1 + text.size() % 61;
        s = cab::read_lines(one.in, lines, want.data());
        check_equal(cab::read_lines(many.in, lines, got.data(), plan), s);
        check_alike(many.in, one.in);
        for (std::size_t k = 0; k < got.size(); ++k) FUZZ_CHECK(same(got[k], want[k]));
        if (!s.ok()) return;
    }
    const int queries = q < max_records ? q : max_records;
    for (long long k = 1; k <= queries; ++k) {
        cab::line got{9, 9, 9}, want{9, 9, 9};
        s = cab::read_query(one.in, k, want);
        check_equal(cab::read_query(many.in, k, got), s);
        FUZZ_CHECK(same(got, want));
        check_alike(many.in, one.in);
        if (!s.ok()) break;
    }
}

// The whole run (run_crossings) over the text as the program's input, from the chunked
// source as the first byte picks it, on 2, 4, 6 or 8 threads (bits 6 and 7) taking
// blocks of 1 to 5 query records (from the text's length), so that blocks end
// everywhere and each is parsed after the input lock, against one thread: the same
// answer lines (distances, or --explain's from bit 3 of the length), status, record
// number and refused token, and, unless a query broke the contract, the same reads of
// the source. The first 40 queries are
// answered and the rest only checked, which keeps the search's cost small.
struct kept final : cab::answer_sink {
    std::string text;
    int write(const char* p, std::size_t n) override {
        text.append(p, n);
        return 0;
    }
};

void runner_blocks(const std::string& text, std::uint8_t pick) {
    chunks c1 = pick_chunks(text, pick), c2 = c1;
    cab::run_options one;
    one.threads = 1;
    one.last = 40;
    one.explain = (text.size() >> 3 & 1) != 0;
    cab::run_options many = one;
    many.threads = 2 + 2 * (pick >> 6);
    many.block = 1 + static_cast<int>(text.size() % 5);
    kept k1, k2;
    cab::refused_token t1, t2;
    const cab::status s1 = cab::run_crossings(chunk_source, &c1, one, k1, t1);
    const cab::status s2 = cab::run_crossings(chunk_source, &c2, many, k2, t2);
    FUZZ_CHECK(k2.text == k1.text);
    FUZZ_CHECK(s2.code == s1.code && s2.where == s1.where && s2.index == s1.index && s2.sys_errno == s1.sys_errno);
    FUZZ_CHECK((s1.detail == nullptr) == (s2.detail == nullptr));
    FUZZ_CHECK(!s1.detail || std::strcmp(s1.detail, s2.detail) == 0);
    // A query that breaks the contract ends the run once its answer is known, and other
    // threads may have read on meanwhile; a bad record is found before anything after it
    // is read.
    if (s1.code != cab::errc::contract_broken) FUZZ_CHECK(c2.pos == c1.pos && c2.over == c1.over);
}

// parse_ints on the whole tokens of the text (up to its last whitespace byte), copied to
// a block of just that size so that a read past the end is caught, at most max numbers
// (from the first byte: bit 6 set caps it at 1 to 32), against the token rule written
// out: a sign or none, 1 to 10 digits, a value within the signed 32-bit range; p ends
// after the last number taken when max stops it, at the first token not taken, or at
// the end.
void bulk(const std::string& text, std::uint8_t pick) {
    std::size_t size = text.size();
    while (size > 0 && !plain_space(text[size - 1])) --size;
    const std::size_t max = pick & 0x40 ? 1 + (pick & 31) : size;
    std::vector<int> want;
    std::size_t want_at = size;
    for (std::size_t i = 0; i < size && want.size() < max;) {
        while (i < size && plain_space(text[i])) ++i;
        if (i == size) break;
        std::size_t j = i;
        while (!plain_space(text[j])) ++j;
        std::size_t d = text[i] == '+' || text[i] == '-' ? i + 1 : i;
        bool take = j > d && j - d <= 10;
        long long v = 0;
        for (std::size_t x = d; take && x < j; ++x) {
            take = plain_digit(text[x]);
            v = v * 10 + (text[x] - '0');
        }
        if (text[i] == '-') v = -v;
        if (!take || v < -2147483648LL || v > 2147483647LL) {
            want_at = i;
            break;
        }
        want.push_back(static_cast<int>(v));
        if (want.size() == max) want_at = j;
        i = j;
    }
    std::unique_ptr<char[]> mem(new char[size]);
    std::memcpy(mem.get(), text.data(), size);
    std::vector<int> got(want.size() + 1, 12345);
    const char* p = mem.get();
    std::size_t k = cab::parse_ints(p, mem.get() + size, got.data(), max);
    FUZZ_CHECK(k == want.size());
    for (std::size_t i = 0; i < k; ++i) FUZZ_CHECK(got[i] == want[i]);
    FUZZ_CHECK(got[k] == 12345);
    FUZZ_CHECK(static_cast<std::size_t>(p - mem.get()) == want_at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    integers(text, data[0]);
    records(text, data[0]);
    if (data[0] >> 5 & 1) {
        threaded_records(text, data[0]);
        runner_blocks(text, data[0]);
    }
    bulk(text, data[0]);
    return 0;
}
