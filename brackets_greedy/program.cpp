// The whole of brackets_greedy on a cli::io, the streams it reads and writes (main.cpp
// runs it on the process's own). brackets_greedy: completes the bracket pattern on
// standard input by two-pass stack matching (see brackets_greedy.hpp) and writes the
// completion, no newline. The pattern is the first token up to its first zero byte; a
// token of more than 5,999,999 bytes is refused. Errors go to standard error, with exit
// status 1 and nothing written.
#include <cab/brackets_greedy.hpp>
#include "brackets_greedy/greedy_plan.hpp"
#include "common/cli.hpp"

namespace {

const char* const usage =
    "usage: brackets_greedy [--each] [--help | --version] [FILE]\n"
    "\n"
    "Completes a bracket pattern of '(', ')' and the wildcard '?' by two-pass stack\n"
    "matching. Reads the first whitespace-separated token of standard input (up to its\n"
    "first zero byte) and writes it with every '?' replaced by '(' or ')', no newline.\n"
    "Each ')' pairs with the nearest waiting '?' before it, else the nearest waiting '(';\n"
    "then each unpaired '(', from the right, takes the nearest undecided '?' after it; of\n"
    "the '?' left over, the rightmost half close and the rest open.\n"
    "\n"
    "  --each   every whitespace-separated token is a pattern; each completion is\n"
    "           written on a line of its own, in input order, as it is decided. A\n"
    "           refused pattern ends the run after the completions before it, named\n"
    "           by its number from 1\n"
    "\n"
    "FILE, when given, is read instead of standard input ('-': standard input).\n"
    "Limits: a token of at most 5,999,999 bytes.\n"
    "Exit status: 0 on success (also for empty input); 1 on refused input, exhausted\n"
    "memory or a failed read or write, with one line on standard error and nothing on\n"
    "standard output (with --each, the completions before the failing pattern).\n"
    "\n"
    "Examples:\n"
    "  $ printf '((?)' | brackets_greedy\n"
    "  ((()\n"
    "  $ printf '((?) ()?)\\n(?\?' | brackets_greedy --each\n"
    "  ((()\n"
    "  ()()\n"
    "  ()(\n";

// The single pattern goes through the completer in pieces, each while it is in the
// cache, and is not kept whole; --each patterns are short and go whole.
class pieces final : public cli::piecewise {
public:
    bool reserve(std::size_t n) override { return plan_.reserve(n); }
    void take(const char* p, std::size_t n) override { plan_.take(p, n); }
    bool whole() const override { return plan_.whole(); }
    void settle() override { plan_.settle(); }
    void complete(char* p, std::size_t n) override { plan_.complete(p, n); }

private:
    cab::greedy_plan plan_{true};
};

}  // namespace

namespace cli {

int brackets_greedy_run(int argc, char** argv, io& io) {
    pieces plan;
    return cli::bracket_main(io, argc, argv,
                             {"brackets_greedy", usage, cab::greedy_max_pattern, true, cab::complete_greedy, &plan});
}

}  // namespace cli
