// brackets_brute: completes the bracket pattern on standard input with the first
// completion, in wildcard-mask order, that has the most matched pairs (see
// brackets_brute.hpp), and writes it, no newline. The pattern is the whole first token,
// of any length, zero bytes included. Errors go to standard error, with exit status 1
// and nothing written.
// The program is cli::brackets_brute_run (program.cpp), here on the process's own streams.
#include "common/cli.hpp"

int main(int argc, char** argv) {
    cli::process_io io;
    return cli::brackets_brute_run(argc, argv, io);
}
