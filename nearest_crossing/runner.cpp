// run_crossings: the query runner behind nearest_crossing (see nearest_crossing_run.hpp).
//
// The threads share two locks. The input lock guards the reader: a thread holding it
// takes the next block of query records, those the reader holds already (up to a size
// that keeps a block's work near 65,536 lines and hands out the last queries evenly), or
// one record through the reader when none is held whole, which may wait for input. With
// more than one thread, the lock is held only to find where the block's records end
// (about 1 ns a record, where parsing them takes about 12); the thread parses them after
// it, in the reader's bytes, which no read replaces until every block taken from them
// is parsed. A bad record is then found outside the lock, by the thread whose block
// holds it: its block ends there with the reader's own verdict (a reader of its own
// over a copy of the block's bytes), nothing is read after it, and the blocks taken
// after it are never written, so the answers before it, its message and its record
// number are one thread's.
//
// The output lock guards a ring of slots, one per block in flight, and the buffer of
// lines not yet handed to the sink: a thread reserves a slot before it takes a block
// (the next one as it writes the last), so at most ring blocks are ever in flight
// whatever the threads' speeds, formats its block's answers into the slot, and then
// writes every finished slot in order into the buffer. Neither lock is held while a
// query is answered, nor, with more than one thread, while the sink writes: one thread at
// a time hands a full buffer over and writes it, the others filling the second buffer
// meanwhile (the answers of many cheap queries into a pipe otherwise waited on its
// reader under the lock). A thread with nothing to take sleeps; only a lock found taken
// is tried again for a few microseconds first.
//
// Memory sets how many threads hold a query at once: each holds the scratch of one
// query on the whole set (crossing_query), so their number is kept to what fits in
// twice the memory of a one-thread run; the threads left over help within each query.
//
// Cost beyond the queries: two lock hand-overs per block (up to 512 queries), and a
// copy of the answers' bytes into the buffer.
#include <cab/nearest_crossing_run.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include <cab/array.hpp>
#include <cab/nearest_crossing.hpp>
#include <cab/nearest_crossing_fixed.hpp>
#include <cab/nearest_crossing_input.hpp>
#include "common/team.hpp"
#include "common/threads.hpp"
#include "nearest_crossing/run_detail.hpp"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace cab {

