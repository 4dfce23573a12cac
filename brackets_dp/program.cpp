// The whole of brackets_dp on a cli::io, the streams it reads and writes (main.cpp runs
// it on the process's own). brackets_dp: completes the bracket pattern on standard input
// by a table over prefix length and open depth (see brackets_dp.hpp) and writes the
// completion, no newline. The pattern is the first token up to its first zero byte; a
// token of more than 29,999 bytes is refused. Errors go to standard error, with exit
// status 1 and nothing written.
#include <cab/brackets_dp.hpp>
#include "common/cli.hpp"

namespace {

const char* const usage =
    "usage: brackets_dp [--each] [--help | --version] [FILE]\n"
    "\n"
    "Completes a bracket pattern of '(', ')' and the wildcard '?' by a table over prefix\n"
    "length and open depth. Reads the first whitespace-separated token of standard input\n"
    "(up to its first zero byte) and writes it with every '?' replaced by '(' or ')', no\n"
    "newline. A walk from the last byte back to the first makes a '?' close whenever the\n"
    "table's close step accounts for its cell, and open otherwise; pairs nest.\n"
    "\n"
    "  --each   every whitespace-separated token is a pattern; each completion is\n"
    "           written on a line of its own, in input order, as it is decided. A\n"
    "           refused pattern ends the run after the completions before it, named\n"
    "           by its number from 1\n"
    "\n"
    "FILE, when given, is read instead of standard input ('-': standard input).\n"
    "Limits: a token of at most 29,999 bytes.\n"
    "Exit status: 0 on success (also for empty input); 1 on refused input, exhausted\n"
    "memory or a failed read or write, with one line on standard error and nothing on\n"
    "standard output (with --each, the completions before the failing pattern).\n"
    "\n"
    "Examples:\n"
    "  $ printf '?\?\?\?' | brackets_dp\n"
    "  (())\n"
    "  $ printf '((?) ()?)\\n(?\?' | brackets_dp --each\n"
    "  (())\n"
    "  ()))\n"
    "  (()\n";

}  // namespace

namespace cli {

int brackets_dp_run(int argc, char** argv, io& io) {
    return cli::bracket_main(io, argc, argv, {"brackets_dp", usage, cab::dp_max_pattern, true, cab::complete_dp});
}

}  // namespace cli
