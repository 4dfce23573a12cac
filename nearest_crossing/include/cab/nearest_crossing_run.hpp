// The whole of nearest_crossing in one call: the input read through a cab::read_fn, every
// query answered, the answer lines ("%.20lf\n" each, or --explain's) handed to a sink in
// query order, in whole lines. A program, or a binding that runs the program in process,
// adds only its options, its messages and, if it likes, a progress line.
//
// Queries are answered on several threads: the caller's and up to threads - 1 more. A
// thread takes a block of query records that the reader holds already (so a slow producer
// or a terminal gets each answer as soon as its record is in), parses and answers them
// and formats their lines; one thread at a time writes the finished blocks in order. The
// bytes are the same for every thread count, and a thread that cannot be started is done
// without. The number of queries in flight is set by memory as well as by threads: the
// whole run keeps within about twice what one thread needs on the same input.
//
// Answers leave for the sink at least every quarter of a second while the run computes,
// at once when opt.at_once is set (a terminal), and before every read that may wait for
// input. A query that breaks the input contract, a refused record, exhausted memory or a
// failed write ends the run after the answers before it, and nothing after them.
//
// Limits: as the search's (cab/nearest_crossing.hpp) and the input's
// (cab/nearest_crossing_input.hpp). Memory: the line set (12 bytes a line), one query's
// scratch (about 40 bytes a line) for each query in flight, 2 MiB for the reader and
// under 200 KiB a thread for blocks and their lines.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>

#include <cab/integer_reader.hpp>
#include <cab/status.hpp>

namespace cab {

// Where the answer lines go. write() gets whole lines, in query order, and passes them on
// at once (a program writes them to its standard output and flushes it); it returns 0, or
// the errno of a failed write, which ends the run with errc::write_failed. Called from one
// thread at a time, not always the same one.
class answer_sink {
public:
    virtual int write(const char* p, std::size_t n) = 0;

protected:
    ~answer_sink() = default;
};

// What a progress line may show, updated by the run as it goes and read from any thread.
struct run_progress {
    std::atomic<long long> total{-1};    // the queries to answer, once the counts are read
    std::atomic<long long> answered{0};  // answers handed to the sink or about to be
    std::atomic<long long> read{0};      // query records read, of those to answer
    std::atomic<bool> waiting{false};    // the run is in a read that may wait for input
};

struct run_options {
    int threads = 0;  // the most threads; 0: usable_processors()
    // The queries answered, numbered from 1, inclusive; every other record is still read
    // and checked, so the outputs of consecutive ranges, concatenated, are the whole run's.
    long long first = 1, last = LLONG_MAX;
    bool explain = false;  // each distance with the crossing it measures (--explain)
    bool at_once = false;  // every answer to the sink as soon as it and those before are known
    run_progress* progress = nullptr;
    // The most query records a thread takes at a time (0: the runner's own choice, at
    // most 256): a knob for tests and fuzzing, which make it small so that blocks end
    // everywhere. The answers are the same for every value.
    int block = 0;
};

// Room for a refused token, which a status's detail then points to.
struct refused_token {
    char text[48] = {};
};

// Reads the input from src(ctx, ...) and answers its queries into out. Errors: those of
// the input's reading (read_counts, read_lines, read_query; the detail of a refused
// token points into token), contract_broken and out_of_memory at the query concerned,
// write_failed (sys_errno set); the answers before the failure have gone to out. Never
// throws, never prints, starts threads only for the call's own time.
status run_crossings(read_fn src, void* ctx, const run_options& opt, answer_sink& out, refused_token& token);

// How many processors the process may use: those of its affinity mask (which taskset,
// cpusets and containers narrow) and, on Linux, no more than its cgroup's CPU quota
// allows (cpu.max, or cpu.cfs_quota_us under version 1, rounded up; the least of its
// cgroup's and those above). At least 1.
int usable_processors();

}  // namespace cab
