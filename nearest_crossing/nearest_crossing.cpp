// nearest_crossing: distance from query lines to the nearest crossing of a line set.
//
// Reads n and q, then n line records "a b c" (the line a*x + b*y + c = 0) and q query
// records "u v w", all decimal integers separated by any whitespace. Writes, per query,
// one line "%.20lf\n": the distance from the query line to the nearest point where two
// lines of the set cross. Crossings on lines parallel to the query are measured
// directly; for the others a 60-step bisection on the half-width of a strip around the
// query line tests whether the lines meet the strip's two edges in different orders.
//
// Limits: at most max_lines lines; every number a signed 32-bit integer. Results are
// exact for |u*b|, |v*a| and u*u + v*v up to 2^31 - 1 (all coefficients within 32,767).
// A query must have a line of the set not parallel to it, and no two lines may be one
// line written with proportional coefficients; a query that breaks this gets no answer
// and ends the run with status 1.
//
// Cost: per query O(n + m log m * 61), m the number of lines not parallel to the query.
//
// Floating point: long double is the x87 80-bit type, which evaluates with a 64-bit
// significand; every (double) cast below is a rounding point of the answers and must stay.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

static_assert(sizeof(long double) >= 10, "needs the x87 extended type");

static const int max_lines = 1000100;

static int n, q;
static int a[max_lines], b[max_lines], c[max_lines];

static int par[max_lines], par_count;
static int npar[max_lines], m;
static std::pair<double, int> order_plus[max_lines], order_minus[max_lines];
static int line1, line2;

static double nu, nv;
static long double nw;
static bool vertical;  // the query has v = 0: keys are y-coordinates
static int query;      // number of the query being answered, from 1

[[noreturn]] static void fail(const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "nearest_crossing: %s\n", what);
    std::exit(1);
}

[[noreturn]] static void contract_broken(const char* cond) {
    std::fflush(stdout);
    std::fprintf(stderr, "nearest_crossing: query %d: input contract broken: %s\n", query, cond);
    std::exit(1);
}

// Input: whitespace-separated decimal integers, read as the formatted reads of the C
// library do: an optional sign, then digits. A read that finds no integer stays failed,
// so no later read gets past that point.
static char inbuf[1 << 16];
static size_t inpos, inlen;
static bool stuck;

static int peek() {
    if (inpos == inlen) {
        inlen = std::fread(inbuf, 1, sizeof inbuf, stdin);
        inpos = 0;
        if (inlen == 0) return EOF;
    }
    return static_cast<unsigned char>(inbuf[inpos]);
}

enum read_status { read_ok, read_failed, read_range };

static read_status read_int(int& out) {
    if (stuck) return read_failed;
    int ch = peek();
    while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r') {
        ++inpos;
        ch = peek();
    }
    bool neg = false;
    if (ch == '+' || ch == '-') {
        neg = ch == '-';
        ++inpos;
        ch = peek();
    }
    if (ch < '0' || ch > '9') {
        stuck = true;
        return read_failed;
    }
    std::int64_t val = 0;
    bool range = false;
    for (; ch >= '0' && ch <= '9'; ch = peek()) {
        ++inpos;
        val = val * 10 + (ch - '0');
        if (val > 2147483648LL) {
            range = true;
            val = 2147483648LL;  // keep consuming digits without overflowing
        }
    }
    if (neg) val = -val;
    if (range || val > 2147483647LL) return read_range;
    out = static_cast<int>(val);
    return read_ok;
}

// Cramer's rule for a1*x + b1*y = -c1, a2*x + b2*y = -c2, evaluated at extended
// precision; false when the lines are parallel by the 1e-9 threshold.
static bool intersect(double a1, double b1, double c1, double a2, double b2, double c2,
                      double& x, double& y) {
    long double det = static_cast<long double>(a1) * b2 - static_cast<long double>(a2) * b1;
    if (std::fabs(det) < 1e-9L) return false;
    x = static_cast<double>((-static_cast<long double>(c1) * b2 - static_cast<long double>(b1) * -c2) / det);
    y = static_cast<double>((static_cast<long double>(a1) * -c2 - static_cast<long double>(a2) * -c1) / det);
    return true;
}

// Where line j meets the edge nu*x + nv*y + e = 0: intersect's Cramer's rule, except
// that the term nv*(-c[j]) of the x-coordinate is rounded to double before it is
// subtracted, as the two edges of one step share it.
static bool edge_key(double e, int j, double& key) {
    long double det = static_cast<long double>(nu) * b[j] - static_cast<long double>(a[j]) * nv;
    if (std::fabs(det) < 1e-9L) return false;
    long double cj = c[j];
    if (vertical) {
        key = static_cast<double>((nu * -cj - a[j] * -static_cast<long double>(e)) / det);
    } else {
        double term = static_cast<double>(nv * -cj);
        key = static_cast<double>((-static_cast<long double>(e) * b[j] - term) / det);
    }
    return true;
}

