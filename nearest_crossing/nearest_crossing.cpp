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
// Every strip test answers exactly as sorting both edge orders and comparing them would,
// from the same keys computed the same way, but it rarely sorts: one pair of lines that
// changes order between the edges proves "the orders differ", and good pairs are known
// in advance. Only an "orders equal" answer and the final test need every key.
// Cost: per query O(n) to partition plus one sort of the m lines not parallel to the
// query; each of the 61 strip tests is O(1) when a known pair proves it and O(m) (plus a
// sort when the order has changed much) otherwise. Memory: about 60 bytes a line.
//
// Floating point: long double is the x87 80-bit type, which evaluates with a 64-bit
// significand; every (double) cast below is a rounding point of the answers and must stay.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

static_assert(sizeof(long double) >= 10, "needs the x87 extended type");

static const int max_lines = 1000100;

// The large arrays start on 2 MiB boundaries so that they can be backed by huge pages
// (prefer_huge_pages).

static int n, q;
alignas(1 << 21) static int a[max_lines];
alignas(1 << 21) static int b[max_lines];
alignas(1 << 21) static int c[max_lines];

alignas(1 << 21) static int par[max_lines];
alignas(1 << 21) static int npar[max_lines];
static int par_count, m;
static int line1, line2;

static double nu, nv;
static long double nw;
static bool vertical;  // the query has v = 0: keys are y-coordinates
static int query;      // number of the query being answered, from 1

// The lines of npar in base order: by where they meet the query line itself, ties by
// index. Both edge orders are usually this order or close to it, and walking the lines
// in it keeps every pass sequential. Positions in it are "base positions".
alignas(1 << 21) static int sa[max_lines];
alignas(1 << 21) static int sb[max_lines];
alignas(1 << 21) static int sc[max_lines];
alignas(1 << 21) static int sj[max_lines];
alignas(1 << 21) static int back[max_lines];  // base position of npar[i]

// Keys are kept as unsigned integers that sort as the doubles do (order_bits), so that
// they compare as integers and feed the radix sort; kp and km double as its key buffers.
alignas(1 << 21) static std::uint64_t kp[max_lines];  // plus-edge keys, by base position
alignas(1 << 21) static std::uint64_t km[max_lines];  // minus-edge keys, by base position
alignas(1 << 21) static int rv[2][max_lines];         // the radix sort's value buffers
static int* perm;             // the plus-edge order as base positions: one of rv

// Pairs that may prove "the orders differ" without a sort: the last pair that did, and
// the neighbours in base order whose crossings lie nearest the query line.
static const int max_cand = 4;
static int cand[max_cand];            // the pair (cand[i], cand[i] + 1), base positions
static double cand_dist[max_cand];    // estimated distance of its crossing, ascending
static int cand_count;
static int wit1, wit2;                // the last proving pair, or -1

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
// so no later read gets past that point. The unread input is inbuf[inpos, inlen); the
// zero byte at inbuf[inlen] is neither whitespace nor a digit, so the scanning loops
// stop there without a bounds test and refill only then.
static char inbuf[(1 << 20) + 1];
static size_t inpos, inlen;
static bool at_end, stuck;

static bool refill() {
    if (at_end) return false;
    inlen = std::fread(inbuf, 1, sizeof inbuf - 1, stdin);
    inpos = 0;
    inbuf[inlen] = 0;
    if (inlen < sizeof inbuf - 1) at_end = true;
    return inlen > 0;
}

