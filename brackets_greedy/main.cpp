// brackets_greedy: completes the bracket pattern on standard input by two-pass stack
// matching (see brackets_greedy.hpp) and writes the completion, no newline. The pattern
// is the first token up to its first zero byte; a token of more than 5,999,999 bytes is
// refused. Errors go to standard error, with exit status 1 and nothing written.
// The program is cli::brackets_greedy_run (program.cpp), here on the process's own streams.
#include "common/cli.hpp"

int main(int argc, char** argv) {
    cli::process_io io;
    return cli::brackets_greedy_run(argc, argv, io);
}
