// nearest_crossing's whole run on a cli::io: reads a line set and query lines from the
// input and writes, per query, the distance to the nearest crossing of two lines of the
// set (see nearest_crossing.hpp), one line "%.20lf\n" each, in query order.
//
// The run itself is the library's run_crossings (nearest_crossing_run.hpp): queries on
// several threads, answers in order, the same bytes for every thread count. This file
// holds the options, the usage text, the standard output the answers go to, the
// messages, and the progress line: when the process's standard error is a terminal, a
// status line shows progress once the run has computed for a second, never while it
// waits for input. main.cpp runs it on the process's streams.
//
// --queries FIRST-LAST answers only those queries; every record is still read and
// checked, so the outputs of consecutive ranges, concatenated, are the bytes of the
// whole run. --explain adds to each answer line the crossing it measures.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "common/cli.hpp"
#include "common/system.hpp"
#include "common/threads.hpp"
#include <cab/nearest_crossing_run.hpp>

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
    "  --threads N            answer queries on at most N threads (default: one per\n"
    "                         processor the program may use, within its CPU quota)\n"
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

// The status line on a terminal: "K/Q answered, T s", redrawn in place four times a
// second once the program has computed for a second, T counting only the time it
// computed. While the run waits for input with every query read answered, the line is
// erased and the clock stands, so that a query being typed is not drawn over. When the
// answers go to the same terminal, the line is erased before each of their writes
// (clear) and drawn again at the next tick; it is erased when the run ends, and by a
// signal that ends the program. A ticker thread that cannot start leaves no line.
class progress {
public:
    // Drawn only where draw is set: standard error is the process's, and a terminal.
    progress(const cab::run_progress& p, bool draw) : p_(p) {
        if (!draw) return;
        sys::erase_on_signal(erase, false);
        started_ = cab::detail::start_thread(ticker_, &progress::main, this, place_);
    }
    ~progress() { stop(); }
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;

    void stop() {
        if (!started_) return;
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        pthread_join(ticker_, nullptr);
        started_ = false;
        hide();
    }

    void clear() {
        if (!started_) return;
        std::lock_guard<std::mutex> lock(m_);
        hide();
    }

private:
    static constexpr const char* erase = "\r\033[K";

    static void* main(void* self) {
        progress& p = *static_cast<progress*>(self);
        cab::detail::lift(p.place_);
        p.run();
        return nullptr;
    }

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
            const long long total = p_.total.load();
            const long long answered = p_.answered.load();
            if (total < 0 || (p_.waiting.load() && answered >= p_.read.load())) {
                hide();
                continue;
            }
            busy += step;
            if (busy < 1) continue;
            std::fprintf(stderr, "%s%s: %lld/%lld answered, %.1f s", erase, name, answered, total, busy);
            std::fflush(stderr);
            shown_ = true;
            sys::erase_on_signal(erase, true);
        }
    }

    const cab::run_progress& p_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool shown_ = false;  // under m_
    bool started_ = false;
    pthread_t ticker_{};
    cab::detail::placement place_;
};

// Standard output, flushed at each hand-over; the progress line is erased first when it
// is drawn on the same terminal.
class standard_output final : public cab::answer_sink {
public:
    standard_output(cli::io& io, progress& bar) : io_(io), bar_(bar), shared_(io.shared) {}
    int write(const char* p, std::size_t n) override {
        if (shared_) bar_.clear();
        return cli::write_out(io_, p, n);
    }

private:
    cli::io& io_;
    progress& bar_;
    bool shared_;
};

}  // namespace

namespace cli {

int nearest_crossing_run(int argc, char** argv, io& io) {
    cli::options opt;
    int status = cli::parse_options(io, argc, argv, name, usage, true, opt);
    if (status >= 0) return status;

    cab::run_progress shown;
    progress bar(shown, io.progress);
    standard_output out(io, bar);
    cab::run_options run;
    run.threads = opt.threads;
    run.first = opt.first;
    run.last = opt.last;
    run.explain = opt.explain;
    run.at_once = io.out_terminal;
    run.progress = &shown;
    cab::refused_token token;
    cab::status s = cab::run_crossings(io.read, io.read_ctx, run, out, token);
    bar.stop();
    if (!s.ok()) return cli::refuse(io, name, s);
    if (int err = cli::write_out(io, nullptr, 0)) return cli::report(io, name, "cannot write the answers: %s", sys::error_text(err));
    return 0;
}

}  // namespace cli
