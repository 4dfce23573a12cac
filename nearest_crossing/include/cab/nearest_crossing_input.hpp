// The input of nearest_crossing: "n q", then n line records "a b c", then q query
// records "u v w", all decimal integers separated by any whitespace. Input that ends
// before n is an empty problem; otherwise it must start with the two counts, every line
// record must be complete, and every number must stand alone (not glued to other
// characters) and fit a signed 32-bit integer. A count over max_lines is refused before
// any line is read. Cost: linear in the input.
//
// The line records, often millions of them, are read in bulk (parse_ints over the
// buffered whole tokens) and, with two threads or more and many lines, each buffered
// block in stretches parsed on all the threads at once, one of them reading the next
// block meanwhile when the records surely go on (int_reader::read_ahead, so the source
// is then called from that thread); any token out of the ordinary goes through
// int_reader::next, so every error is found and worded as a record-by-record reading
// finds it, at the first bad record. Memory: with two threads or more, 4 MiB of
// scratch for the numbers of stretches not yet placed.
#pragma once

#include <cstddef>

#include <cab/integer_reader.hpp>
#include <cab/nearest_crossing.hpp>
#include <cab/status.hpp>

namespace cab {

// The most lines nearest_crossing accepts.
constexpr int max_lines = 1000100;

// The two counts; both 0 for an input of whitespace only. Errors at line_count or
// query_count: not_a_number (detail: a glued token, or null when the input does not
// start with two numbers; reason: the byte-order mark found, when the input starts
// with one, as text saved as UTF-8 or UTF-16 does), out_of_range, negative (a line count below 0; index: the
// count), too_many_lines (index: the count, limit: max_lines); read_failed anywhere. A
// query count below 0 means no queries.
status read_counts(int_reader& in, int& n, int& q);

// From this many lines on, read_lines may parse on several threads.
constexpr int split_lines = 100000;

// How read_lines shares its work: on up to threads threads (the caller's among them)
// from least_lines lines on, each taking stretches of about stretch bytes (smaller,
// down to 4 KiB, where few bytes are buffered), at most 256 to a buffered block.
// Between blocks the helper threads poll, for a few hundred microseconds, before they
// sleep: no more of them than there are processors. Tests make the last two fields small.
struct line_plan {
    int threads = 1;
    int least_lines = split_lines;
    std::size_t stretch = std::size_t(1) << 15;
};

// Line records 1..n into out[0, n). Errors at line_record K: incomplete (the input
// ended), not_a_number (detail: the token, glued or no number at all), out_of_range,
// read_failed; then record K holds the fields read before the failure and zeros, and
// the records after it are untouched. The same records, errors and reads of the source
// on any plan, except that on several threads, where the records surely go on past the
// buffered bytes, the next block is read meanwhile, so a bad record may be found one
// read later. A thread that cannot start is done without, and so are the threads when
// their 4 MiB of scratch cannot be had. Reads no further than the last record needs.
status read_lines(int_reader& in, int n, line* out, const line_plan& plan);
status read_lines(int_reader& in, int n, line* out, int threads = 1);

// Query record k (from 1). Errors at query k as for a line record.
status read_query(int_reader& in, long long k, line& out);

// A whole input of nearest_crossing, held in memory, read in one call.
struct problem {
    line_set lines;
    array<line> queries;          // query_count of them
    std::size_t query_count = 0;
    char token[48] = {};  // a refused token, which the status's detail then points to
};

// Reads data[0, n) into out: the line set and every query. Errors as read_counts,
// read_lines and read_query give them; on an error at query K, out holds the line set
// and the K - 1 queries before it, so that a caller can answer those as the program
// does; the detail of a refused token points into out. Cost: linear in the input; memory 12 bytes a line and a query, and the
// reader's 2 MiB while it reads.
status read_problem(const char* data, std::size_t n, problem& out);

}  // namespace cab
