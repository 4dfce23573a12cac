// nearest_crossing: reads a line set and query lines from standard input and writes, per
// query, the distance to the nearest crossing of two lines of the set (see
// nearest_crossing.hpp), one line "%.20lf\n" each, in query order.
//
// Queries are answered on several threads (one per core by default, --threads N), each
// with its own crossing_query on the one line set; the answers are written in order, and
// each as soon as it and all before it are answered, whatever the thread count. Input is
// read as it arrives: before every read that may wait, what is answered is flushed, so a
// slow producer or a terminal gets each answer without delay. A query that breaks the
// input contract or is cut short ends the run with status 1 after the answers before it,
// and nothing after it. When standard error is a terminal, a status line shows progress
// once the run has computed for a second, never while it waits for input.
//
// --queries FIRST-LAST answers only those queries; every record is still read and
// checked, so the outputs of consecutive ranges, concatenated, are the bytes of the
// whole run. --explain adds to each answer line the crossing it measures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/cli.hpp"
#include <cab/nearest_crossing_fixed.hpp>
#include <cab/nearest_crossing_input.hpp>
#include <cab/nearest_crossing.hpp>
#include "common/system.hpp"

namespace {

const char* const name = "nearest_crossing";

const char* const usage =
    "usage: nearest_crossing [--threads N] [--queries FIRST-LAST] [--explain] [--help | --version] [FILE]\n"
    "\n"
    "For each query line, the distance to the nearest point where two lines of a line\n"
    "set cross. The input, FILE or else standard input ('-': standard input), holds n\n"
    "and q, then n lines 'a b c' (the line a*x + b*y + c = 0), then q query lines\n"
    "'u v w', all integers separated by whitespace. Writes one line per query, the\n"
    "distance printed with %.20lf, in query order.\n"
    "\n"
    "  --threads N            answer queries on N threads (default: one per core)\n"
    "  --queries FIRST-LAST   answer only queries FIRST to LAST (from 1; FIRST- runs to\n"
    "                         the end, a lone N is query N); every record is still\n"
    "                         read and checked, and the outputs of consecutive ranges,\n"
    "                         concatenated, are the bytes of the whole run\n"
    "  --explain              after each distance, tab-separated: where it came from\n"
    "                         (parallel or strip), the record numbers of the two lines\n"
    "                         (from 1) and their crossing point x and y (%.17g); a\n"
    "                         query without a crossing gets 'none' alone\n"
    "\n"
    "Limits: at most 1,000,100 lines; every number a signed 32-bit integer; a query needs\n"
    "a line not parallel to it. Answers are exact while |u*b|, |v*a| and u*u + v*v stay\n"
    "within 2,147,483,647.\n"
    "Exit status: 0 on success (also for empty input); 1 on refused input, a broken input\n"
    "contract, exhausted memory or a failed read or write, with one line on standard\n"
    "error after the answers to the queries before the failing one.\n"
    "\n"
    "Examples:\n"
    "  $ printf '2 1\\n1 0 0\\n0 1 0\\n1 1 -2\\n' | nearest_crossing\n"
    "  1.41421356237309514547\n"
    "  $ printf '2 3\\n1 0 0\\n0 1 0\\n1 1 -2\\n0 1 -5\\n1 0 3\\n' | nearest_crossing --queries 2-\n"
    "  5.00000000000000000000\n"
    "  3.00000000000000000000\n"
    "  $ printf '2 1\\n1 0 0\\n0 1 0\\n1 1 -2\\n' | nearest_crossing --explain\n"
    "  1.41421356237309514547\tstrip\t2\t1\t-0\t-0\n";

int refuse(const cab::status& s) { return cli::refuse(name, s); }

// Writes one answer line: the distance with 20 decimals, the bytes of printf("%.20lf")
// in the GNU C library on every system, whatever its own printf makes of it. False when
// the write failed (errno set).
bool print_answer(double distance) {
    char line[cab::fixed_max + 1];
    std::size_t n = cab::format_fixed(distance, 20, line);
    line[n++] = '\n';
    return std::fwrite(line, 1, n, stdout) == n && !std::ferror(stdout);
}

// Writes one --explain line: the distance as print_answer writes it, then tab-separated
// the source, and for a crossing the record numbers of its two lines and the point with
// %.17g, which gives back the very doubles wherever the C library's printf is exact
// (glibc's and MinGW's own are). False when the write failed (errno set).
bool print_explained(const cab::crossing_answer& a) {
    char line[cab::fixed_max + 128];
    std::size_t n = cab::format_fixed(a.distance, 20, line);
    const std::size_t room = sizeof line - n;
    if (a.source == cab::crossing_source::none)
        n += static_cast<std::size_t>(std::snprintf(line + n, room, "\tnone\n"));
    else
        n += static_cast<std::size_t>(std::snprintf(line + n, room, "\t%s\t%d\t%d\t%.17g\t%.17g\n",
                                                    cab::source_name(a.source), a.line1 + 1, a.line2 + 1, a.x, a.y));
    return std::fwrite(line, 1, n, stdout) == n && !std::ferror(stdout);
}

// One query as the run asks it: with --explain through explain(), else through answer()
// alone, whose distance is all of the result that is then printed.
cab::status answer_query(cab::crossing_query& query, const cab::line& l, bool explain, cab::crossing_answer& result) {
    return explain ? query.explain(l.a, l.b, l.c, result) : query.answer(l.a, l.b, l.c, result.distance);
}

bool print_result(const cab::crossing_answer& result, bool explain) {
    return explain ? print_explained(result) : print_answer(result.distance);
}

// The status line on a terminal: "K/Q answered, T s", rewritten four times a second
// once the program has computed for a second, T counting only the time it computed.
// While it waits for input with every query read answered, the line is erased and the
// clock stands, so that a query being typed is not drawn over. Standard output may be
// the same terminal, so the line is also erased before answers are written (clear),
// and drawn again at the next tick; it is erased when the run ends, and by a signal
// that ends the program.
class progress {
public:
    progress(const std::atomic<long long>& done, long long total) : done_(done), total_(total) {
        if (!sys::stderr_is_terminal()) return;
        sys::erase_on_signal(erase, false);
        ticker_ = std::thread([this] { run(); });
    }
    ~progress() { stop(); }