static bool is_space(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
static bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

enum read_status { read_ok, read_failed, read_range };

static read_status read_int(int& out) {
    if (stuck) return read_failed;
    while (true) {
        while (is_space(inbuf[inpos])) ++inpos;
        if (inpos < inlen) break;
        if (!refill()) {
            stuck = true;
            return read_failed;
        }
    }
    bool neg = false;
    if (inbuf[inpos] == '+' || inbuf[inpos] == '-') {
        neg = inbuf[inpos] == '-';
        ++inpos;
        if (inpos == inlen) refill();
    }
    if (!is_digit(inbuf[inpos])) {
        stuck = true;
        return read_failed;
    }
    std::int64_t val = 0;
    bool range = false;
    while (true) {
        for (int ch; is_digit(ch = inbuf[inpos]); ++inpos) {
            val = val * 10 + (ch - '0');
            if (val > 2147483648LL) {
                range = true;
                val = 2147483648LL;  // keep consuming digits without overflowing
            }
        }
        if (inpos < inlen || !refill()) break;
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

static long double edge_det(int aj, int bj) {
    return static_cast<long double>(nu) * bj - static_cast<long double>(aj) * nv;
}

// Where the line (aj, bj, cj) meets the edge nu*x + nv*y + e = 0: intersect's Cramer's
// rule, except that the term nv*(-cj) of the x-coordinate is rounded to double before it
// is subtracted, as the two edges of one step share it. The caller has checked the
// determinant. Every key of the search comes from here, so every key is the same.
static double edge_key(double e, int aj, int bj, int cj) {
    long double det = edge_det(aj, bj);
    long double ck = cj;
    if (vertical) return static_cast<double>((nu * -ck - aj * -static_cast<long double>(e)) / det);
    double term = static_cast<double>(nv * -ck);
    return static_cast<double>((-static_cast<long double>(e) * bj - term) / det);
}

// Unsigned integers that sort as the doubles do; -0 maps to +0 so that the two tie.
static std::uint64_t order_bits(double x) {
    if (x == 0) x = 0;
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return (u >> 63) ? ~u : u | (std::uint64_t(1) << 63);
}

static std::uint64_t key_at(double e, int k) { return order_bits(edge_key(e, sa[k], sb[k], sc[k])); }

// The order of the sort: by key, equal keys by line index.
static bool before(std::uint64_t k1, int j1, std::uint64_t k2, int j2) {
    return k1 < k2 || (k1 == k2 && j1 < j2);
}

// Does the pair at base positions x, y meet the two edges in different orders? One such
// pair means the two sorted orders differ.
static bool swaps(double plus, double minus, int x, int y) {
    bool on_plus = before(key_at(plus, x), sj[x], key_at(plus, y), sj[y]);
    bool on_minus = before(key_at(minus, x), sj[x], key_at(minus, y), sj[y]);
    return on_plus != on_minus;
}

// Stable LSD radix sort, 11 bits a pass, of the pairs (key, value) held in kp and rv[0]
// (from = 0) or in km and rv[1] (from = 1), i < count; passes in which every key has
// the same digit are skipped. Returns which of the two pairs of buffers holds the result.
static int radix_sort(int count, int from) {
    std::uint64_t* rk[2] = {kp, km};
    static int hist[6][2048];
    std::memset(hist, 0, sizeof hist);
    for (int i = 0; i < count; ++i)
        for (int d = 0; d < 6; ++d) ++hist[d][(rk[from][i] >> (11 * d)) & 2047];
    for (int d = 0; d < 6; ++d) {
        int shift = 11 * d;
        if (hist[d][(rk[from][0] >> shift) & 2047] == count) continue;
        int sum = 0;
        for (int& h : hist[d]) {
            int t = h;
            h = sum;
            sum += t;
        }
        int to = 1 - from;
        for (int i = 0; i < count; ++i) {
            int at = hist[d][(rk[from][i] >> shift) & 2047]++;
            rk[to][at] = rk[from][i];
            rv[to][at] = rv[from][i];
        }
        from = to;
    }
    return from;
}

// Small sets sort by comparison; large ones by radix over the keys' bits, fed in index
// order so that the stable passes leave equal keys by index.
static const int radix_from = 1024;

// Fills kp with the plus-edge keys and perm with the plus-edge order; kp and km are
// left undefined when the radix sort ran.
static void plus_order(double plus) {
    for (int k = 0; k < m; ++k) kp[k] = key_at(plus, k);
    // The base order is usually right or nearly so: insertion sort, while it stays cheap.
    perm = rv[0];
    for (int k = 0; k < m; ++k) perm[k] = k;
    long budget = 3L * m;
    for (int k = 1; k < m && budget >= 0; ++k) {
        int x = perm[k], t = k;
        for (; t > 0 && before(kp[x], sj[x], kp[perm[t - 1]], sj[perm[t - 1]]); --t) {
            perm[t] = perm[t - 1];
            if (--budget < 0) break;
        }
        perm[t] = x;
    }
    if (budget >= 0) return;
    if (m < radix_from) {
        for (int k = 0; k < m; ++k) perm[k] = k;
        std::sort(perm, perm + m, [](int x, int y) { return before(kp[x], sj[x], kp[y], sj[y]); });
        return;
    }
    for (int i = 0; i < m; ++i) {
        km[i] = kp[back[i]];
        rv[1][i] = back[i];
    }
    perm = rv[radix_sort(m, 1)];
}

// Do the lines of npar meet the two edges of the strip of half-width delta in
// different orders? Answers exactly as sorting both orders and comparing them. For the
// final test (need_pair) it also sets line1 and line2, the pair at the first position
// where the sorted orders differ.
static bool orders_differ(double delta, bool need_pair) {
    double plus = static_cast<double>(nw + delta);
    double minus = static_cast<double>(nw - delta);
    if (!need_pair) {
        if (wit1 >= 0 && swaps(plus, minus, wit1, wit2)) return true;
        // A candidate whose crossing is estimated well outside the strip cannot swap.
        for (int i = 0; i < cand_count && cand_dist[i] <= 2 * delta; ++i) {
            if (swaps(plus, minus, cand[i], cand[i] + 1)) {
                wit1 = cand[i];
                wit2 = cand[i] + 1;
                return true;
            }
        }
    }
    // The full test: the orders are equal exactly when the plus order also sorts the
    // minus keys.
    plus_order(plus);
    for (int k = 0; k < m; ++k) km[k] = key_at(minus, k);
    if (!need_pair) {
        for (int t = 0; t + 1 < m; ++t) {
            int x = perm[t], y = perm[t + 1];
            if (!before(km[x], sj[x], km[y], sj[y])) {
                wit1 = x;
                wit2 = y;
                return true;
            }
        }
        return false;
    }
    // While the two orders agree on their first t lines, the minus order's next line is
    // the least of the rest of the plus order. So walking back and keeping the least line
    // of the suffix, the last position whose own line is not that least is the first
    // position where the orders differ, found without sorting the minus keys.
    int least = perm[m - 1], first = -1, second = -1;
    for (int t = m - 2; t >= 0; --t) {
        int x = perm[t];
        if (before(km[x], sj[x], km[least], sj[least])) {
            least = x;
        } else {
            first = x;
            second = least;
        }
    }
    if (first < 0) return false;
    line1 = sj[first];
    line2 = sj[second];
    return true;
}

static double key_value(std::uint64_t u) {
    u = (u >> 63) ? u & ~(std::uint64_t(1) << 63) : ~u;
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Puts the lines of npar into base order and picks the candidate pairs.
static void prepare() {
    double on_line = static_cast<double>(nw);
    for (int i = 0; i < m; ++i) {
        int j = npar[i];
        kp[i] = order_bits(edge_key(on_line, a[j], b[j], c[j]));
        rv[0][i] = i;
    }
    // npar is ascending, so position order is index order. The sorted keys end up in
    // keys, beside the order.
    int r = 1;
    if (m < radix_from) {
        std::sort(rv[0], rv[0] + m, [](int x, int y) { return before(kp[x], x, kp[y], y); });
        for (int k = 0; k < m; ++k) {
            km[k] = kp[rv[0][k]];
            rv[1][k] = rv[0][k];
        }
    } else {
        r = radix_sort(m, 0);
    }
    const int* order = rv[r];
    const std::uint64_t* keys = r ? km : kp;
    for (int k = 0; k < m; ++k) {
        int i = order[k], j = npar[i];
        back[i] = k;
        sa[k] = a[j];
        sb[k] = b[j];
        sc[k] = c[j];
        sj[k] = j;
    }
    // Along the query line the keys move linearly with the edge constant; two lines
    // adjacent in base order meet where their keys do. The nearest crossing of all is
    // between two such neighbours, so the nearest few of them are the candidates.
    cand_count = 0;
    wit1 = wit2 = -1;
    double prev_slope = 0, prev_key = 0;
    for (int k = 0; k < m; ++k) {
        double det = nu * sb[k] - sa[k] * nv;
        double slope = det != 0 ? (vertical ? sa[k] : -static_cast<double>(sb[k])) / det : 0;
        double key = key_value(keys[k]);
        double gap = std::fabs(key - prev_key), rate = std::fabs(slope - prev_slope);
        if (k > 0 && rate > 0) {
            double dist = gap / rate;
            if (cand_count < max_cand || dist < cand_dist[cand_count - 1]) {
                int t = cand_count < max_cand ? cand_count++ : max_cand - 1;
                for (; t > 0 && cand_dist[t - 1] > dist; --t) {
                    cand[t] = cand[t - 1];
                    cand_dist[t] = cand_dist[t - 1];
                }
                cand[t] = k - 1;
                cand_dist[t] = dist;
            }
        }
        prev_slope = slope;
        prev_key = key;
    }
}

// Touching a fresh 4 KiB page costs more than most of the work done on it, and a large
// query touches tens of thousands; huge pages cut the count 512-fold. Only a hint: without
// them everything works the same.
static void prefer_huge_pages(void* p, size_t size) {
#if defined(MADV_HUGEPAGE)
    madvise(p, size, MADV_HUGEPAGE);
#else
    (void)p;
    (void)size;
#endif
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

    // The determinant does not depend on delta: the first strip test would refuse the
    // first line of npar whose determinant is below the threshold, on its plus edge.
    for (int i = 0; i < m; ++i) {
        if (std::fabs(edge_det(a[npar[i]], b[npar[i]])) < 1e-9L)
            contract_broken("intersect(u, v, w + delta, a[i], b[i], c[i], x, y)");
    }
    prepare();

    double lo = 0, hi = 1000000100.0;
    for (int step = 0; step < 60; ++step) {
        double delta = static_cast<double>((static_cast<long double>(lo) + hi) * 0.5L);
        if (orders_differ(delta, false))
            hi = delta;
        else
            lo = delta;
    }

    long double e = best;
    if (orders_differ(hi, true)) {
        double x, y;
        if (!intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y))
            contract_broken("intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y)");
        // The distance enters the quotient unrounded; only best is ever stored.
        long double dist = std::fabs(static_cast<long double>(u) * x + static_cast<long double>(v) * y + w);
        if (best > dist) e = dist;
    }
    // uu is exact: the same value as the integer u*u + v*v, which can pass 2^63 - 1.
    std::printf("%.20lf\n", static_cast<double>(e / std::sqrt(uu)));
    if (std::ferror(stdout)) fail("cannot write the answers");
}

int main() {
    static char msg[96];
    for (int* p : {a, b, c, par, npar, sa, sb, sc, sj, back}) prefer_huge_pages(p, sizeof a);
    prefer_huge_pages(kp, sizeof kp);
    prefer_huge_pages(km, sizeof km);
    prefer_huge_pages(rv, sizeof rv);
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