// Do the lines of npar meet the two edges of the strip of half-width delta in
// different orders? If so, line1 and line2 are the first pair that swaps.
static bool orders_differ(double delta) {
    double plus = static_cast<double>(nw + delta);
    double minus = static_cast<double>(nw - delta);
    for (int i = 0; i < m; ++i) {
        int j = npar[i];
        double key;
        if (!edge_key(plus, j, key))
            contract_broken("intersect(u, v, w + delta, a[i], b[i], c[i], x, y)");
        order_plus[i] = {key, j};
        if (!edge_key(minus, j, key))
            contract_broken("intersect(u, v, w - delta, a[i], b[i], c[i], x, y)");
        order_minus[i] = {key, j};
    }
    std::sort(order_plus, order_plus + m);
    std::sort(order_minus, order_minus + m);
    for (int i = 0; i < m; ++i) {
        if (order_plus[i].second != order_minus[i].second) {
            line1 = order_plus[i].second;
            line2 = order_minus[i].second;
            return true;
        }
    }
    return false;
}

static void solve(int u, int v, int w) {
    m = 0;
    par_count = 0;
    // 64-bit products: exact for every 32-bit input, not only within the exact range.
    for (int j = 0; j < n; ++j) {
        if (static_cast<std::int64_t>(u) * b[j] == static_cast<std::int64_t>(v) * a[j])
            par[par_count++] = j;
        else
            npar[m++] = j;
    }
    if (m == 0) contract_broken("m > 0");

    double best = 1e200;
    int k = npar[0];
    for (int i = 0; i < par_count; ++i) {
        int p = par[i];
        double x, y;
        if (intersect(a[k], b[k], c[k], a[p], b[p], c[p], x, y)) {
            long double d = std::fabs(static_cast<long double>(u) * x + static_cast<long double>(v) * y + w);
            if (d < best) best = static_cast<double>(d);
        }
    }

    long double uu = static_cast<long double>(u) * u + static_cast<long double>(v) * v;
    double norm = static_cast<double>(std::sqrt(uu));
    nu = static_cast<double>(u / static_cast<long double>(norm));
    nv = static_cast<double>(v / static_cast<long double>(norm));
    nw = w / static_cast<long double>(norm);
    vertical = std::fabs(static_cast<double>(v)) < 1e-9;

    double lo = 0, hi = 1000000100.0;
    for (int step = 0; step < 60; ++step) {
        double delta = static_cast<double>((static_cast<long double>(lo) + hi) * 0.5L);
        if (orders_differ(delta))
            hi = delta;
        else
            lo = delta;
    }

    long double e = best;
    if (orders_differ(hi)) {
        double x, y;
        if (!intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y))
            contract_broken("intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y)");
        // The distance enters the quotient unrounded; only best is ever stored.
        long double dist = std::fabs(static_cast<long double>(u) * x + static_cast<long double>(v) * y + w);
        if (best > dist) e = dist;
    }
    std::int64_t sq = static_cast<std::int64_t>(u) * u + static_cast<std::int64_t>(v) * v;
    std::printf("%.20lf\n", static_cast<double>(e / std::sqrt(static_cast<long double>(sq))));
    if (std::ferror(stdout)) fail("cannot write the answers");
}

int main() {
    static char msg[96];
    if (read_int(n) == read_range) fail("the number of lines is out of range");
    if (read_int(q) == read_range) fail("the number of queries is out of range");
    if (n > max_lines) {
        std::snprintf(msg, sizeof msg, "%d lines exceed the limit of %d", n, max_lines);
        fail(msg);
    }
    for (int i = 0; i < n; ++i) {
        // A record cut short keeps 0 for what the input did not supply.
        if (read_int(a[i]) == read_range || read_int(b[i]) == read_range ||
            read_int(c[i]) == read_range) {
            std::snprintf(msg, sizeof msg, "line record %d: number out of range", i + 1);
            fail(msg);
        }
    }
    for (query = 1; query <= q; ++query) {
        int u = 0, v = 0, w = 0;
        read_status su = read_int(u), sv = read_int(v), sw = read_int(w);
        if (su == read_range || sv == read_range || sw == read_range) {
            std::snprintf(msg, sizeof msg, "query %d: number out of range", query);
            fail(msg);
        }
        if (su != read_ok || sv != read_ok || sw != read_ok) {
            std::snprintf(msg, sizeof msg, "query %d: incomplete query record", query);
            fail(msg);
        }
        solve(u, v, w);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("cannot write the answers");
    return 0;
}
