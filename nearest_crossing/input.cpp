// The records of nearest_crossing's input; see <cab/nearest_crossing_input.hpp>.
#include <cab/nearest_crossing_input.hpp>

#include <cab/bracket_token.hpp>
#include "common/two_way.hpp"

#include <chrono>
#include <cstddef>
#include <cstring>

namespace cab {

namespace {

// The records are one run of 3n numbers, number k being field k % 3 of line k / 3. The
// numbers are copied into the lines' bytes with memcpy, which this layout allows.
static_assert(sizeof(line) == 3 * sizeof(int) && offsetof(line, b) == sizeof(int) &&
                  offsetof(line, c) == 2 * sizeof(int),
              "a line is three ints in a row");

// Two threads pay off on a buffered stretch of this many bytes; the first stretch
// parsed with two threads possible is a quarter of it, on one, to learn how many bytes
// a number takes (see read_lines).
const std::size_t split_bytes = std::size_t(1) << 18;
// The share of a stretch that the first thread parses while the second parses the rest
// and reads the next block, at the start: a read from the page cache into the buffer
// costs about a fifth as much as parsing what it brings. After each such stretch the
// share moves halfway to the one that would have had both threads end together, at
// the costs a byte the two parts took (the second's read counted in its bytes), within
// the bounds below; so a processor that runs slower, or a thread that lost its
// processor for a while, shifts the work to the other rather than having it wait.
const double first_share = 0.6, least_share = 0.375, most_share = 0.875;
// The second half's numbers wait here until the first half's are counted: enough for a
// half of a full block at 4 bytes a number; a denser half stops when it is full.
const std::size_t spare_count = int_reader::block_size / 8;

// parse_ints into the lines' bytes at to, through a small buffer that stays in cache
// (and keeps the stack small: the program runs under a stack limit of 16 KiB).
std::size_t parse_into(const char*& p, const char* end, char* to, std::size_t max) {
    const std::size_t room = 256;
    int chunk[room];
    std::size_t got = 0;
    while (got < max) {
        std::size_t want = max - got < room ? max - got : room;
        std::size_t k = parse_ints(p, end, chunk, want);
        std::memcpy(to + got * sizeof(int), chunk, k * sizeof(int));
        got += k;
        if (k < want) break;
    }
    return got;
}

// What a read that did not give a number means at place where.
status refused(const int_reader& in, int_reader::result r, place where, long long index) {
    if (r == int_reader::range) return fail(errc::out_of_range, where, index);
    if (in.read_errno() != 0) {
        status s = fail(errc::read_failed, where, index);
        s.sys_errno = in.read_errno();
        return s;
    }
    const bool token = r == int_reader::glued || r == int_reader::word;
    status s = fail(token ? errc::not_a_number : errc::incomplete, where, index);
    if (token) s.detail = in.token();
    return s;
}

// One record of three numbers.
status read_record(int_reader& in, line& out, place where, long long index) {
    out = {0, 0, 0};
    int* fields[3] = {&out.a, &out.b, &out.c};
    for (int* f : fields) {
        int_reader::result r = in.next(*f);
        if (r != int_reader::ok) return refused(in, r, where, index);
    }
    return {};
}

// Text that starts with a byte-order mark was saved as Unicode (PowerShell 5 writes
// UTF-16 so, Notepad often UTF-8): what the mark says, as the first token shows it
// (every byte outside printable ASCII as \xNN, the backslash too), or null. The
// longer marks are tried first: UTF-32's little-endian one starts like UTF-16's.
const char* byte_order_mark(const char* token) {
    // Arrays, not pointers, so that the table is read-only data with no relocation.
    static constexpr char marks[][2][48] = {
        {"\\x00\\x00\\xfe\\xff", "a UTF-32 (big-endian) byte-order mark"},
        {"\\xff\\xfe\\x00\\x00", "a UTF-32 (little-endian) byte-order mark"},
        {"\\xef\\xbb\\xbf", "a UTF-8 byte-order mark"},
        {"\\xff\\xfe", "a UTF-16 (little-endian) byte-order mark"},
        {"\\xfe\\xff", "a UTF-16 (big-endian) byte-order mark"},
    };
    for (const auto& m : marks)
        if (std::strncmp(token, m[0], std::strlen(m[0])) == 0) return m[1];
    return nullptr;
}

}  // namespace

status read_counts(int_reader& in, int& n, int& q) {
    n = q = 0;
    int_reader::result r = in.next(n);
    if (r == int_reader::failed && in.at_end()) return {};  // nothing but whitespace
    place where = place::line_count;
    if (r == int_reader::ok) {
        where = place::query_count;
        r = in.next(q);
    }
    if (r != int_reader::ok) {
        // Input that does not start with two numbers is no problem at all; a number
        // glued to other characters is named.
        status s = refused(in, r, where, 0);
        if (s.code == errc::incomplete) s.code = errc::not_a_number;
        // A byte-order mark before the first count: the input is Unicode text, which
        // the message says, with what to do.
        const char* mark = where == place::line_count && s.detail ? byte_order_mark(s.detail) : nullptr;
        if (mark) {
            s.reason = mark;
            s.detail = nullptr;
        }
        if (r == int_reader::word) s.detail = nullptr;
        return s;
    }
    if (n < 0) return fail(errc::negative, place::line_count, n);
    if (n > max_lines) {
        status s = fail(errc::too_many_lines, place::line_count, n);
        s.limit = max_lines;
        return s;
    }
    return {};
}

// Each round takes the buffered whole tokens in bulk, then one number through next(),
// which reads the token that bulk parsing left (a bad one, or one the buffer cuts) or
// refills. On two threads a stretch is split at a whitespace byte near its middle (or
// a little past it, when the second thread also reads ahead); the second part's numbers
// count only if the first part ran to its end and both together do not pass the last
// record, else its work is dropped and the bytes after the first part are read again.
// Near the last record the stretch is cut to about the bytes the remaining numbers
// take, at the density seen so far, so that little is dropped.
status read_lines(int_reader& in, int n, line* out, int threads) {
    if (n <= 0) return {};
    const std::size_t total = 3 * static_cast<std::size_t>(n);
    char* to = reinterpret_cast<char*>(out);
    array<int> spare;
    const bool two = threads > 1 && n >= split_lines && spare.reserve(spare_count);
    two_way_helper helper;  // one thread for all stretches: starting one for each costs more
    std::size_t done = 0;
    std::size_t bulk = 0, bulk_bytes = 0;  // numbers parsed in bulk, and the bytes they took
    double share = first_share;
    while (done < total) {
        const std::size_t need = total - done;
        const char *p, *end;
        in.whole_tokens(p, end);
        const char* from = p;
        const char* cut = end;      // where two threads would stop
        const char* alone = end;    // where one thread stops
        const std::size_t size = static_cast<std::size_t>(end - p);
        if (two && size >= split_bytes && size / 2 + 1 > need) {  // the last record may lie here
            if (bulk < 1024) {
                cut = alone = p + split_bytes / 4;
            } else {
                double want = static_cast<double>(need) * static_cast<double>(bulk_bytes) / static_cast<double>(bulk);
                want -= want / 64;
                if (want < static_cast<double>(size)) cut = p + static_cast<std::size_t>(want);
            }
            while (cut > p && !is_space(static_cast<unsigned char>(cut[-1]))) --cut;
            if (alone != end) alone = cut;
        }
        std::size_t took;
        if (two && static_cast<std::size_t>(cut - p) >= split_bytes) {
            // The first part goes into the lines, the second into spare; each touches
            // only its own pointer and count. When the records surely go on past this
            // block (a number takes two bytes at least), the second thread also reads the
            // next block meanwhile, and so takes the smaller part.
            const bool more = need > size / 2 + 2;
            const std::size_t bytes = static_cast<std::size_t>(cut - p);
            const char* mid = p + (more ? static_cast<std::size_t>(static_cast<double>(bytes) * share) : bytes / 2);
            while (!is_space(static_cast<unsigned char>(mid[-1]))) ++mid;
            const char* second = mid;
            std::size_t got[2] = {0, 0};
            double spent[2] = {0, 0};
            helper.run([&](int part) {
                const auto start = std::chrono::steady_clock::now();
                if (part == 0) {
                    got[0] = parse_into(p, mid, to + done * sizeof(int), need);
                } else {
                    got[1] = parse_ints(second, cut, spare.data(), need < spare_count ? need : spare_count);
                    if (more) in.read_ahead();
                }
                spent[part] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
            if (more && spent[0] > 0 && spent[1] > 0) {
                // Seconds a byte of each part, and the share at which both would end at once.
                const double f = static_cast<double>(mid - from) / static_cast<double>(bytes);
                const double c0 = spent[0] / f, c1 = spent[1] / (1 - f);
                share = (share + c1 / (c0 + c1)) / 2;
                share = share < least_share ? least_share : share > most_share ? most_share : share;
            }
            took = got[0];
            if (p == mid && got[0] + got[1] <= need) {
                std::memcpy(to + (done + took) * sizeof(int), spare.data(), got[1] * sizeof(int));
                took += got[1];
                p = second;
            }
        } else {
            took = parse_into(p, alone, to + done * sizeof(int), need);
        }
        in.skip_to(p);
        bulk += took;
        bulk_bytes += static_cast<std::size_t>(p - from);
        done += took;
        if (done == total) break;
        int v = 0;
        int_reader::result r = in.next(v);
        if (r != int_reader::ok) {
            // The record cut short keeps the fields read before; the rest are zero.
            const int zero = 0;
            for (std::size_t k = done; k < done - done % 3 + 3; ++k)
                std::memcpy(to + k * sizeof(int), &zero, sizeof zero);
            return refused(in, r, place::line_record, static_cast<long long>(done / 3) + 1);
        }
        std::memcpy(to + done * sizeof(int), &v, sizeof v);
        ++done;
    }
    return {};
}

status read_query(int_reader& in, long long k, line& out) { return read_record(in, out, place::query, k); }

namespace {

// read_problem with the reader over data[0, n).
status read_all(int_reader& in, std::size_t n, problem& out) {
    out.lines.adopt(array<line>(), 0);
    out.query_count = 0;
    status s = in.init();
    if (!s.ok()) return s;
    int lines = 0, queries = 0;
    s = read_counts(in, lines, queries);
    if (!s.ok()) return s;
    array<line> set;
    if (lines > 0 && !set.reserve(static_cast<std::size_t>(lines))) return fail(errc::out_of_memory);
    s = read_lines(in, lines, set.data());
    if (!s.ok()) return s;
    out.lines.adopt(std::move(set), lines > 0 ? static_cast<std::size_t>(lines) : 0);
    if (queries <= 0) return {};
    // A query record takes six bytes at least, whitespace after it included: a count
    // beyond what the bytes can hold gets room for those first, and a refusal where the
    // records run out.
    std::size_t room = static_cast<std::size_t>(queries);
    if (room > n / 6 + 1) room = n / 6 + 1;
    if (!out.queries.reserve(room)) return fail(errc::out_of_memory);
    for (std::size_t k = 0; k < static_cast<std::size_t>(queries); ++k) {
        if (k == out.queries.size() && !out.queries.grow(2 * k, k)) return fail(errc::out_of_memory);
        s = read_query(in, static_cast<long long>(k) + 1, out.queries[k]);
        if (!s.ok()) return s;
        out.query_count = k + 1;
    }
    return {};
}

}  // namespace

// The reader's token lives no longer than the reader: a refused one is kept in out.
status read_problem(const char* data, std::size_t n, problem& out) {
    int_reader in(data, n);
    status s = read_all(in, n, out);
    if (s.detail) {
        std::strncpy(out.token, s.detail, sizeof out.token - 1);
        s.detail = out.token;
    }
    return s;
}

}  // namespace cab
