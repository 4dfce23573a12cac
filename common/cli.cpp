// Options, standard input, standard output and messages for the programs; see cli.hpp.
#include "common/cli.hpp"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/system.hpp"
#include <cab/bracket_token.hpp>

namespace cli {

namespace {

// The most bytes one read asks for, and the size of bracket_pieces' buffer: 128 KiB
// keeps a piece, with what the completer makes of it, in a processor's second-level
// cache (pieces of 256 KiB were measured slower, and cost the memory besides).
const std::size_t read_piece = std::size_t(1) << 17;

// What an option's value does to the options; false when the value is refused.
bool set_threads(const char* val, options& opt) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(val, &end, 10);
    // Digits only: no sign, no spaces, no trailing characters.
    bool digits = val[0] >= '0' && val[0] <= '9' && *end == 0;
    if (!digits || errno == ERANGE || n < 1 || n > 1024) return false;
    opt.threads = static_cast<int>(n);
    return true;
}

bool set_queries(const char* val, options& opt) { return parse_range(val, opt.first, opt.last); }

bool set_explain(const char*, options& opt) {
    opt.explain = true;
    return true;
}

bool set_each(const char*, options& opt) {
    opt.each = true;
    return true;
}

// The options besides --help and --version: which programs take each, and what its
// value must be (null for an option without one). A value comes as the next argument
// or after '=' in the same one.
struct option_kind {
    const char* name;
    bool crossing;      // nearest_crossing's, else the bracket programs'
    const char* takes;  // what the value must be, for the message; null: no value
    bool (*apply)(const char* val, options& opt);
};

const option_kind option_table[] = {
    {"--threads", true, "a whole number from 1 to 1024", set_threads},
    {"--queries", true, "FIRST-LAST, FIRST- or N, whole numbers from 1 with FIRST <= LAST", set_queries},
    {"--explain", true, nullptr, set_explain},
    {"--each", false, nullptr, set_each},
};

// The option that arg names, alone or as NAME=VALUE (then *val is the value), or null.
const option_kind* find_option(const char* arg, bool crossing, const char** val) {
    for (const option_kind& o : option_table) {
        if (o.crossing != crossing) continue;
        std::size_t n = std::strlen(o.name);
        if (std::strncmp(arg, o.name, n) != 0) continue;
        if (arg[n] == 0) return &o;
        if (arg[n] == '=' && o.takes) {
            *val = arg + n + 1;
            return &o;
        }
    }
    return nullptr;
}

// arg as a message shows it: a byte that does not print as \xNN, as a refused input
// token is shown, so that the message is one line and sends the terminal no control
// sequence; at most about 120 bytes of it, then "...".
struct shown {
    char text[136];
    explicit shown(const char* arg) {
        const char* hex = "0123456789abcdef";
        std::size_t j = 0;
        for (const char* p = arg; *p; ++p) {
            if (j >= 120) {
                std::memcpy(text + j, "...", 4);
                return;
            }
            unsigned char ch = static_cast<unsigned char>(*p);
            if (ch >= 32 && ch < 127) {
                text[j++] = static_cast<char>(ch);
            } else {
                text[j++] = '\\';
                text[j++] = 'x';
                text[j++] = hex[ch >> 4];
                text[j++] = hex[ch & 15];
            }
        }
        text[j] = 0;
    }
    const char* c_str() const { return text; }
};

// A whole number from 1 of digits only up to a stop byte; text moves past the digits.
bool range_end(const char*& text, long long& value) {
    if (*text < '0' || *text > '9') return false;
    value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        if (value > (LLONG_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return value >= 1;
}

}  // namespace

// Every argument is checked before any is acted on, so that --help or --version beside a
// bad argument refuses it instead of printing, whatever the order; every refusal says
// "(try --help)". On Windows "/?" asks for the usage too (no file name there holds '?').
// A FILE operand is opened only once every argument has passed, and only for a run.
int parse_options(io& io, int argc, char** argv, const char* program, const char* usage, bool crossing, options& opt) {
    const char* first_query = nullptr;  // --help, -h or --version, whichever came first
    const char* file = nullptr;         // the FILE operand, if any
    bool operands = false;              // after "--": every argument is an operand
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool option = !operands && arg[0] == '-' && arg[1] != 0;
        if (option && std::strcmp(arg, "--") == 0) {
            operands = true;
            continue;
        }
        if (!operands && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
                          std::strcmp(arg, "--version") == 0 || (sys::windows && std::strcmp(arg, "/?") == 0))) {
            if (!first_query) first_query = std::strcmp(arg, "--version") == 0 ? arg : "--help";
            continue;
        }
        if (!option) {
            if (file) return report(io, program, "more than one FILE: '%s' and '%s' (try --help)", shown(file).c_str(), shown(arg).c_str());
            file = arg;
            continue;
        }
        const char* val = nullptr;
        const option_kind* o = find_option(arg, crossing, &val);
        if (!o) return report(io, program, "unknown argument '%s' (try --help)", shown(arg).c_str());
        if (o->takes && !val) {
            if (i + 1 == argc) return report(io, program, "%s needs a value: %s (try --help)", o->name, o->takes);
            val = argv[++i];
        }
        if (!o->apply(val, opt)) return report(io, program, "%s takes %s, not '%s' (try --help)", o->name, o->takes, shown(val).c_str());
    }
    if (!first_query) {
        if (file && std::strcmp(file, "-") != 0) {
            if (int err = io.open(file)) return report(io, program, "cannot open '%s': %s", shown(file).c_str(), sys::error_text(err));
        }
        return -1;
    }
    if (std::strcmp(first_query, "--version") == 0) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "%s %s\n", program, CAB_VERSION);
        int err = write_out(io, line, n > 0 && n < static_cast<int>(sizeof line) ? static_cast<std::size_t>(n) : 0);
        return err ? report(io, program, "cannot write the version: %s", sys::error_text(err)) : 0;
    }
    int err = write_out(io, usage, std::strlen(usage));
    return err ? report(io, program, "cannot write the usage: %s", sys::error_text(err)) : 0;
}

