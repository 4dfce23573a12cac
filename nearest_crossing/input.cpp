// The records of nearest_crossing's input; see <cab/nearest_crossing_input.hpp>.
#include <cab/nearest_crossing_input.hpp>

#include <cab/bracket_token.hpp>
#include "common/team.hpp"
#include "nearest_crossing/run_detail.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cab {

namespace {

// The records are one run of 3n numbers, number k being field k % 3 of line k / 3. The
// numbers are copied into the lines' bytes with memcpy, which this layout allows.
static_assert(sizeof(line) == 3 * sizeof(int) && offsetof(line, b) == sizeof(int) &&
                  offsetof(line, c) == 2 * sizeof(int),
              "a line is three ints in a row");

// A stretch of whole tokens for one thread; to[-1] is whitespace. Its numbers go into
// scratch at into, or, when into is null, straight into the lines.
struct stretch {
    const char *from, *to;
    int* into;
    std::size_t got;   // numbers parsed
    const char* stop;  // where parsing stopped: to, or a token parse_ints does not take
};

// Numbers of a stretch from scratch into the lines, from number at on.
struct copy {
    std::size_t at;
    const int* from;
    std::size_t count;
};

// The most stretches a round is cut into: past that, the stretches grow. The least
// stretch where a plan's stretches are larger, and too few for the threads.
const std::size_t most_stretches = 256, least_piece = 4096;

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
// which reads the token that bulk parsing left (one the buffer cuts, or one out of the
// ordinary) or refills. With a team, a round's bytes are cut at whitespace into
// stretches, each parsed by one thread: the first straight into the lines, where its
// numbers go, the others into scratch, since where their numbers go is known only once
// those before them are counted. Their copies into the lines are tasks of the next
// round (the scratch alternates between two halves) or of the last. The numbers are
// then taken in order, so every record is read as one thread reads it: a stretch's
// numbers count up to the last record (the stretch where it lies is parsed again up to
// it), and at a token that parse_ints left inside a stretch, next() reads it, or words
// what is wrong with it, before the stretch's rest is parsed here; the stretches after
// it count as they are. When the records surely go on past the buffered bytes, one
// task reads the next block meanwhile.
status detail::read_lines_on(int_reader& in, int n, line* out, const line_plan& plan, team& crew) {
    if (n <= 0) return {};
    const std::size_t total = 3 * static_cast<std::size_t>(n);
    char* to = reinterpret_cast<char*>(out);
    const std::size_t least = plan.stretch > 0 ? plan.stretch : 1;
    // The scratch of a round, two of them in turn: half the bytes of every stretch but
    // the first, and one number more each (a number takes two bytes, whitespace after it
    // included). The first stretch has a count'th of the bytes at least, and count is at
    // most most_stretches; so under 2 MiB each, which keeps them off huge pages: a huge
    // page is cleared by the one thread that touches it first, while the others wait.
    const std::size_t half = (int_reader::block_size - int_reader::block_size / most_stretches) / 2 + most_stretches;
    array<int> scratch[2];
    array<stretch> parts;
    array<copy> copies;
    const bool split = plan.threads > 1 && n >= plan.least_lines && scratch[0].reserve(half) &&
                       scratch[1].reserve(half) && parts.reserve(most_stretches) && copies.reserve(most_stretches);
    const int threads = split ? plan.threads : 1;
    std::size_t pending = 0;  // copies waiting in copies[0, pending)
    auto place_copies = [&]() {
        auto task = [&](int k) {
            const copy& c = copies[static_cast<std::size_t>(k)];
            std::memcpy(to + c.at * sizeof(int), c.from, c.count * sizeof(int));
        };
        crew.run(static_cast<int>(pending), threads, task);
        pending = 0;
    };
    // A read that gave no number at number done: the record cut short keeps the fields
    // read before; the rest are zero.
    auto refuse = [&](int_reader::result r, std::size_t done) {
        place_copies();
        const int zero = 0;
        for (std::size_t k = done; k < done - done % 3 + 3; ++k) std::memcpy(to + k * sizeof(int), &zero, sizeof zero);
        return refused(in, r, place::line_record, static_cast<long long>(done / 3) + 1);
    };
    std::size_t done = 0;
    unsigned round = 0;
    while (done < total) {
        const std::size_t need = total - done;
        const char *p, *end;
        in.whole_tokens(p, end);
        const std::size_t size = static_cast<std::size_t>(end - p);
        // Stretches of plan.stretch bytes, smaller where the buffered bytes are few (a
        // pipe hands over 64 KiB at a time), down to a size where sharing them out still
        // pays: four stretches a thread, or as many as there are.
        const std::size_t piece =
            split ? std::min(least, std::max(size / (4 * static_cast<std::size_t>(plan.threads)), least_piece)) : 0;
        if (!split || size < 2 * piece) {
            done += parse_into(p, end, to + done * sizeof(int), need);
        } else {
            const std::size_t count = std::min(size / piece, most_stretches);
            int* room = scratch[round++ & 1].data();
            const char* from = p;
            for (std::size_t j = 0; j < count; ++j) {
                const char* cut = j + 1 == count ? end : p + size / count * (j + 1);
                if (cut < from) cut = from;
                while (cut < end && !is_space(static_cast<unsigned char>(cut[-1]))) ++cut;
                stretch& s = parts[j];
                s.from = s.stop = from;
                s.to = cut;
                s.got = 0;
                s.into = j == 0 ? nullptr : room;
                room += static_cast<std::size_t>(cut - from) / 2 + 1;
                from = cut;
            }
            // A number takes two bytes at least, its whitespace included.
            const std::size_t ahead = need > size / 2 + 2 ? 1 : 0;
            const std::size_t at = done;
            auto task = [&](int k) {
                std::size_t i = static_cast<std::size_t>(k);
                if (i < ahead) return in.read_ahead();
                i -= ahead;
                if (i < count) {
                    stretch& s = parts[i];
                    const char* q = s.from;
                    if (s.into)
                        s.got = parse_ints(q, s.to, s.into, static_cast<std::size_t>(s.to - s.from) / 2 + 1);
                    else
                        s.got = parse_into(q, s.to, to + at * sizeof(int), need);
                    s.stop = q;
                    return;
                }
                i -= count;
                std::memcpy(to + copies[i].at * sizeof(int), copies[i].from, copies[i].count * sizeof(int));
            };
            crew.run(static_cast<int>(ahead + count + pending), threads, task);
            pending = 0;
            for (std::size_t j = 0; j < count && done < total; ++j) {
                const stretch& s = parts[j];
                if (!s.into) {
                    done += s.got;
                    p = s.stop;
                } else if (s.got >= total - done) {
                    // The last record lies in here: parsed again, up to it.
                    p = s.from;
                    done += parse_into(p, s.to, to + done * sizeof(int), total - done);
                } else {
                    copies[pending++] = {done, s.into, s.got};
                    done += s.got;
                    p = s.stop;
                }
                while (done < total && p != s.to) {
                    in.skip_to(p);
                    int v = 0;
                    int_reader::result r = in.next(v);
                    if (r != int_reader::ok) return refuse(r, done);
                    std::memcpy(to + done * sizeof(int), &v, sizeof v);
                    ++done;
                    const char* rest;
                    in.whole_tokens(p, rest);
                    if (done < total) done += parse_into(p, s.to, to + done * sizeof(int), total - done);
                }
            }
        }
        in.skip_to(p);
        if (done == total) break;
        int v = 0;
        int_reader::result r = in.next(v);
        if (r != int_reader::ok) return refuse(r, done);
        std::memcpy(to + done * sizeof(int), &v, sizeof v);
        ++done;
    }
    place_copies();
    return {};
}

status read_lines(int_reader& in, int n, line* out, const line_plan& plan) {
    team crew;
    return detail::read_lines_on(in, n, out, plan, crew);
}

status read_lines(int_reader& in, int n, line* out, int threads) {
    line_plan plan;
    plan.threads = threads;
    return read_lines(in, n, out, plan);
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