namespace {

using clock_type = std::chrono::steady_clock;

// The most queries in a block, and the lines that a block's queries cover together;
// with many threads, the most bytes a block's records may span, for each of them (a
// record of three numbers of up to 11 characters with a byte after each takes 36).
const int block_max = 512;
const long long block_lines = 65536;
const std::size_t window_per_record = 64;
// The longest answer line: the distance (up to fixed_max characters) and --explain's
// words, two record numbers and two %.17g numbers.
const std::size_t line_room = fixed_max + 128;
// The buffered lines go to the sink once they are this many bytes, once this long has
// passed since the last hand-over, or after a block that took this long to answer.
const std::size_t buffer_high = std::size_t(1) << 16;
const double hand_over_every = 0.25;
const double slow_block = 0.05;
// The records that skip_records parses at a time.
const int skip_chunk = 4096;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Objects that are not plain values in one block from the library's allocator, so that
// exhausted memory is a status; made by make(), destroyed with the holder.
template <class T>
class objects {
public:
    objects() = default;
    objects(const objects&) = delete;
    objects& operator=(const objects&) = delete;
    ~objects() {
        for (std::size_t i = n_; i > 0; --i) p_[i - 1].~T();
        detail::release_block(p_);
    }
    template <class Make>
    bool make(std::size_t n, Make&& each) {
        p_ = static_cast<T*>(detail::allocate_block(n * sizeof(T)));
        if (!p_) return false;
        for (; n_ < n; ++n_) each(p_ + n_, n_);
        return true;
    }
    T& operator[](std::size_t i) { return p_[i]; }
    std::size_t size() const { return n_; }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

// The locks are held for a microsecond or so at a time, too short for a thread that
// finds one taken to sleep and be woken (which took the threads of a cheap query stream
// more time than the locks' work): where the C library has such locks, it first tries
// again for a few microseconds. That is measured to help even with more threads than
// processors, where the holder may have lost its processor for a while.
void spin_first(pthread_mutex_t& m) {
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
    pthread_mutexattr_t a;
    if (pthread_mutexattr_init(&a) != 0) return;
    // Not yet used: made again in place (a copy of a lock is no lock). glibc's init
    // does not fail; were it to, the plain lock is made again.
    if (pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP) == 0) {
        pthread_mutex_destroy(&m);
        if (pthread_mutex_init(&m, &a) != 0) pthread_mutex_init(&m, nullptr);
    }
    pthread_mutexattr_destroy(&a);
#else
    (void)m;
#endif
}

class mutex_lock {
public:
    explicit mutex_lock(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~mutex_lock() { pthread_mutex_unlock(&m_); }
    mutex_lock(const mutex_lock&) = delete;
    mutex_lock& operator=(const mutex_lock&) = delete;

private:
    pthread_mutex_t& m_;
};

// One block of answered queries, from its reservation until it is written; on cache
// lines of its own, as the threads fill neighbouring slots at once.
struct alignas(64) slot {
    array<char> text;  // the block's answer lines, len bytes of them
    std::size_t len = 0;
    int count = 0;   // queries answered in it
    status st;       // ok, or what ended the run after its answers
    bool slow = false;  // it took slow_block or more to answer
    bool done = false;
};

// What one thread holds: its query object and its block of records.
struct worker {
    crossing_query* query = nullptr;
    array<line> lines;  // a block's records
    array<int> ints;    // their numbers, as the bulk parser takes them
    // The reader's bytes of the block taken, parsed outside the input lock; a copy of
    // them where the bulk parser stops, for the reader's verdict on its own bytes.
    const char* from = nullptr;
    const char* to = nullptr;
    array<char> copy;
    char token[48] = {};  // a refused token found there, which a status then points to
    detail::placement place;
    pthread_t thread{};
    class runner* run = nullptr;
    int index = 0;  // among the workers
};

// The bytes of one answer line at p (at least line_room free); their count.
std::size_t format_line(const crossing_answer& a, bool explain, char* p) {
    std::size_t n = format_fixed(a.distance, 20, p);
    if (!explain) {
        p[n++] = '\n';
        return n;
    }
    const std::size_t room = line_room - n;
    int more;
    if (a.source == crossing_source::none)
        more = std::snprintf(p + n, room, "\tnone\n");
    else
        more = std::snprintf(p + n, room, "\t%s\t%d\t%d\t%.17g\t%.17g\n", source_name(a.source), a.line1 + 1,
                             a.line2 + 1, a.x, a.y);
    return n + static_cast<std::size_t>(more > 0 ? more : 0);
}

class runner {
public:
    runner(read_fn src, void* ctx, const run_options& opt, answer_sink& out)
        : src_(src), ctx_(ctx), opt_(opt), out_(out), in_(&runner::source, this),
          block_(opt.block > 0 ? std::min(opt.block, block_max) : block_max),
          window_(static_cast<std::size_t>(block_) * window_per_record) {}
    ~runner() {
        pthread_cond_destroy(&parsed_);
        pthread_mutex_destroy(&parsed_m_);
        pthread_cond_destroy(&drained_);
        pthread_cond_destroy(&space_);
        pthread_mutex_destroy(&out_m_);
        pthread_mutex_destroy(&in_m_);
    }

    status run();

private:
    static long source(void* self, char* buf, std::size_t cap, int* error);
    static void* thread_main(void* w);
    status read_set(int n, int threads, int cores, int& usable);
    status answer_all(int usable);
    status skip_records(long long from, long long to);
    void work(worker& w);
    int take(worker& w, long long& k0, status& st);
    int parse_taken(worker& w, long long k0, int count, status& st);
    bool wait_parsed();
    void write_ready();
    void hand_over(bool force);

    read_fn src_;
    void* ctx_;
    const run_options& opt_;
    answer_sink& out_;
    int_reader in_;
    line_set set_;
    team crew_;  // the reading's helpers, then the first query's (before queries_: it outlives them)
    objects<crossing_query> queries_;
    objects<worker> workers_;
    long long first_ = 1, last_ = 0;
    bool populate_rest_ = false;  // each thread first backs the rest of its query's memory
    int threads_ = 1;             // the threads that the queries in flight share
    int block_;                   // the most records in a block
    std::size_t window_;          // the most bytes they may span, with many threads
    std::atomic<int> live_{1};    // the workers that have not yet found the queries all taken

    // Under in_m_: the reader, and how far the blocks taken have come.
    alignas(64) pthread_mutex_t in_m_ = PTHREAD_MUTEX_INITIALIZER;
    long long next_query_ = 1;  // the number of the next query record to read
    long long next_block_ = 0;
    bool input_over_ = false;
    int started_ = 1;  // threads running, the caller's among them
    // parsing_ came to 0; under parsed_m_, never held across a read: a parser that brings
    // parsing_ to 0 takes it to signal, and so must not wait behind a reader that holds
    // in_m_ while a slow source waits for that parser's answers.
    pthread_mutex_t parsed_m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t parsed_ = PTHREAD_COND_INITIALIZER;
    // Outside the lock: the blocks being parsed in the reader's bytes (which no read may
    // replace meanwhile), the threads waiting for them, and whether one held a bad record.
    std::atomic<int> parsing_{0};
    std::atomic<int> waiters_{0};
    std::atomic<bool> bad_{false};