// FIRST-LAST, FIRST- or a lone FIRST (then LAST is FIRST).
bool parse_range(const char* text, long long& first, long long& last) {
    long long a = 0, b = LLONG_MAX;
    if (!range_end(text, a)) return false;
    if (*text == 0) {
        b = a;
    } else {
        if (*text++ != '-') return false;
        if (*text && (!range_end(text, b) || *text)) return false;
    }
    if (b < a) return false;
    first = a;
    last = b;
    return true;
}

cab::status read_token(io& io, std::size_t limit, cab::array<char>& buf, std::size_t& len) {
    cab::token_scanner scanner;
    len = 0;
    // A token that fills the first 64 KiB block grows it to what is left of a regular
    // file at once (up to one byte past the limit), rather than doubling, so that a long
    // token is copied at most once and from a small block. Each read is at most
    // read_piece bytes: little is read beyond the token's end.
    const std::size_t hint = limit < static_cast<std::size_t>(-1) ? io.size_hint() : 0;
    std::size_t taken = 0;  // bytes read so far
    for (;;) {
        if (len == buf.size()) {
            // Room for one byte past the limit, so that a token over it is seen.
            std::size_t want = buf.size() < (std::size_t(1) << 16) ? std::size_t(1) << 16 : 2 * buf.size();
            if (buf.size() > 0 && hint > taken && len + (hint - taken) + 1 > want) want = len + (hint - taken) + 1;
            if (limit < static_cast<std::size_t>(-1) && want > limit + 1) want = limit + 1;
            if (!buf.grow(want, len)) return cab::fail(cab::errc::out_of_memory);
        }
        std::size_t piece = buf.size() - len;
        if (piece > read_piece) piece = read_piece;
        int error = 0;
        long got = io.read(io.read_ctx, buf.data() + len, piece, &error);
        if (got == 0) return {};
        if (got < 0) {
            cab::status s = cab::fail(cab::errc::read_failed);
            s.sys_errno = error;
            return s;
        }
        taken += static_cast<std::size_t>(got);
        std::size_t from, to;
        scanner.scan(buf.data() + len, static_cast<std::size_t>(got), from, to);
        if (from > 0 && to > from) std::memmove(buf.data() + len, buf.data() + len + from, to - from);
        len += to - from;
        if (len > limit) return cab::fail(cab::errc::too_long);
        if (scanner.done()) return {};
    }
}

