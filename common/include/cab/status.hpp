// status: how a library call ended. Every call of the library that can fail returns one;
// the library never prints, never exits and never throws, and the caller words the
// message, or has message() word it as the programs do. A status names what went wrong,
// where (which count, record, query or pattern, counted from 1) and, for a broken input
// contract, the condition that failed and why that matters.
#pragma once

#include <cstddef>

namespace cab {

enum class errc {
    ok,
    out_of_memory,    // an allocation failed; nothing is half done
    too_long,         // a pattern or token over the limit of its program
    out_of_range,     // a number that does not fit a signed 32-bit integer
    too_many_lines,   // a line count over max_lines
    incomplete,       // a record that the input does not supply in full
    not_a_number,     // a token where a number must stand that is not one
    contract_broken,  // a query outside the search's input contract; detail names it
    read_failed,      // the input could not be read; sys_errno holds why
    negative,         // a count below zero; index holds it
    write_failed,     // the output could not be written; sys_errno holds why
};

// Where in the input of nearest_crossing (or which pattern of many) a status points.
enum class place { none, line_count, query_count, line_record, query, pattern };

struct [[nodiscard]] status {
    errc code = errc::ok;
    place where = place::none;
    long long index = 0;           // record or query number, from 1
    const char* detail = nullptr;  // the failed condition of a broken contract, or a refused token
    const char* reason = nullptr;  // for a broken contract: what the condition means, in words;
                                   // for input that does not start with the counts: the
                                   // byte-order mark it starts with, when it does
    std::size_t limit = 0;         // for too_long and too_many_lines: the most allowed
    int sys_errno = 0;             // for read_failed and write_failed
    // For a broken contract that a pair of lines breaks: their record numbers, from 1,
    // the smaller first; 0 when no pair is to blame.
    long long pair[2] = {0, 0};

    bool ok() const { return code == errc::ok; }
};

inline status fail(errc code, place where = place::none, long long index = 0) {
    status s;
    s.code = code;
    s.where = where;
    s.index = index;
    return s;
}

// The words of a status as the programs print them after "PROGRAM: ", such as
// "query 2: not an integer: '-2.5'" or "the pattern is longer than 29999 bytes". A
// status that names no place (a query the library answered, say) gets no number.
// system_reason, when given, words sys_errno for read_failed and write_failed (the
// programs pass the system's own words); without it the error number is shown.
// Allocates nothing.
struct message_text {
    char text[384];
    const char* c_str() const { return text; }
};
message_text message(const status& s, const char* system_reason = nullptr);

}  // namespace cab
