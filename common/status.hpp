// status: how a library call ended. Every call of the library that can fail returns one;
// the library never prints, never exits and never throws, and the caller words the
// message. A status names what went wrong, where (which count, record or query, counted
// from 1) and, for a broken input contract, the condition that failed.
#pragma once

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
};

// Where in the input of nearest_crossing a status points.
enum class place { none, line_count, query_count, line_record, query };

struct status {
    errc code = errc::ok;
    place where = place::none;
    long long index = 0;           // record or query number, from 1
    const char* detail = nullptr;  // the failed condition of a broken contract
    int sys_errno = 0;             // for read_failed

    bool ok() const { return code == errc::ok; }
};

inline status fail(errc code, place where = place::none, long long index = 0) {
    status s;
    s.code = code;
    s.where = where;
    s.index = index;
    return s;
}

}  // namespace cab
