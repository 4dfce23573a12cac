// What the four programs share around the library: their options, reading their input,
// writing standard output, and wording what went wrong as one line "PROGRAM: what
// happened" on standard error; and the programs themselves, each a function over an io,
// the streams it reads and writes. A process's main() runs one on the process's own
// streams (process_io); a binding runs one in process on bytes in memory (buffer_io),
// as often and on as many threads at once as it likes: nothing here keeps state of its
// own but what the process's streams are. Not part of the installed library: it talks
// to the system.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include <cab/array.hpp>
#include <cab/integer_reader.hpp>
#include <cab/status.hpp>

namespace cli {

// A program's streams. The input is read through read(read_ctx, ...), a cab::read_fn
// (one read's worth each call, 0 at the end, -1 with the error number), so that the
// library's runs take it as it is. Standard output is written in pieces that may be
// held back until flush(); either returns 0, or the error number of a failure (a
// failure of put may show only at the next flush), worded by sys::error_text. Standard
// error takes whole message lines.
class io {
public:
    cab::read_fn read = nullptr;
    void* read_ctx = nullptr;
    bool out_terminal = false;  // standard output is a terminal: each answer at once
    // Standard error is a terminal on which the progress line is drawn (and signals
    // erase it): the process only. shared: standard output is that very terminal.
    bool progress = false;
    bool shared = false;

    // The input's bytes left when they are known (a regular file), else 0: a hint.
    virtual std::size_t size_hint() = 0;
    // Makes the file at path the input, in place of what it was: 0 or the error number.
    virtual int open(const char* path) = 0;
    virtual int put(const char* p, std::size_t n) = 0;
    virtual int flush() = 0;
    virtual void error_line(const char* line, std::size_t n) = 0;

protected:
    ~io() = default;
};

// The process's standard streams, binary (made so by the constructor, before any I/O):
// a FILE operand takes standard input's place; standard output through stdio's
// buffer. The progress line where standard error is a terminal.
class process_io final : public io {
public:
    process_io();
    std::size_t size_hint() override;
    int open(const char* path) override;
    int put(const char* p, std::size_t n) override;
    int flush() override;
    void error_line(const char* line, std::size_t n) override;
};

// A run in process: the input is the bytes [data, data + size) (which must outlive the
// run), or a FILE operand read through a descriptor of its own, closed with the object;
// what the program writes is collected in out and err. No terminal, no progress line,
// no signal handler. Memory exhausted while collecting standard output is a failed
// write (ENOMEM); a message that finds no memory is lost, its status stays.
class buffer_io final : public io {
public:
    buffer_io(const char* data, std::size_t size);
    ~buffer_io();
    buffer_io(const buffer_io&) = delete;
    buffer_io& operator=(const buffer_io&) = delete;
    std::size_t size_hint() override;
    int open(const char* path) override;
    int put(const char* p, std::size_t n) override;
    int flush() override;
    void error_line(const char* line, std::size_t n) override;

    std::string out, err;

private:
    static long read_memory(void* self, char* buf, std::size_t cap, int* error);
    static long read_descriptor(void* self, char* buf, std::size_t cap, int* error);
    const char* data_;
    std::size_t size_, at_ = 0;
    int fd_ = -1;
    int failed_ = 0;  // the error of a put that failed, until flush reports it
};

// The programs: argc and argv as main() gets them, the streams in io; each returns its
// exit status. The same bytes and statuses on any io (bar the progress line).
int nearest_crossing_run(int argc, char** argv, io& io);
int brackets_brute_run(int argc, char** argv, io& io);
int brackets_dp_run(int argc, char** argv, io& io);
int brackets_greedy_run(int argc, char** argv, io& io);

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
// standard input (io.open; "-" is standard input; after "--" every argument is an
// operand).
// Anything else is refused, and every argument is checked before --help or --version
// is acted on or FILE opened; an argument in a message shows a byte that does not
// print as \xNN. Returns -1 when the program should go on, else its exit status.
int parse_options(io& io, int argc, char** argv, const char* program, const char* usage, bool crossing, options& opt);

// A --queries value: FIRST-LAST, FIRST- or N, whole numbers from 1 with FIRST <= LAST.
bool parse_range(const char* text, long long& first, long long& last);

// The first token of the input by the bracket programs' rules into buf[0, len),
// reading no further than the block where it ends. Errors: too_long when it has more
// than limit bytes, out_of_memory, read_failed (sys_errno set).
cab::status read_token(io& io, std::size_t limit, cab::array<char>& buf, std::size_t& len);

// Writes n bytes to standard output and flushes it; 0, or the error of the failure (for
// sys::error_text).
int write_out(io& io, const char* p, std::size_t n);

// Writes "program: " and the words of a refusal (cab::message, with the system's words
// for a failed read); returns exit status 1.
int refuse(io& io, const char* program, const cab::status& s);

// Writes "program: " and the printf-formatted message, one line, to standard error and
// returns exit status 1. Allocates nothing, so it works when memory has run out.
int report(io& io, const char* program, const char* format, ...) __attribute__((format(printf, 3, 4)));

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

// The whole of a bracket program: its options, the first token of the input (at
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
int bracket_main(io& io, int argc, char** argv, const bracket_program& p);

// --each: every token of standard input, by the same rules, is a pattern, and each
// completion goes out on a line of its own, in input order. The completions decided
// are flushed before every read, which may wait, so a terminal or a slow pipe gets each
// one at once. A refused pattern (too long, out of memory) ends the run, after the
// completions before it, with a message naming it by its number from 1. Memory: one
// 64 KiB buffer, more only for a token longer than that. Returns the exit status.
int bracket_each(io& io, const bracket_program& p);

}  // namespace cli
