// brackets_brute: completes the bracket pattern on standard input with the first
// completion, in wildcard-mask order, that has the most matched pairs (see
// brackets_brute.hpp), and writes it, no newline. The pattern is the whole first token,
// of any length, zero bytes included. Errors go to standard error, with exit status 1
// and nothing written.
#include "brackets_brute.hpp"
#include "cli.hpp"

int main() {
    const char* const name = "brackets_brute";
    cab::array<char> buf;
    std::size_t len = 0;
    cab::status s = cli::read_token(static_cast<std::size_t>(-1), buf, len);
    if (s.ok()) s = cab::complete_brute(buf.data(), len);
    if (!s.ok()) return cli::report(name, "out of memory");
    if (!cli::write_out(buf.data(), len)) return cli::report(name, "cannot write the completion");
    return 0;
}
