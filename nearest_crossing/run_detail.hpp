// The runner's rules that tests check on their own (runner.cpp), and the reading of the
// line records on a team of the caller's (input.cpp). Not installed.
#pragma once

#include <cab/nearest_crossing_input.hpp>

namespace cab {

class team;

namespace detail {

// read_lines on the helpers of crew, which the caller owns and may use again afterwards
// (the runner's lone query runs its passes on them): the same records, errors and reads
// of the source as read_lines(in, n, out, plan).
status read_lines_on(int_reader& in, int n, line* out, const line_plan& plan, team& crew);

// How many queries may be in flight at once on a set of n lines: each holds one query's
// scratch, and together they keep the run within about twice the memory of a run with
// one. At least 2, at most 1024.
int queries_in_flight(long long n);

// The processors that a cgroup's cpu.max text ("QUOTA PERIOD", or "max PERIOD" for no
// limit) allows, the quota's share of the period rounded up; 0 for no limit or text of
// another form.
int quota_processors(const char* cpu_max);

}  // namespace detail
}  // namespace cab
