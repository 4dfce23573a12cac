// The library's calls for JavaScript: plain C functions over numbers and pointers into
// the WebAssembly memory, which web/cab.js wraps in the API that index.d.ts describes.
// Every call returns a status code (cab::errc as an int, 0 for ok) or a pointer that is
// null when memory ran out; the words of a failure go into a caller's buffer of
// message_size bytes, as the programs word them after "PROGRAM: ".
//
// Limits: those of the library; a line set and its query object live until freed.
// Cost: each call costs what the library's call costs, plus copying its arguments.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include <cab/brackets_brute.hpp>
#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include <cab/nearest_crossing.hpp>
#include <cab/nearest_crossing_fixed.hpp>
#include <cab/nearest_crossing_input.hpp>
#include <cab/status.hpp>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define CAB_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define CAB_EXPORT extern "C"
#endif

namespace {

constexpr std::size_t message_size = 256;
constexpr std::size_t explain_size = cab::fixed_max + 128;

int word(const cab::status& s, char* msg) {
    if (msg) {
        cab::message_text t = cab::message(s);
        std::strncpy(msg, t.c_str(), message_size - 1);
        msg[message_size - 1] = '\0';
    }
    return static_cast<int>(s.code);
}

// A line set with the one query object that answers on it.
struct crossings {
    cab::line_set set;
    cab::crossing_query query{set, 1};
};

}  // namespace

CAB_EXPORT int cab_message_size() { return static_cast<int>(message_size); }
CAB_EXPORT int cab_explain_size() { return static_cast<int>(explain_size); }

// A line set of n lines, a b c each at abc[3 i ...]; null when memory runs out.
CAB_EXPORT crossings* cab_lines_new(const int* abc, int n) {
    crossings* c = new (std::nothrow) crossings;
    if (!c) return nullptr;
    static_assert(sizeof(cab::line) == 3 * sizeof(int), "a line is three ints");
    if (!c->set.assign(reinterpret_cast<const cab::line*>(abc), n > 0 ? static_cast<std::size_t>(n) : 0).ok()) {
        delete c;
        return nullptr;
    }
    return c;
}

CAB_EXPORT void cab_lines_free(crossings* c) { delete c; }

// A query's failure without a place of its own, placed at query number k.
static cab::status of_query(cab::status s, int k) {
    if (!s.ok() && s.where == cab::place::none) {
        s.where = cab::place::query;
        s.index = k;
    }
    return s;
}

// An explained answer into out[0..2] (distance, x, y) and info[0..2] (source, lines).
static void put(const cab::crossing_answer& a, double* out, int* info) {
    out[0] = a.distance;
    out[1] = a.x;
    out[2] = a.y;
    info[0] = static_cast<int>(a.source);
    info[1] = a.line1;
    info[2] = a.line2;
}

// The answer to query number k (from 1, for the message) u v w: out[0..2] the distance
// and the crossing's x and y, info[0..2] the source (0 none, 1 parallel, 2 strip) and
// the two lines (from 0, or -1), info[3] the length of the answer's line in text
// (explain_size bytes) as nearest_crossing --explain writes it, without its newline.
CAB_EXPORT int cab_explain(crossings* c, int u, int v, int w, int k, double* out, int* info, char* text, char* msg) {
    cab::crossing_answer a;
    cab::status s = c->query.explain(u, v, w, a);
    if (!s.ok()) return word(of_query(s, k), msg);
    put(a, out, info);
    std::size_t n = cab::format_fixed(a.distance, 20, text);
    const std::size_t room = explain_size - n;
    if (a.source == cab::crossing_source::none)
        n += static_cast<std::size_t>(std::snprintf(text + n, room, "\tnone"));
    else
        n += static_cast<std::size_t>(std::snprintf(text + n, room, "\t%s\t%d\t%d\t%.17g\t%.17g",
                                                    cab::source_name(a.source), a.line1 + 1, a.line2 + 1, a.x, a.y));
    info[3] = static_cast<int>(n);
    return 0;
}

// cab_explain, and the bisection's strip tests into steps: bisection_steps records of
// four doubles (the half-width, 1 or 0 for orders that differ or agree, the bounds lo
// and hi after the test).
CAB_EXPORT int cab_trace(crossings* c, int u, int v, int w, int k, double* out, int* info, double* steps, char* msg) {
    cab::crossing_answer a;
    cab::bisection_step st[cab::bisection_steps];
    cab::status s = c->query.trace(u, v, w, a, st);
    if (!s.ok()) return word(of_query(s, k), msg);
    put(a, out, info);
    for (int i = 0; i < cab::bisection_steps; ++i) {
        steps[4 * i] = st[i].delta;
        steps[4 * i + 1] = st[i].differ ? 1 : 0;
        steps[4 * i + 2] = st[i].lo;
        steps[4 * i + 3] = st[i].hi;
    }
    return 0;
}
CAB_EXPORT int cab_bisection_steps() { return cab::bisection_steps; }

// The distance alone, as the program computes it without --explain.
CAB_EXPORT int cab_answer(crossings* c, int u, int v, int w, int k, double* out, char* msg) {
    cab::status s = of_query(c->query.answer(u, v, w, *out), k);
    return s.ok() ? 0 : word(s, msg);
}

// The input of nearest_crossing, data[0, n), read whole. On success or on an error at
// a query, *lines holds the line set and queries the queries read (query_count of them
// on success; on an error at query K, K - 1): a problem freed by cab_problem_free.
CAB_EXPORT cab::problem* cab_problem_read(const char* data, std::size_t n, int* status, char* msg) {
    cab::problem* p = new (std::nothrow) cab::problem;
    if (!p) {
        *status = word(cab::fail(cab::errc::out_of_memory), msg);
        return nullptr;
    }
    cab::status s = cab::read_problem(data, n, *p);
    *status = s.ok() ? 0 : word(s, msg);
    return p;
}

CAB_EXPORT void cab_problem_free(cab::problem* p) { delete p; }
CAB_EXPORT int cab_problem_lines(const cab::problem* p) { return static_cast<int>(p->lines.size()); }
CAB_EXPORT const int* cab_problem_line_data(const cab::problem* p) {
    return reinterpret_cast<const int*>(p->lines.lines());
}
CAB_EXPORT int cab_problem_queries(const cab::problem* p) { return static_cast<int>(p->query_count); }
CAB_EXPORT const int* cab_problem_query_data(const cab::problem* p) {
    return reinterpret_cast<const int*>(p->queries.data());
}

// The text of printf("%.20lf", x) into out (fixed_max bytes); its length.
CAB_EXPORT int cab_format(double x, int digits, char* out) { return static_cast<int>(cab::format_fixed(x, digits, out)); }
CAB_EXPORT int cab_format_size() { return static_cast<int>(cab::fixed_max); }

// Completes s[0, n) in place by completer kind (0 brute, 1 dp, 2 greedy).
CAB_EXPORT int cab_complete(int kind, char* s, std::size_t n, char* msg) {
    cab::status st;
    switch (kind) {
        case 0: st = cab::complete_brute(s, n); break;
        case 1: st = cab::complete_dp(s, n); break;
        case 2: st = cab::complete_greedy(s, n); break;
        default: return -1;
    }
    return st.ok() ? 0 : word(st, msg);
}