    // Under out_m_: the slots, the buffer, and whether the run stops.
    alignas(64) pthread_mutex_t out_m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t space_ = PTHREAD_COND_INITIALIZER;  // a slot was written, or the run stops
    objects<slot> slots_;
    long long reserved_ = 0, written_ = 0;  // blocks
    long long answered_ = 0;                // queries
    array<char> buffer_;
    std::size_t buffered_ = 0;
    array<char> spare_;      // the buffer being written, with more than one thread
    bool writing_ = false;   // a thread is in the sink's write, outside the lock
    bool pending_ = false;   // bytes came in meanwhile that are to go out at once
    pthread_cond_t drained_ = PTHREAD_COND_INITIALIZER;  // a write took the buffer, or ended
    clock_type::time_point last_hand_over_ = clock_type::now();
    bool querying_ = false;  // the query records are being read
    bool reader_waits_ = false;
    bool stop_ = false;
    status failure_;
    std::atomic<bool> stopping_{false};  // stop_, for threads that hold only in_m_
};

// The reader's source: before each read, which may wait, every answer finished so far
// goes to the sink, and the progress line learns that the run may now be waiting.
long runner::source(void* self, char* buf, std::size_t cap, int* error) {
    runner& r = *static_cast<runner*>(self);
    if (r.querying_) {
        mutex_lock lock(r.out_m_);
        r.reader_waits_ = true;
        r.write_ready();
        r.hand_over(true);
    }
    run_progress* p = r.opt_.progress;
    if (p) {
        p->read.store(r.querying_ ? r.next_query_ - r.first_ : 0);
        p->waiting.store(true);
    }
    long got = r.src_(r.ctx_, buf, cap, error);
    if (p) p->waiting.store(false);
    if (r.querying_) {
        mutex_lock lock(r.out_m_);
        r.reader_waits_ = false;
    }
    return got;
}

// Writes every finished slot, in order, into the buffer, up to a failure. Under out_m_.
void runner::write_ready() {
    bool wrote = false, slow = false;
    while (!stop_ && written_ < reserved_) {
        slot& s = slots_[static_cast<std::size_t>(written_ % static_cast<long long>(slots_.size()))];
        if (!s.done) break;
        // Room: the buffer holds buffer_high bytes and a block's; past buffer_high it is
        // handed over at once, or, while another thread writes, taken by it next (and
        // meanwhile another thread may have taken this slot).
        if (writing_ && buffered_ >= buffer_high) {
            pthread_cond_wait(&drained_, &out_m_);
            continue;
        }
        std::memcpy(buffer_.data() + buffered_, s.text.data(), s.len);
        buffered_ += s.len;
        answered_ += s.count;
        slow = slow || s.slow;
        s.done = false;
        ++written_;
        wrote = true;
        if (!s.st.ok()) {
            failure_ = s.st;
            stop_ = true;
            stopping_.store(true);
        }
        if (buffered_ >= buffer_high) hand_over(true);
    }
    if (opt_.progress) opt_.progress->answered.store(answered_, std::memory_order_relaxed);
    if (wrote) hand_over(opt_.at_once || reader_waits_ || slow || stop_);
    if (wrote || stop_) pthread_cond_broadcast(&space_);
}

// Passes the buffer to the sink when forced or when it is due. Under out_m_. With more
// than one thread the sink is called outside the lock, on the other buffer, so that the
// others go on while a write waits for a slow reader of a pipe; the bytes that come in
// meanwhile go out next, by the same thread, in order, and at once where that was asked.
void runner::hand_over(bool force) {
    if (buffered_ == 0) return;
    if (writing_) {
        pending_ = pending_ || force;
        return;
    }
    const clock_type::time_point now = clock_type::now();
    if (!force && buffered_ < buffer_high && std::chrono::duration<double>(now - last_hand_over_).count() < hand_over_every)
        return;
    do {
        last_hand_over_ = clock_type::now();
        int err;
        if (spare_.size() == 0) {
            err = out_.write(buffer_.data(), buffered_);
            buffered_ = 0;
        } else {
            std::swap(buffer_, spare_);
            const std::size_t len = buffered_;
            buffered_ = 0;
            pending_ = false;
            writing_ = true;
            pthread_cond_broadcast(&drained_);
            pthread_mutex_unlock(&out_m_);
            err = out_.write(spare_.data(), len);
            pthread_mutex_lock(&out_m_);
            writing_ = false;
        }
        // A failed write comes before any failure of a query after the lines it held.
        if (err && failure_.code != errc::write_failed) {
            failure_ = fail(errc::write_failed);
            failure_.sys_errno = err;
            stop_ = true;
            stopping_.store(true);
            pthread_cond_broadcast(&space_);
        }
    } while (buffered_ > 0 && (pending_ || buffered_ >= buffer_high));
    pthread_cond_broadcast(&drained_);
}

// The next block of query records, those the reader holds whole, as many as the block
// may take, or else one record through the reader. Under in_m_. Alone, the thread
// parses the block here into w.lines; with others, it only finds where the block's
// records end (whole_groups, a few times faster than parsing them) and leaves the
// bytes [w.from, w.to) to parse_taken, after the lock. Returns the count taken (0 when
// the queries are over); st is the failure of the record after them.
int runner::take(worker& w, long long& k0, status& st) {
    w.from = w.to = nullptr;
    for (;;) {
        k0 = next_query_;
        const long long left = last_ - next_query_ + 1;
        if (input_over_ || left <= 0 || stopping_.load() || bad_.load()) {
            input_over_ = true;
            return 0;
        }
        const long long lines = static_cast<long long>(std::max<std::size_t>(set_.size(), 1));
        long long want = std::max(1LL, std::min<long long>(block_, block_lines / lines));
        want = std::max(1LL, std::min(want, left / started_));
        int got = 0;
        const char *begin, *end;
        in_.whole_tokens(begin, end);
        if (started_ > 1) {
            const char* stop = static_cast<std::size_t>(end - begin) > window_ ? begin + window_ : end;
            const char* cut;
            got = static_cast<int>(whole_groups(begin, stop, 3, static_cast<std::size_t>(want), cut));
            if (got > 0) {
                in_.skip_to(cut);
                w.from = begin;
                w.to = cut;
                parsing_.fetch_add(1);
            }
        } else if (end - begin >= 6) {
            const char* p = begin;
            std::size_t ints = parse_ints(p, end, w.ints.data(), static_cast<std::size_t>(3 * want));
            if (ints % 3 != 0) {
                // The last record is not whole there: parse again up to the one before it.
                p = begin;
                ints = parse_ints(p, end, w.ints.data(), ints - ints % 3);
            }
            in_.skip_to(p);
            got = static_cast<int>(ints / 3);
            for (int i = 0; i < got; ++i)
                w.lines[static_cast<std::size_t>(i)] = {w.ints[3 * i], w.ints[3 * i + 1], w.ints[3 * i + 2]};
        }
        if (got == 0) {
            // The reader may now replace its bytes, which waits until no block is parsed
            // in them (then all is looked at again: one of those blocks may have held a
            // bad record); after a block with a bad record it reads no further, as one
            // thread stops at that record, and that block's failure ends the run.
            if (wait_parsed()) continue;
            if (bad_.load()) {
                input_over_ = true;
                return 0;
            }
            st = read_query(in_, next_query_, w.lines[0]);
            if (!st.ok()) {
                st.where = place::query;
                st.index = next_query_;
                input_over_ = true;
            } else {
                got = 1;
            }
        }
        next_query_ += got;
        if (next_query_ > last_) input_over_ = true;
        return got;
    }
}

// Waits until no block is being parsed in the reader's bytes; whether it had to. Under
// in_m_, which it keeps: the parsers need only parsed_m_ to end.
bool runner::wait_parsed() {
    if (parsing_.load() == 0) return false;
    // The waiter counted before parsing_ is tested again: a thread that brings parsing_
    // to 0 either sees it and signals under parsed_m_, or came before that test.
    mutex_lock lock(parsed_m_);
    waiters_.fetch_add(1);
    while (parsing_.load() > 0) pthread_cond_wait(&parsed_, &parsed_m_);
    waiters_.fetch_sub(1);
    return true;
}

// The count records that take() found in [w.from, w.to) into w.lines, or fewer and in st
// the failure of the record after them, as the reader would have read them. Where the
// bulk parser stops (a bad record, or a number it leaves to the reader, as one with
// many leading zeros), the block's bytes are copied and read by a reader of their own,
// record by record where it must: every record of the block is whole there, so its
// verdict and a refused token's text are the reader's. A failure also stops the taking
// of blocks, before the block's bytes are let go.
int runner::parse_taken(worker& w, long long k0, int count, status& st) {
    const std::size_t want = static_cast<std::size_t>(3 * count);
    const char* p = w.from;
    int got = count;
    if (parse_ints(p, w.to, w.ints.data(), want) == want) {
        for (int i = 0; i < count; ++i) w.lines[static_cast<std::size_t>(i)] = {w.ints[3 * i], w.ints[3 * i + 1], w.ints[3 * i + 2]};
    } else {
        const std::size_t len = static_cast<std::size_t>(w.to - w.from);
        std::memcpy(w.copy.data(), w.from, len);
        int_reader r(w.copy.data(), 0);
        r.read_in_place(w.copy.data(), len);
        got = 0;
        while (got < count) {
            const char *begin, *end;
            r.whole_tokens(begin, end);
            const char* q = begin;
            std::size_t ints = parse_ints(q, end, w.ints.data(), static_cast<std::size_t>(3 * (count - got)));
            if (ints % 3 != 0) {
                q = begin;
                ints = parse_ints(q, end, w.ints.data(), ints - ints % 3);
            }
            r.skip_to(q);
            for (std::size_t i = 0; i < ints / 3; ++i)
                w.lines[static_cast<std::size_t>(got) + i] = {w.ints[3 * i], w.ints[3 * i + 1], w.ints[3 * i + 2]};
            got += static_cast<int>(ints / 3);
            if (ints > 0) continue;
            st = read_query(r, k0 + got, w.lines[static_cast<std::size_t>(got)]);
            if (!st.ok()) {
                st.where = place::query;
                st.index = k0 + got;
                if (st.detail) {
                    std::strncpy(w.token, st.detail, sizeof w.token - 1);
                    st.detail = w.token;
                }
                bad_.store(true);
                break;
            }
            ++got;
        }
    }
    if (parsing_.fetch_sub(1) == 1 && waiters_.load() > 0) {
        mutex_lock lock(parsed_m_);
        pthread_cond_broadcast(&parsed_);
    }
    return got;
}

void* runner::thread_main(void* p) {
    worker& w = *static_cast<worker*>(p);
    detail::lift(w.place);
    w.run->work(w);
    return nullptr;
}

// A query's share of the run's threads while live workers hold queries: the threads
// divided among them, the first ones taking one more where they do not divide evenly.
int query_share(int threads, int live, int index) {
    live = std::max(live, 1);
    return std::max(1, threads / live + (index % live < threads % live ? 1 : 0));
}

// One thread's loop: reserve a slot, take a block, answer it, write what is finished.
// Each query takes its share of the threads as it starts: once the other workers have
// found nothing left to take, the last queries take the threads they leave.
void runner::work(worker& w) {
    struct leave {
        std::atomic<int>& live;
        ~leave() { live.fetch_sub(1, std::memory_order_relaxed); }
    } leaving{live_};
    if (populate_rest_) w.query->populate(1, 2);
    const std::size_t ring = slots_.size();
    bool reserved = false;  // a slot for the next block, taken as the last was written
    for (;;) {
        if (!reserved) {
            mutex_lock lock(out_m_);
            while (!stop_ && reserved_ >= written_ + static_cast<long long>(ring)) pthread_cond_wait(&space_, &out_m_);
            if (stop_) return;
            ++reserved_;
            hand_over(false);
        }
        reserved = false;
        long long k0 = 0, block = 0;
        status input;
        int count;
        {
            mutex_lock lock(in_m_);
            count = take(w, k0, input);
            if (count > 0 || !input.ok()) block = next_block_++;
        }
        if (w.from) count = parse_taken(w, k0, count, input);
        if (count == 0 && input.ok()) {
            // Nothing left: give the reservation back.
            mutex_lock lock(out_m_);
            --reserved_;
            pthread_cond_broadcast(&space_);
            return;
        }
        slot& s = slots_[static_cast<std::size_t>(block % static_cast<long long>(ring))];
        const clock_type::time_point start = clock_type::now();
        s.len = 0;
        s.count = 0;
        s.st = input;
        for (int i = 0; i < count; ++i) {
            const line& l = w.lines[static_cast<std::size_t>(i)];
            w.query->set_threads(query_share(threads_, live_.load(std::memory_order_relaxed), w.index));
            crossing_answer a;
            status q = opt_.explain ? w.query->explain(l.a, l.b, l.c, a) : w.query->answer(l.a, l.b, l.c, a.distance);
            if (q.ok() && s.len + line_room > s.text.size() && !s.text.grow(2 * s.text.size(), s.len))
                q = fail(errc::out_of_memory);
            if (!q.ok()) {
                q.where = place::query;
                q.index = k0 + i;
                s.st = q;
                break;
            }
            s.len += format_line(a, opt_.explain, s.text.data() + s.len);
            ++s.count;
        }
        s.slow = seconds_since(start) >= slow_block;
        const bool last = !s.st.ok();
        {
            mutex_lock lock(out_m_);
            s.done = true;
            write_ready();
            if (!last && !stop_ && reserved_ < written_ + static_cast<long long>(ring)) {
                ++reserved_;
                reserved = true;
                hand_over(false);
            }
        }
        if (last) {
            mutex_lock lock(in_m_);
            input_over_ = true;
            return;
        }
    }
}

// Reads and checks query records from..to without answering them, many at a time
// through the line records' bulk reader.
status runner::skip_records(long long from, long long to) {
    if (from > to) return {};
    array<line> scratch;
    if (!scratch.reserve(skip_chunk)) return fail(errc::out_of_memory);
    for (long long k = from; k <= to; k += skip_chunk) {
        int count = static_cast<int>(std::min<long long>(skip_chunk, to - k + 1));
        status s = read_lines(in_, count, scratch.data());
        if (!s.ok()) {
            s.where = place::query;
            s.index += k - 1;
            return s;
        }
    }
    return {};
}

// The line records, parsed on the team crew_ when there are processors for it; meanwhile,
// with a core to spare, another thread has the system back the lines' memory and half of
// every query's, and the other half is backed once they are read, by each worker for its
// own (memory bounds their number, so all of it will be in use); a lone query's other
// half, and its spare room, by that thread or here, whichever comes to it first. The
// team's helpers are started before that thread: a thread's start waits while the
// system backs memory, and it took them milliseconds to join the reading. The first
// query object, which the caller's own thread answers with, then runs its passes on
// them; the others have teams of their own. Returns in usable how many query objects
// have their room (at least one: the first makes its room as it answers, if it must); a
// query object that found no memory is done without, and so is a thread that cannot
// start.
status runner::read_set(int n, int threads, int cores, int& usable) {
    array<line> lines;
    if (n > 0 && !lines.reserve(static_cast<std::size_t>(n))) return fail(errc::out_of_memory);
    const std::size_t count = queries_.size();
    bool room = threads > 1 && cores > 1 && last_ >= first_ && n >= split_lines;
    std::size_t reserved = 0;
    if (last_ >= first_ && n > 0 && (room || count > 1)) {
        while (reserved < count && queries_[reserved].reserve(static_cast<std::size_t>(n)).ok()) ++reserved;
        room = room && reserved == count;
    }
    usable = static_cast<int>(std::max<std::size_t>(reserved, 1));
    struct ahead_job {
        array<line>* lines;
        objects<crossing_query>* queries;
        std::size_t count, n;
        detail::placement place;
        std::atomic<int> next{0};  // the pieces of a lone query's room taken
        // A lone query's room in three pieces, each backed by whichever thread comes to it
        // first: its halves, then the spare room that its strip tests may fill on all the
        // threads at once (see populate_spare).
        void lone() {
            for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < 3;) {
                if (k < 2)
                    (*queries)[0].populate(k, 2);
                else
                    (*queries)[0].populate_spare(0, 1);
            }
        }
        static void* go(void* p) {
            ahead_job& j = *static_cast<ahead_job*>(p);
            detail::lift(j.place);
            j.lines->populate(0, j.n);
            if (j.count == 1) {
                j.lone();
            } else {
                for (std::size_t i = 0; i < j.count; ++i) (*j.queries)[i].populate(0, 2);
            }
            return nullptr;
        }
    } job;
    job.lines = &lines;
    job.queries = &queries_;
    job.count = reserved;
    job.n = static_cast<std::size_t>(std::max(n, 0));
    pthread_t ahead{};
    // Within the reading and a query, threads beyond the processors only wait for each other.
    line_plan plan;
    plan.threads = std::min(threads, cores);
    if (plan.threads > 1 && n >= plan.least_lines) crew_.hire(plan.threads);
    const bool started = room && detail::start_thread(ahead, &ahead_job::go, &job, job.place);
    status s = detail::read_lines_on(in_, n, lines.data(), plan, crew_);
    if (room && s.ok() && count == 1) {
        if (started)
            job.lone();
        else
            queries_[0].populate(1, 2);
    }
    if (started) pthread_join(ahead, nullptr);
    if (!s.ok()) return s;
    // A query object that finds no memory for its state here fails the same way at its
    // first answer.
    if (crew_.helpers() > 0 && last_ >= first_) (void)detail::lend_team(queries_[0], crew_);
    else crew_.dismiss();
    set_.adopt(std::move(lines), n > 0 ? static_cast<std::size_t>(n) : 0);
    populate_rest_ = room && count > 1;
    return {};
}

// Answers queries first_..last_ on up to usable threads, the caller's among them.
status runner::answer_all(int usable) {
    const std::size_t ring = 2 * static_cast<std::size_t>(usable) + 2;
    const std::size_t text = std::max<std::size_t>(2 * line_room, 32 * block_max);
    bool ok = slots_.make(ring, [&](slot* p, std::size_t) { new (p) slot(); });
    for (std::size_t i = 0; ok && i < ring; ++i) ok = slots_[i].text.reserve(text);
    ok = ok && buffer_.reserve(buffer_high + block_max * line_room);
    ok = ok && (usable < 2 || spare_.reserve(buffer_high + block_max * line_room));
    ok = ok && workers_.make(static_cast<std::size_t>(usable), [&](worker* p, std::size_t i) {
        new (p) worker();
        p->query = &queries_[i];
        p->run = this;
        p->index = static_cast<int>(i);
    });
    for (std::size_t i = 0; ok && i < workers_.size(); ++i) {
        worker& w = workers_[i];
        ok = w.lines.reserve(static_cast<std::size_t>(block_)) && w.ints.reserve(3 * static_cast<std::size_t>(block_)) &&
             (usable < 2 || w.copy.reserve(window_ + 1));
    }
    if (!ok) return fail(errc::out_of_memory);
    next_query_ = first_;
    querying_ = true;
    int running = 1;
    live_.store(usable, std::memory_order_relaxed);
    for (; running < usable; ++running) {
        worker& w = workers_[static_cast<std::size_t>(running)];
        if (!detail::start_thread(w.thread, &runner::thread_main, &w, w.place)) break;
        mutex_lock lock(in_m_);
        ++started_;
    }
    // The workers that did not start never leave.
    live_.fetch_sub(usable - running, std::memory_order_relaxed);
    work(workers_[0]);
    for (int t = 1; t < running; ++t) pthread_join(workers_[static_cast<std::size_t>(t)].thread, nullptr);
    querying_ = false;
    mutex_lock lock(out_m_);
    write_ready();
    hand_over(true);
    return failure_;
}

status runner::run() {
    status s = in_.init();
    if (!s.ok()) return s;
    int n = 0, q = 0;
    s = read_counts(in_, n, q);
    if (!s.ok()) return s;
    // The queries answered, first_..last_; the records before and after them are only
    // checked.
    const long long given = std::max(q, 0);
    first_ = std::min(std::max(opt_.first, 1LL), given + 1);
    last_ = std::max(first_ - 1, std::min(opt_.last, given));
    const long long answers = last_ - first_ + 1;
    if (opt_.progress) opt_.progress->total.store(answers);
    // One thread a query while there are more queries than threads, as many queries at
    // once as memory allows; the threads left over help within each query.
    const int cores = usable_processors();
    const int threads = opt_.threads > 0 ? opt_.threads : cores;
    const int workers = static_cast<int>(
        std::max(1LL, std::min({static_cast<long long>(threads), static_cast<long long>(detail::queries_in_flight(n)), answers})));
    // Within a query, threads beyond the processors only wait for each other: the queries
    // in flight share at most as many as the process may run on.
    threads_ = std::max(1, std::min(threads, cores));
    spin_first(in_m_);
    spin_first(out_m_);
    if (!queries_.make(static_cast<std::size_t>(workers), [&](crossing_query* p, std::size_t i) {
            new (p) crossing_query(set_, query_share(threads_, workers, static_cast<int>(i)));
        }))
        return fail(errc::out_of_memory);
    int usable = 1;
    s = read_set(n, threads, cores, usable);
    if (!s.ok()) return s;
    s = skip_records(1, first_ - 1);
    if (!s.ok()) return s;
    if (answers > 0) {
        s = answer_all(usable);
        // The reading's helpers end before the memory of the queries is given back: each
        // block unmapped stops every processor that may hold its pages' translations,
        // and with the helpers gone fewer do (0.17 ms less on eight threads, of 1.4).
        crew_.dismiss();
        if (!s.ok()) return s;
    }
    return skip_records(last_ + 1, given);
}

}  // namespace

