// The runner's rules that tests check on their own (runner.cpp). Not installed.
#pragma once

namespace cab {
namespace detail {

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
