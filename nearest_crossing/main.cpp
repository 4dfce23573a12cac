// nearest_crossing: reads a line set and query lines from standard input and writes, per
// query, the distance to the nearest crossing of two lines of the set (see
// nearest_crossing.hpp), one line "%.20lf\n" each, as soon as the query is answered.
// A query that breaks the input contract or is cut short ends the run with status 1
// after the answers before it; so do refused counts and numbers (see input.hpp).
#include <cstdio>
#include <utility>

#include "cli.hpp"
#include "input.hpp"
#include "nearest_crossing.hpp"

namespace {

const char* const name = "nearest_crossing";

// The record or query a status points at, as "line record K" or "query K".
const char* record(const cab::status& s) { return s.where == cab::place::query ? "query" : "line record"; }

int refuse(const cab::status& s) {
    switch (s.code) {
        case cab::errc::out_of_range:
            if (s.where == cab::place::line_count) return cli::report(name, "the number of lines is out of range");
            if (s.where == cab::place::query_count) return cli::report(name, "the number of queries is out of range");
            return cli::report(name, "%s %lld: number out of range", record(s), s.index);
        case cab::errc::too_many_lines:
            return cli::report(name, "%lld lines exceed the limit of %d", s.index, cab::max_lines);
        case cab::errc::incomplete: return cli::report(name, "%s %lld: incomplete query record", record(s), s.index);
        case cab::errc::contract_broken:
            return cli::report(name, "query %lld: input contract broken: %s", s.index, s.detail);
        default: return cli::report(name, "out of memory");
    }
}

}  // namespace

int main() {
    cab::int_reader in(cli::read_stdin, nullptr);
    cab::status s = in.init();
    if (!s.ok()) return refuse(s);
    int n = 0, q = 0;
    s = cab::read_counts(in, n, q);
    if (!s.ok()) return refuse(s);

    cab::line_set set;
    {
        cab::array<cab::line> lines;
        if (n > 0 && !lines.reserve(static_cast<std::size_t>(n))) return refuse(cab::fail(cab::errc::out_of_memory));
        s = cab::read_lines(in, n, lines.data());
        if (!s.ok()) return refuse(s);
        set.adopt(std::move(lines), n > 0 ? static_cast<std::size_t>(n) : 0);
    }

    cab::crossing_query query(set);
    for (long long k = 1; k <= q; ++k) {
        cab::line l;
        s = cab::read_query(in, k, l);
        double distance = 0;
        if (s.ok()) s = query.answer(l.a, l.b, l.c, distance);
        if (!s.ok()) {
            s.where = cab::place::query;
            s.index = k;
            return refuse(s);
        }
        std::printf("%.20lf\n", distance);
        if (std::ferror(stdout)) return cli::report(name, "cannot write the answers");
    }
    if (!cli::write_out(nullptr, 0)) return cli::report(name, "cannot write the answers");
    return 0;
}