namespace detail {

int queries_in_flight(long long n) {
    n = std::max(n, 0LL);
    // One query's scratch: about 40 bytes a line, its sorts' counts, its block and slots.
    const long long query = 40 * n + (n >= (1 << 18) ? 12 * 65536 * 4 : 12 * 2048 * 4) + (1 << 17);
    // What a run holds besides: the lines, the reader's blocks, the program.
    const long long rest = 12 * n + (4 << 20);
    return static_cast<int>(std::min<long long>(1024, 2 + rest / query));
}

int quota_processors(const char* text) {
    // "max PERIOD" or "QUOTA PERIOD", both in microseconds.
    if (std::strncmp(text, "max", 3) == 0) return 0;
    long long quota = 0, period = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9' && quota < (1LL << 40)) quota = quota * 10 + (*p++ - '0');
    if (p == text || *p != ' ') return 0;
    const char* digits = ++p;
    while (*p >= '0' && *p <= '9' && period < (1LL << 40)) period = period * 10 + (*p++ - '0');
    if (p == digits || period == 0 || quota == 0) return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

}  // namespace detail

namespace {

#if defined(__linux__)
// The whole of a small file into buf (with a zero byte after it); false when it cannot be read.
bool read_small(const char* path, char* buf, std::size_t cap) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t len = 0;
    for (;;) {
        ssize_t got = read(fd, buf + len, cap - 1 - len);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        len += static_cast<std::size_t>(got);
        if (len + 1 == cap) break;
    }
    close(fd);
    buf[len] = 0;
    return len > 0;
}

// The processors that a cgroup directory's files allow: cpu.max (version 2), or
// cpu.cfs_quota_us and cpu.cfs_period_us (version 1, -1 for no limit); 0 for none.
int directory_processors(char* path, std::size_t len, bool v2) {
    char text[64];
    if (v2) {
        std::memcpy(path + len, "/cpu.max", 9);
        return read_small(path, text, sizeof text) ? detail::quota_processors(text) : 0;
    }
    char period[32];
    std::memcpy(path + len, "/cpu.cfs_quota_us", 18);
    if (!read_small(path, text, 32) || text[0] == '-') return 0;
    std::memcpy(path + len, "/cpu.cfs_period_us", 19);
    if (!read_small(path, period, sizeof period)) return 0;
    // As cpu.max would say it: "QUOTA PERIOD".
    std::size_t q = std::strcspn(text, "\n");
    text[q] = ' ';
    std::memcpy(text + q + 1, period, std::strlen(period) + 1);
    return detail::quota_processors(text);
}

// The fewest processors that the CPU quota of this process's cgroup, and of those above
// it up to the hierarchy's root, allows: version 2 (the line "0::PATH" of
// /proc/self/cgroup, under /sys/fs/cgroup or, on hybrid systems, /sys/fs/cgroup/unified)
// and version 1 (the line of the cpu controller, under /sys/fs/cgroup/cpu); 0 for no
// limit, or where that cannot be told.
int cgroup_processors() {
    char groups[2048];
    if (!read_small("/proc/self/cgroup", groups, sizeof groups)) return 0;
    int fewest = 0;
    for (const char* at = groups; *at;) {
        const char* end = std::strchr(at, '\n');
        if (!end) end = at + std::strlen(at);
        // "ID:CONTROLLERS:PATH"
        const char* c1 = static_cast<const char*>(std::memchr(at, ':', static_cast<std::size_t>(end - at)));
        const char* c2 = c1 ? static_cast<const char*>(std::memchr(c1 + 1, ':', static_cast<std::size_t>(end - c1 - 1))) : nullptr;
        bool v2 = false, v1 = false;
        if (c2) {
            v2 = c2 == c1 + 1;
            for (const char* w = c1 + 1; w < c2 && !v1;) {
                const char* e = w;
                while (e < c2 && *e != ',') ++e;
                v1 = e - w == 3 && std::strncmp(w, "cpu", 3) == 0;
                w = e + 1;
            }
        }
        const struct {
            const char* root;
            bool v2;
        } roots[] = {{"/sys/fs/cgroup", true}, {"/sys/fs/cgroup/unified", true}, {"/sys/fs/cgroup/cpu", false}};
        for (const auto& r : roots) {
            if (!(r.v2 ? v2 : v1)) continue;
            const char* root = r.root;
            char path[320];
            std::size_t base = std::strlen(root), len = base;
            std::memcpy(path, root, base);
            const std::size_t rel = static_cast<std::size_t>(end - c2 - 1);
            if (len + rel + 24 > sizeof path) continue;
            std::memcpy(path + len, c2 + 1, rel);
            len += rel;
            while (len > base && path[len - 1] == '/') --len;
            for (;;) {
                const int p = directory_processors(path, len, r.v2);
                if (p > 0 && (fewest == 0 || p < fewest)) fewest = p;
                if (len <= base) break;
                while (len > base && path[len - 1] != '/') --len;
                if (len > base) --len;
            }
        }
        at = *end ? end + 1 : end;
    }
    return fewest;
}
#endif

}  // namespace

