// What the four programs share around the library: their options, reading standard
// input, writing standard output, and wording what went wrong as one line
// "PROGRAM: what happened" on standard error. Not part of the installed library: it
// talks to the system.
#pragma once

#include <climits>
#include <cstddef>

#include <cab/array.hpp>
#include <cab/status.hpp>

namespace cli {

struct options {
    int threads = 0;  // --threads N; 0 when not given
    // --queries FIRST-LAST: the query numbers to answer, from 1, inclusive; "FIRST-"
    // leaves last at its largest value, a lone "N" answers query N.
    long long first = 1, last = LLONG_MAX;
    bool each = false;  // --each: every token of the input is a pattern
    bool explain = false;  // --explain: each answer with the crossing it measures
};

// Reads the arguments: --help and -h (and "/?" on Windows) print usage on standard
// output, --version prints "PROGRAM VERSION"; nearest_crossing (crossing set) takes
// --threads N, --queries FIRST-LAST and --explain, the bracket programs --each; a value
// comes as the next argument or as --opt=value. One operand, FILE, is read instead of
// standard input ("-" is standard input; after "--" every argument is an operand).
// Anything else is refused, and every argument is checked before --help or --version
// is acted on or FILE opened; an argument in a message shows a byte that does not
// print as \xNN. Returns -1 when the program should go on, else its exit status.
// Called first by every program: it also makes the standard streams byte-exact.
int parse_options(int argc, char** argv, const char* program, const char* usage, bool crossing, options& opt);

// A --queries value: FIRST-LAST, FIRST- or N, whole numbers from 1 with FIRST <= LAST.
bool parse_range(const char* text, long long& first, long long& last);

// A cab::read_fn over standard input: what one read(2) returns, retried on EINTR.
long read_stdin(void* ctx, char* buf, std::size_t cap, int* error);

// The first token of standard input by the bracket programs' rules into buf[0, len),
// reading no further than the block where it ends. Errors: too_long when it has more
// than limit bytes, out_of_memory, read_failed (sys_errno set).
cab::status read_token(std::size_t limit, cab::array<char>& buf, std::size_t& len);

// Writes n bytes to standard output and flushes it; 0, or the error of the failure as
// sys::write_error gives it (for sys::error_text).
int write_out(const char* p, std::size_t n);

// Writes "program: " and the words of a refusal (cab::message, with the system's words
// for a failed read); returns exit status 1.
int refuse(const char* program, const cab::status& s);

// Writes "program: " and the printf-formatted message, one line, to standard error and
// returns exit status 1. Allocates nothing, so it works when memory has run out.
int report(const char* program, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A completer that takes the pattern in pieces as it is read, keeping what it needs of
// them, and writes the completion in pieces, so that the program never holds the token
// whole and each piece is worked on while the processor still has it in its cache
// (brackets_greedy, whose work per byte is close to that of copying it). Pieces are whole
// multiples of 64 bytes, all but the last.
class piecewise {
public:
    // Room for a pattern of n bytes, keeping what was taken; false when memory runs out.
    virtual bool reserve(std::size_t n) = 0;
    // The next n bytes of the pattern.
    virtual void take(const char* p, std::size_t n) = 0;
    // False when take() ran out of memory for what it keeps.
    virtual bool whole() const = 0;
    // Decides, once the whole pattern has been taken.
    virtual void settle() = 0;
    // The next n bytes of the completion, written into p.
    virtual void complete(char* p, std::size_t n) = 0;

protected:
    ~piecewise() = default;
};

// The whole of a bracket program: its options, the first token of standard input (at
// most limit bytes; the pattern ends at its first zero byte where zero_ends), the
// completer deciding the wildcards in place (pieces, where given, for a single pattern),
// the completion on standard output. With --each, every token is a pattern (see
// bracket_each). Returns the exit status.
struct bracket_program {
    const char* name;
    const char* usage;
    std::size_t limit;
    bool zero_ends;
    cab::status (*complete)(char* pattern, std::size_t n);
    piecewise* pieces = nullptr;
};
int bracket_main(int argc, char** argv, const bracket_program& p);

// --each: every token of standard input, by the same rules, is a pattern, and each
// completion goes out on a line of its own, in input order. The completions decided
// are flushed before every read, which may wait, so a terminal or a slow pipe gets each
// one at once. A refused pattern (too long, out of memory) ends the run, after the
// completions before it, with a message naming it by its number from 1. Memory: one
// 64 KiB buffer, more only for a token longer than that. Returns the exit status.
int bracket_each(const bracket_program& p);

}  // namespace cli