    void stop() {
        if (!ticker_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        ticker_.join();
        hide();
    }

    void clear() {
        if (!shown_.load(std::memory_order_relaxed)) return;
        std::lock_guard<std::mutex> lock(m_);
        hide();
    }

    // The reader is about to wait for input, read queries having been read: while all
    // of them are answered, nothing is computed.
    void waiting(long long read) {
        wait_read_.store(read);
        waiting_.store(true);
    }
    void resumed() { waiting_.store(false); }

private:
    static constexpr const char* erase = "\r\033[K";

    // Erases the line if it is shown; under m_, or once the ticker has ended.
    void hide() {
        if (!shown_) return;
        sys::erase_on_signal(erase, false);
        std::fputs(erase, stderr);
        std::fflush(stderr);
        shown_ = false;
    }

    void run() {
        auto last = std::chrono::steady_clock::now();
        double busy = 0;  // seconds computed
        std::unique_lock<std::mutex> lock(m_);
        while (!cv_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
            auto now = std::chrono::steady_clock::now();
            double step = std::chrono::duration<double>(now - last).count();
            last = now;
            if (waiting_.load() && done_.load() >= wait_read_.load()) {
                hide();
                continue;
            }
            busy += step;
            if (busy < 1) continue;
            std::fprintf(stderr, "%s%s: %lld/%lld answered, %.1f s", erase, name, done_.load(), total_, busy);
            std::fflush(stderr);
            shown_ = true;
            sys::erase_on_signal(erase, true);
        }
    }

    const std::atomic<long long>& done_;
    long long total_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::atomic<bool> shown_{false};
    std::atomic<bool> waiting_{false};
    std::atomic<long long> wait_read_{0};
    std::thread ticker_;
};

// What the threads share, all under m: the queries read and not yet written, in a ring
// of slots, and how far reading, taking and writing have come. Query k (from 0) lives in
// slot k % ring from its read until its answer is written.
struct shared {
    static const long long ring = 4096;

