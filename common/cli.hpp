// What the four programs share around the library: their options, reading standard
// input, writing standard output, and wording what went wrong as one line
// "PROGRAM: what happened" on standard error. Not part of the installed library: it
// talks to the system.
#pragma once

#include <cstddef>

#include "array.hpp"
#include "status.hpp"

namespace cli {

struct options {
    int threads = 0;  // --threads N; 0 when not given
};

// Reads the arguments: --help and -h print usage on standard output, --version prints
// "PROGRAM VERSION", --threads N (only where takes_threads) sets opt.threads; anything
// else is refused. Returns -1 when the program should go on, else its exit status.
// Called first by every program: it also makes standard input and output byte-exact.
int parse_options(int argc, char** argv, const char* program, const char* usage, bool takes_threads,
                  options& opt);

// A cab::read_fn over standard input: what one read(2) returns, retried on EINTR.
long read_stdin(void* ctx, char* buf, std::size_t cap, int* error);

// The first token of standard input by the bracket programs' rules into buf[0, len),
// reading no further than the block where it ends. Errors: too_long when it has more
// than limit bytes, out_of_memory, read_failed (sys_errno set).
cab::status read_token(std::size_t limit, cab::array<char>& buf, std::size_t& len);

// Writes n bytes to standard output and flushes it; 0, or the errno of the failure.
int write_out(const char* p, std::size_t n);

// Writes "program: " and the printf-formatted message, one line, to standard error and
// returns exit status 1. Allocates nothing, so it works when memory has run out.
int report(const char* program, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The whole of a bracket program: its options, the first token of standard input (at
// most limit bytes; the pattern ends at its first zero byte where zero_ends), the
// completer deciding the wildcards in place, the completion on standard output.
// Returns the exit status.
struct bracket_program {
    const char* name;
    const char* usage;
    std::size_t limit;
    bool zero_ends;
    cab::status (*complete)(char* pattern, std::size_t n);
};
int bracket_main(int argc, char** argv, const bracket_program& p);

}  // namespace cli
