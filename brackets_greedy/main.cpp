// brackets_greedy: completes the bracket pattern on standard input by two-pass stack
// matching (see brackets_greedy.hpp) and writes the completion, no newline. The pattern
// is the first token up to its first zero byte; a token of more than 5,999,999 bytes is
// refused. Errors go to standard error, with exit status 1 and nothing written.
#include "brackets_greedy.hpp"
#include "cli.hpp"
#include "token.hpp"

int main() {
    const char* const name = "brackets_greedy";
    cab::array<char> buf;
    std::size_t len = 0;
    cab::status s = cli::read_token(cab::greedy_max_pattern, buf, len);
    if (s.ok()) s = cab::complete_greedy(buf.data(), cab::pattern_length(buf.data(), len));
    if (s.code == cab::errc::too_long)
        return cli::report(name, "the pattern is longer than %zu bytes", cab::greedy_max_pattern);
    if (!s.ok()) return cli::report(name, "out of memory");
    if (!cli::write_out(buf.data(), cab::pattern_length(buf.data(), len)))
        return cli::report(name, "cannot write the completion");
    return 0;
}
