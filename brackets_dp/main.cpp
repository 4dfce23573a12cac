// brackets_dp: completes the bracket pattern on standard input by a table over prefix
// length and open depth (see brackets_dp.hpp) and writes the completion, no newline. The
// pattern is the first token up to its first zero byte; a token of more than 29,999
// bytes is refused. Errors go to standard error, with exit status 1 and nothing written.
// The program is cli::brackets_dp_run (program.cpp), here on the process's own streams.
#include "common/cli.hpp"

int main(int argc, char** argv) {
    cli::process_io io;
    return cli::brackets_dp_run(argc, argv, io);
}
