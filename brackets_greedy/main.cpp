// brackets_greedy: completes the bracket pattern on standard input by two-pass stack
// matching (see brackets_greedy.hpp) and writes the completion, no newline. The pattern
// is the first token up to its first zero byte; a token of more than 5,999,999 bytes is
// refused. Errors go to standard error, with exit status 1 and nothing written.
#include <cstring>

#include "brackets_greedy.hpp"
#include "cli.hpp"
#include "token.hpp"

namespace {

const char* const usage =
    "usage: brackets_greedy [--help | --version] < PATTERN\n"
    "\n"
    "Completes a bracket pattern of '(', ')' and the wildcard '?' by two-pass stack\n"
    "matching. Reads the first whitespace-separated token of standard input (up to its\n"
    "first zero byte) and writes it with every '?' replaced by '(' or ')', no newline.\n"
    "Each ')' pairs with the nearest waiting '?' before it, else the nearest waiting '(';\n"
    "then each unpaired '(', from the right, takes the nearest undecided '?' after it; of\n"
    "the '?' left over, the rightmost half close and the rest open.\n"
    "\n"
    "Limits: a token of at most 5,999,999 bytes.\n"
    "Exit status: 0 on success (also for empty input); 1 on refused input, exhausted\n"
    "memory or a failed read or write, with one line on standard error and nothing on\n"
    "standard output.\n"
    "\n"
    "Example:\n"
    "  $ printf '((?)' | brackets_greedy\n"
    "  ((()\n";

}  // namespace

int main(int argc, char** argv) {
    const char* const name = "brackets_greedy";
    cli::options opt;
    int status = cli::parse_options(argc, argv, name, usage, false, opt);
    if (status >= 0) return status;
    cab::array<char> buf;
    std::size_t len = 0;
    cab::status s = cli::read_token(cab::greedy_max_pattern, buf, len);
    std::size_t n = s.ok() ? cab::pattern_length(buf.data(), len) : 0;
    if (s.ok()) s = cab::complete_greedy(buf.data(), n);
    if (!s.ok()) return cli::report_status(name, s, cab::greedy_max_pattern);
    if (int err = cli::write_out(buf.data(), n)) return cli::report(name, "cannot write the completion: %s", std::strerror(err));
    return 0;
}