int write_out(io& io, const char* p, std::size_t n) {
    errno = 0;
    if (n > 0)
        if (int err = io.put(p, n)) return err;
    return io.flush();
}

// The line is put together here and written with one fputs: printf on the unbuffered
// standard error would take a buffer of 8 KiB on the stack (glibc), more than a small
// stack may have left.
int report(io& io, const char* program, const char* format, ...) {
    io.flush();
    char line[512];
    int at = std::snprintf(line, sizeof line, "%s: ", program);
    if (at < 0 || at >= static_cast<int>(sizeof line) - 2) at = 0;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + at, sizeof line - 1 - static_cast<std::size_t>(at), format, args);
    va_end(args);
    std::size_t n = std::strlen(line);
    line[n] = '\n';
    line[n + 1] = 0;
    io.error_line(line, n + 1);
    return 1;
}

int refuse(io& io, const char* program, const cab::status& s) {
    const bool sys_error = s.code == cab::errc::read_failed || s.code == cab::errc::write_failed;
    const char* reason = sys_error ? sys::error_text(s.sys_errno) : nullptr;
    return report(io, program, "%s", cab::message(s, reason).c_str());
}

namespace {

// One pattern through a piecewise completer, which keeps what it needs of each piece:
// the input goes through one buffer of read_piece bytes that stays in the cache, never
// a buffer as large as the token; what a read brings of the pattern is handed over at
// once, in whole multiples of 64 bytes (the rest, fewer than 64 bytes, moved to just
// below where the next read lands), and the completion is written from the same buffer
// read_piece bytes at a time. The token rules, limit and messages are those of
// read_token and bracket_main: everything is read and decided before anything is
// written, so a refused pattern writes nothing.
int bracket_pieces(io& io, const bracket_program& p) {
    piecewise& pieces = *p.pieces;
    cab::array<char> buf;
    if (!buf.reserve(read_piece + 128)) return refuse(io, p.name, cab::fail(cab::errc::out_of_memory));
    // Each read lands on a 64-byte boundary, where the system's copy into it runs at
    // about twice the speed it has a few bytes off one (measured on x86-64); the fewer
    // than 64 bytes carried over from the read before wait just below it.
    std::size_t skew = reinterpret_cast<std::uintptr_t>(buf.data()) % 64;
    char* base = buf.data() + 128 - skew;
    cab::token_scanner scanner;
    std::size_t len = 0;    // token bytes read
    std::size_t fed = 0;    // pattern bytes handed over
    std::size_t carry = 0;  // pattern bytes just below base not yet handed over
    bool ended = false;     // the pattern ended at a zero byte, all of it handed over
    bool room = true;       // false once the completer ran out of memory
    // Room for what is left of a regular file at once, where it fits; else room grows
    // as the pattern comes.
    std::size_t hint = io.size_hint();
    if (hint > 0) pieces.reserve(hint < p.limit ? hint : p.limit);
    cab::status s;
    while (!scanner.done()) {
        int error = 0;
        long got = io.read(io.read_ctx, base, read_piece, &error);
        if (got == 0) break;
        if (got < 0) {
            s = cab::fail(cab::errc::read_failed);
            s.sys_errno = error;
            break;
        }
        std::size_t from, to;
        scanner.scan(base, static_cast<std::size_t>(got), from, to);
        std::size_t count = to - from;
        len += count;
        if (len > p.limit) {
            s = cab::fail(cab::errc::too_long);
            break;
        }
        if (ended || !room || count == 0) continue;
        if (from > 0) std::memmove(base, base + from, count);
        if (p.zero_ends) {
            if (const void* zero = std::memchr(base, 0, count)) {
                count = static_cast<std::size_t>(static_cast<const char*>(zero) - base);
                ended = true;
            }
        }
        std::size_t have = carry + count, give = ended ? have : have / 64 * 64;
        if (!pieces.reserve(fed + have)) {
            room = false;
            continue;
        }
        pieces.take(base - carry, give);
        fed += give;
        std::size_t rest = have - give;
        if (rest > 0) std::memmove(base - rest, base - carry + give, rest);
        carry = rest;
    }
    if (s.ok() && room && carry > 0) {
        if (pieces.reserve(fed + carry)) {
            pieces.take(base - carry, carry);
            fed += carry;
        } else {
            room = false;
        }
    }
    if (s.ok() && !(room && pieces.whole())) s = cab::fail(cab::errc::out_of_memory);
    if (!s.ok()) {
        s.limit = p.limit;
        return refuse(io, p.name, s);
    }
    pieces.settle();
    for (std::size_t at = 0; at < fed; at += read_piece) {
        std::size_t count = fed - at < read_piece ? fed - at : read_piece;
        pieces.complete(base, count);
        if (int err = write_out(io, base, count))
            return report(io, p.name, "cannot write the completion: %s", sys::error_text(err));
    }
    if (int err = write_out(io, nullptr, 0)) return report(io, p.name, "cannot write the completion: %s", sys::error_text(err));
    return 0;
}

}  // namespace

