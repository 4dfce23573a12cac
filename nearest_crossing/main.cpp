// nearest_crossing: reads a line set and query lines from standard input (or FILE) and
// writes, per query, the distance to the nearest crossing of two lines of the set, one
// line "%.20lf\n" each, in query order. The program is cli::nearest_crossing_run
// (program.cpp), here on the process's own streams.
#include "common/cli.hpp"

int main(int argc, char** argv) {
    cli::process_io io;
    return cli::nearest_crossing_run(argc, argv, io);
}