    struct slot {
        cab::line query;
        cab::status st;
        cab::crossing_answer result;
        bool done = false;
    };

    std::mutex m;
    std::condition_variable more;   // a query was read, or reading ended
    std::condition_variable space;  // a slot was freed, or the run stops
    int idle = 0;                   // workers waiting on more
    bool reader_blocked = false;    // the reader waits on space
    std::vector<slot> slots = std::vector<slot>(ring);
    long long read = 0, taken = 0, written = 0;  // counts of queries
    bool input_done = false, stop = false, reader_waiting = false;
    bool explain = false;  // --explain
    cab::status failure;  // the status of query written + 1 when stop is set
    int write_errno = 0;
    std::atomic<long long> answered{0};
    progress* bar = nullptr;
};

// Writes every answer that is ready in order; stops at a failed query. Called under m.
void write_ready(shared& sh) {
    if (sh.bar && sh.written < sh.read && sh.slots[static_cast<size_t>(sh.written % shared::ring)].done) sh.bar->clear();
    while (!sh.stop && sh.written < sh.read) {
        shared::slot& s = sh.slots[static_cast<size_t>(sh.written % shared::ring)];
        if (!s.done) break;
        if (!s.st.ok()) {
            sh.failure = s.st;
            sh.stop = true;
            break;
        }
        if (!print_result(s.result, sh.explain)) {
            sh.write_errno = sys::write_error();
            sh.stop = true;
            break;
        }
        s.done = false;
        ++sh.written;
        sh.answered.store(sh.written, std::memory_order_relaxed);
    }
    if (sh.reader_waiting && std::fflush(stdout) != 0 && !sh.write_errno) {
        sh.write_errno = sys::write_error();
        sh.stop = true;
    }
    if (sh.reader_blocked) sh.space.notify_one();
    if (sh.stop) sh.more.notify_all();
}

// Takes a run of consecutive queries at a time, up to a fair share of those waiting, so
// that many small queries cost few hand-overs; answers them, then files the answers and
// writes what is ready. A query costs about as much as the set has lines: on large sets
// the runs are short, down to one query, so that the threads end together. With rest,
// the worker first has the system back the half of its query's memory that was not
// backed while the lines were read, each worker its own at the same time.
void worker(shared& sh, cab::crossing_query& query, int workers, bool rest) {
    if (rest) query.populate(1, 2);
    const long long max_run = 64;
    const long long run_lines = 65536;  // the lines a run's queries may cover together
    const long long lines = static_cast<long long>(query.lines());
    const long long longest = std::max(1LL, std::min(max_run, run_lines / std::max(1LL, lines)));
    std::unique_lock<std::mutex> lock(sh.m);
    for (;;) {
        ++sh.idle;
        sh.more.wait(lock, [&] { return sh.stop || sh.taken < sh.read || sh.input_done; });
        --sh.idle;
        if (sh.stop || sh.taken == sh.read) return;
        long long first = sh.taken;
        long long count = std::min(longest, std::max(1LL, (sh.read - first) / workers));
        sh.taken += count;
        cab::line lines[max_run];
        for (long long k = 0; k < count; ++k) lines[k] = sh.slots[static_cast<size_t>((first + k) % shared::ring)].query;
        lock.unlock();
        cab::status st[max_run];
        cab::crossing_answer result[max_run];
        for (long long k = 0; k < count; ++k) {
            st[k] = answer_query(query, lines[k], sh.explain, result[k]);
            if (!st[k].ok()) {
                count = k + 1;  // the run ends at a failed query; nothing after it is written
                break;
            }
        }
        lock.lock();
        for (long long k = 0; k < count; ++k) {
            shared::slot& s = sh.slots[static_cast<size_t>((first + k) % shared::ring)];
            s.st = st[k];
            s.result = result[k];
            s.done = true;
        }
        write_ready(sh);
    }
}

// The reader's source: flushes what is answered before each read, which may wait, and
// tells the status line that the program may now wait.
struct source {
    shared* sh = nullptr;                       // null: a sequential run
    progress* bar = nullptr;                    // while queries are read
    const std::atomic<long long>* answered = nullptr;  // a sequential run's count
};

long read_input(void* ctx, char* buf, std::size_t cap, int* error) {
    source& src = *static_cast<source*>(ctx);
    shared* sh = src.sh;
    if (!sh) {
        std::fflush(stdout);
        if (src.bar) src.bar->waiting(src.answered->load());
        long got = cli::read_stdin(nullptr, buf, cap, error);
        if (src.bar) src.bar->resumed();
        return got;
    }
    {
        std::lock_guard<std::mutex> lock(sh->m);
        sh->reader_waiting = true;
        write_ready(*sh);
        if (src.bar) src.bar->waiting(sh->read);
    }
    long got = cli::read_stdin(nullptr, buf, cap, error);
    if (src.bar) src.bar->resumed();
    std::lock_guard<std::mutex> lock(sh->m);
    sh->reader_waiting = false;
    return got;
}

int finish(int write_errno) {
    if (!write_errno) write_errno = cli::write_out(nullptr, 0);
    if (write_errno) return cli::report(name, "cannot write the answers: %s", sys::error_text(write_errno));
    return 0;
}

int run_sequential(cab::int_reader& in, cab::crossing_query& query, long long first, long long last, bool explain,
                   std::atomic<long long>& answered, progress& bar) {
    for (long long k = first; k <= last; ++k) {
        cab::line l;
        cab::status s = cab::read_query(in, k, l);
        cab::crossing_answer result;
        if (s.ok()) s = answer_query(query, l, explain, result);
        if (!s.ok()) {
            s.where = cab::place::query;
            s.index = k;
            bar.stop();
            return refuse(s);
        }
        bar.clear();
        if (!print_result(result, explain)) {
            bar.stop();
            return finish(sys::write_error());
        }
        answered.store(k - first + 1, std::memory_order_relaxed);
    }
    bar.stop();
    return finish(0);
}

int run_threads(cab::int_reader& in, source& src, std::vector<cab::crossing_query>& queries, long long first,
                long long last, bool explain, bool rest) {
    const int threads = static_cast<int>(queries.size());
    shared sh;
    sh.explain = explain;
    src.sh = &sh;
    progress bar(sh.answered, last - first + 1);
    sh.bar = &bar;
    src.bar = &bar;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(worker, std::ref(sh), std::ref(queries[static_cast<size_t>(t)]), threads, rest);
    cab::status input;
    for (long long k = first; k <= last; ++k) {
        {
            std::unique_lock<std::mutex> lock(sh.m);
            sh.reader_blocked = true;
            sh.space.wait(lock, [&] { return sh.stop || sh.read - sh.written < shared::ring; });
            sh.reader_blocked = false;
            if (sh.stop) break;
        }
        cab::line l;
        cab::status s = cab::read_query(in, k, l);
        std::lock_guard<std::mutex> lock(sh.m);
        if (!s.ok()) {
            // The failed record takes the slot of its query, so that the answers before
            // it are written first and nothing after it.
            s.where = cab::place::query;
            s.index = k;
            input = s;
            break;
        }
        sh.slots[static_cast<size_t>((k - first) % shared::ring)].query = l;
        ++sh.read;
        if (sh.idle > 0) sh.more.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(sh.m);
        sh.input_done = true;
    }
    sh.more.notify_all();
    for (std::thread& t : pool) t.join();
    src.sh = nullptr;
    src.bar = nullptr;
    sh.bar = nullptr;
    bar.stop();
    std::lock_guard<std::mutex> lock(sh.m);
    if (sh.write_errno) return finish(sh.write_errno);
    if (!sh.failure.ok()) {
        sh.failure.where = cab::place::query;
        sh.failure.index = sh.written + first;
        return refuse(sh.failure);
    }
    if (!input.ok()) return refuse(input);
    return finish(0);
}

// Reads and checks query records first..last without answering them, many at a time
// through the line records' bulk reader.
cab::status skip_queries(cab::int_reader& in, long long first, long long last) {
    const int chunk = 4096;
    cab::line scratch[chunk];
    for (long long k = first; k <= last; k += chunk) {
        int count = static_cast<int>(std::min<long long>(chunk, last - k + 1));
        cab::status s = cab::read_lines(in, count, scratch);
        if (!s.ok()) {
            s.where = cab::place::query;
            s.index += k - 1;
            return s;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    cli::options opt;
    int status = cli::parse_options(argc, argv, name, usage, true, opt);
    if (status >= 0) return status;

    source src;
    cab::int_reader in(read_input, &src);
    cab::status s = in.init();
    if (!s.ok()) return refuse(s);
    int n = 0, q = 0;
    s = cab::read_counts(in, n, q);
    if (!s.ok()) return refuse(s);
    // The queries answered, first..last; the records before and after them are only
    // checked. Without --queries, 1..q.
    const long long queries_given = std::max(q, 0);
    const long long first = std::min(opt.first, queries_given + 1);
    const long long last = std::max(first - 1, std::min(opt.last, queries_given));
    const int answers = static_cast<int>(last - first + 1);

    // Many line records are parsed on two threads when there are two. One thread a query
    // while there are more queries than threads; the threads left over (fewer queries
    // than threads) help within each query.
    const int cores = sys::cores();
    int threads = opt.threads > 0 ? opt.threads : cores;
    int workers = std::max(1, std::min(threads, answers));
    int query_threads = std::max(1, threads / workers);
    cab::line_set set;
    std::vector<cab::crossing_query> queries;
    queries.reserve(static_cast<size_t>(workers));
    for (int t = 0; t < workers; ++t) queries.emplace_back(set, query_threads);
    bool room = false;
    {
        cab::array<cab::line> lines;
        if (n > 0 && !lines.reserve(static_cast<std::size_t>(n))) return refuse(cab::fail(cab::errc::out_of_memory));
        // Fresh memory costs a page fault at each first touch: with a core to spare, one
        // thread has the system back the lines and half of every query's memory while
        // the records are read, and the other half is backed once they are, by this
        // thread for a lone query and by each worker for its own. Not with more threads
        // than cores, whose memory would not all be in use at once; a failure here only
        // leaves the memory to be found later.
        room = threads > 1 && threads <= cores && answers > 0 && n >= cab::split_lines;
        for (cab::crossing_query& query : queries) room = room && query.reserve(static_cast<std::size_t>(n)).ok();
        std::thread ahead;
        if (room) {
            try {
                ahead = std::thread([&lines, &queries, n] {
                    lines.populate(0, static_cast<std::size_t>(n));
                    for (const cab::crossing_query& query : queries) query.populate(0, 2);
                });
            } catch (const std::system_error&) {
            }
        }
        s = cab::read_lines(in, n, lines.data(), threads);
        if (room && s.ok() && workers == 1) queries[0].populate(1, 2);
        if (ahead.joinable()) ahead.join();
        if (!s.ok()) return refuse(s);
        set.adopt(std::move(lines), n > 0 ? static_cast<std::size_t>(n) : 0);
    }

    s = skip_queries(in, 1, first - 1);
    if (!s.ok()) return refuse(s);
    if (workers == 1) {
        std::atomic<long long> answered{0};
        progress bar(answered, answers);
        src.bar = &bar;
        src.answered = &answered;
        status = run_sequential(in, queries[0], first, last, opt.explain, answered, bar);
        src.bar = nullptr;
    } else {
        status = run_threads(in, src, queries, first, last, opt.explain, room);
    }
    if (status != 0 || last == queries_given) return status;
    s = skip_queries(in, last + 1, queries_given);
    return s.ok() ? 0 : refuse(s);
}