int bracket_main(io& io, int argc, char** argv, const bracket_program& p) {
    options opt;
    int status = parse_options(io, argc, argv, p.name, p.usage, false, opt);
    if (status >= 0) return status;
    if (opt.each) return bracket_each(io, p);
    if (p.pieces) return bracket_pieces(io, p);
    cab::array<char> buf;
    std::size_t len = 0;
    cab::status s = read_token(io, p.limit, buf, len);
    std::size_t n = p.zero_ends ? cab::pattern_length(buf.data(), len) : len;
    if (s.ok()) s = p.complete(buf.data(), n);
    if (!s.ok()) {
        s.limit = p.limit;
        return refuse(io, p.name, s);
    }
    if (int err = write_out(io, buf.data(), n)) return report(io, p.name, "cannot write the completion: %s", sys::error_text(err));
    return 0;
}

namespace {

// Refuses pattern k (from 1) of many: too long or out of memory.
int refuse_pattern(io& io, const bracket_program& p, cab::errc code, long long k) {
    cab::status s = cab::fail(code, cab::place::pattern, k);
    s.limit = p.limit;
    return refuse(io, p.name, s);
}

}  // namespace

// The input is held in one buffer, [at, len) of it unread; a token that the buffer
// cuts is moved to its front before the next read, and the buffer grows only when such
// a token fills it. scanned marks how far the current token is known to go, so a long
// token is scanned once however many reads bring it.
int bracket_each(io& io, const bracket_program& p) {
    cab::array<char> buf;
    if (!buf.reserve(std::size_t(1) << 16)) return refuse_pattern(io, p, cab::errc::out_of_memory, 1);
    std::size_t at = 0, scanned = 0, len = 0;
    bool ended = false;
    long long count = 0;  // patterns completed
    for (;;) {
        char* data = buf.data();
        if (scanned == at)
            while (at < len && cab::is_space(static_cast<unsigned char>(data[at]))) scanned = ++at;
        while (scanned < len && !cab::is_space(static_cast<unsigned char>(data[scanned]))) ++scanned;
        if (scanned - at > p.limit) return refuse_pattern(io, p, cab::errc::too_long, count + 1);
        if (scanned < len || (ended && scanned > at)) {
            std::size_t n = scanned - at;
            if (p.zero_ends) n = cab::pattern_length(data + at, n);
            cab::status s = p.complete(data + at, n);
            if (!s.ok()) return refuse_pattern(io, p, s.code, count + 1);
            // A failed write shows at the next flush, before the next read.
            io.put(data + at, n);
            io.put("\n", 1);
            ++count;
            at = scanned;
            continue;
        }
        if (ended) break;
        // What is left is whitespace or the start of a token: keep the token, and read.
        if (at > 0) {
            std::memmove(data, data + at, len - at);
            len -= at;
            scanned -= at;
            at = 0;
        }
        if (len == buf.size() && !buf.grow(2 * buf.size(), len))
            return refuse_pattern(io, p, cab::errc::out_of_memory, count + 1);
        if (int err = write_out(io, nullptr, 0)) return report(io, p.name, "cannot write the completions: %s", sys::error_text(err));
        int error = 0;
        long got = io.read(io.read_ctx, buf.data() + len, buf.size() - len, &error);
        if (got < 0) return report(io, p.name, "cannot read the input: %s", sys::error_text(error));
        ended = got == 0;
        len += static_cast<std::size_t>(got);
    }
    if (int err = write_out(io, nullptr, 0)) return report(io, p.name, "cannot write the completions: %s", sys::error_text(err));
    return 0;
}

}  // namespace cli