int usable_processors() {
    int n = 0;
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
#endif
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    const int quota = cgroup_processors();
    if (quota > 0 && quota < n) n = quota;
#endif
    return std::max(n, 1);
}

namespace {

// Whether the stack limit (ulimit -s, which sizes the main thread's stack) is below what
// a query's deepest steps need with room to spare.
bool small_stack() {
#if defined(__unix__) || defined(__APPLE__)
    struct rlimit r;
    return getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur < (std::size_t(1) << 20);
#else
    return false;
#endif
}

struct whole_run {
    runner* r;
    status st;
    detail::placement place;
    static void* go(void* p) {
        whole_run& w = *static_cast<whole_run*>(p);
        detail::lift(w.place);
        w.st = w.r->run();
        return nullptr;
    }
};

}  // namespace

status run_crossings(read_fn src, void* ctx, const run_options& opt, answer_sink& out, refused_token& token) {
    runner r(src, ctx, opt, out);
    // Under a small stack limit the run goes on a thread with a stack of the library's
    // size, the caller's thread waiting for it (or, when none starts, on the caller's).
    whole_run w{&r, {}, {}};
    pthread_t t{};
    if (small_stack() && detail::start_thread(t, &whole_run::go, &w, w.place))
        pthread_join(t, nullptr);
    else
        w.st = r.run();
    status s = w.st;
    // A refused token lives in the reader, which ends here; a broken contract's detail is
    // the library's own text.
    if (s.detail && s.code != errc::contract_broken) {
        std::strncpy(token.text, s.detail, sizeof token.text - 1);
        token.text[sizeof token.text - 1] = 0;
        s.detail = token.text;
    }
    return s;
}

}  // namespace cab
