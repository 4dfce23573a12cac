// The whole of brackets_brute on a cli::io, the streams it reads and writes (main.cpp
// runs it on the process's own). brackets_brute: completes the bracket pattern on
// standard input with the first completion, in wildcard-mask order, that has the most
// matched pairs (see brackets_brute.hpp), and writes it, no newline. The pattern is the
// whole first token, of any length, zero bytes included. Errors go to standard error,
// with exit status 1 and nothing written.
#include <cab/brackets_brute.hpp>
#include "common/cli.hpp"

namespace {

const char* const usage =
    "usage: brackets_brute [--each] [--help | --version] [FILE]\n"
    "\n"
    "Completes a bracket pattern of '(', ')' and the wildcard '?' with the most matched\n"
    "pairs. Reads the first whitespace-separated token of standard input and writes it\n"
    "with every '?' replaced by '(' or ')', no newline. With the wildcards numbered from\n"
    "the left and bit j of a mask making wildcard j a ')', the completion is the one of\n"
    "the smallest mask with the largest matched pair count, so the rightmost wildcards\n"
    "open whenever they can.\n"
    "\n"
    "  --each   every whitespace-separated token is a pattern; each completion is\n"
    "           written on a line of its own, in input order, as it is decided. A\n"
    "           refused pattern ends the run after the completions before it, named\n"
    "           by its number from 1\n"
    "\n"
    "FILE, when given, is read instead of standard input ('-': standard input).\n"
    "Limits: none on the length or the number of wildcards but memory.\n"
    "Exit status: 0 on success (also for empty input); 1 on exhausted memory or a failed\n"
    "read or write, with one line on standard error and nothing on standard output\n"
    "(with --each, the completions before the failing pattern).\n"
    "\n"
    "Examples:\n"
    "  $ printf '?\?\?\?' | brackets_brute\n"
    "  ()()\n"
    "  $ printf '((?) ()?)\\n(?\?' | brackets_brute --each\n"
    "  (())\n"
    "  ()()\n"
    "  ()(\n";

}  // namespace

namespace cli {

int brackets_brute_run(int argc, char** argv, io& io) {
    return cli::bracket_main(io, argc, argv, {"brackets_brute", usage, static_cast<std::size_t>(-1), false, cab::complete_brute});
}

}  // namespace cli