namespace cli {

namespace {

long read_process_stdin(void*, char* buf, std::size_t cap, int* error) { return sys::read_stdin(buf, cap, error); }

}  // namespace

process_io::process_io() {
    sys::binary_stdio();
    sys::widen_stdin_pipe();
    sys::widen_stdout_pipe();
    read = read_process_stdin;
    out_terminal = sys::stdout_is_terminal();
    progress = sys::stderr_is_terminal();
    shared = sys::stdout_on_stderr_terminal();
}

std::size_t process_io::size_hint() { return sys::stdin_size_hint(); }

int process_io::open(const char* path) { return sys::open_stdin(path); }

int process_io::put(const char* p, std::size_t n) {
    return std::fwrite(p, 1, n, stdout) == n ? 0 : sys::write_error();
}

int process_io::flush() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return sys::write_error();
    return 0;
}

void process_io::error_line(const char* line, std::size_t) { std::fputs(line, stderr); }

buffer_io::buffer_io(const char* data, std::size_t size) : data_(data), size_(size) {
    read = read_memory;
    read_ctx = this;
}

buffer_io::~buffer_io() {
    if (fd_ >= 0) sys::close_file(fd_);
}

long buffer_io::read_memory(void* self, char* buf, std::size_t cap, int*) {
    buffer_io& b = *static_cast<buffer_io*>(self);
    std::size_t n = b.size_ - b.at_;
    if (n > cap) n = cap;
    if (n > static_cast<std::size_t>(LONG_MAX)) n = static_cast<std::size_t>(LONG_MAX);
    std::memcpy(buf, b.data_ + b.at_, n);
    b.at_ += n;
    return static_cast<long>(n);
}

long buffer_io::read_descriptor(void* self, char* buf, std::size_t cap, int* error) {
    return sys::read_file(static_cast<buffer_io*>(self)->fd_, buf, cap, error);
}

std::size_t buffer_io::size_hint() { return fd_ >= 0 ? sys::file_size_hint(fd_) : size_ - at_; }

int buffer_io::open(const char* path) {
    int fd = -1;
    if (int err = sys::open_file(path, &fd)) return err;
    if (fd_ >= 0) sys::close_file(fd_);
    fd_ = fd;
    read = read_descriptor;
    return 0;
}

int buffer_io::put(const char* p, std::size_t n) {
    if (failed_) return failed_;
    try {
        out.append(p, n);
    } catch (...) {
        failed_ = ENOMEM;
    }
    return failed_;
}

int buffer_io::flush() { return failed_; }

void buffer_io::error_line(const char* line, std::size_t n) {
    try {
        err.append(line, n);
    } catch (...) {
        // Nothing is left to say it with; the status tells the caller.
    }
}

}  // namespace cli
