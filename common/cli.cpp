// Standard input, standard output and messages for the programs; see cli.hpp.
#include "cli.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "token.hpp"

namespace cli {

long read_stdin(void*, char* buf, std::size_t cap, int* error) {
    for (;;) {
        ssize_t got = read(0, buf, cap);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        *error = errno;
        return -1;
    }
}

cab::status read_token(std::size_t limit, cab::array<char>& buf, std::size_t& len) {
    cab::token_scanner scanner;
    len = 0;
    for (;;) {
        if (len == buf.size()) {
            // Room for one byte past the limit, so that a token over it is seen.
            std::size_t want = buf.size() < (std::size_t(1) << 16) ? std::size_t(1) << 16 : 2 * buf.size();
            if (limit < static_cast<std::size_t>(-1) && want > limit + 1) want = limit + 1;
            if (!buf.grow(want, len)) return cab::fail(cab::errc::out_of_memory);
        }
        int error = 0;
        long got = read_stdin(nullptr, buf.data() + len, buf.size() - len, &error);
        if (got <= 0) return {};  // a read error ends the token like the end of input
        std::size_t from, to;
        scanner.scan(buf.data() + len, static_cast<std::size_t>(got), from, to);
        if (from > 0 && to > from) std::memmove(buf.data() + len, buf.data() + len + from, to - from);
        len += to - from;
        if (len > limit) return cab::fail(cab::errc::too_long);
        if (scanner.done()) return {};
    }
}

bool write_out(const char* p, std::size_t n) {
    if (n > 0) std::fwrite(p, 1, n, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int report(const char* program, const char* format, ...) {
    std::fflush(stdout);
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", program, line);
    return 1;
}

}  // namespace cli
