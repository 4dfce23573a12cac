// The nearest-crossing search; see nearest_crossing.hpp for what it answers.
//
// Every strip test answers exactly as sorting both edge orders and comparing them would,
// from the same keys computed the same way, but it rarely sorts: one pair of lines that
// changes order between the edges proves "the orders differ", and good pairs are known
// in advance. Only an "orders equal" answer and the final test need every key.
//
// Floating point: long double is the x87 80-bit type, which evaluates with a 64-bit
// significand; every (double) cast below is a rounding point of the answers and must stay.
#include "nearest_crossing.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace cab {

static_assert(std::numeric_limits<long double>::digits == 64, "needs the x87 extended type");

namespace {

const char* const cond_m = "m > 0";
const char* const cond_plus = "intersect(u, v, w + delta, a[i], b[i], c[i], x, y)";
const char* const cond_final = "intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y)";

status broken(const char* cond) {
    status s = fail(errc::contract_broken);
    s.detail = cond;
    return s;
}

// Cramer's rule for a1*x + b1*y = -c1, a2*x + b2*y = -c2, evaluated at extended
// precision; false when the lines are parallel by the 1e-9 threshold.
bool intersect(double a1, double b1, double c1, double a2, double b2, double c2, double& x, double& y) {
    long double det = static_cast<long double>(a1) * b2 - static_cast<long double>(a2) * b1;
    if (std::fabs(det) < 1e-9L) return false;
    x = static_cast<double>((-static_cast<long double>(c1) * b2 - static_cast<long double>(b1) * -c2) / det);
    y = static_cast<double>((static_cast<long double>(a1) * -c2 - static_cast<long double>(a2) * -c1) / det);
    return true;
}

// Unsigned integers that sort as the doubles do; -0 maps to +0 so that the two tie.
std::uint64_t order_bits(double x) {
    if (x == 0) x = 0;
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return (u >> 63) ? ~u : u | (std::uint64_t(1) << 63);
}

double key_value(std::uint64_t u) {
    u = (u >> 63) ? u & ~(std::uint64_t(1) << 63) : ~u;
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// The order of the sort: by key, equal keys by line index.
bool before(std::uint64_t k1, int j1, std::uint64_t k2, int j2) { return k1 < k2 || (k1 == k2 && j1 < j2); }

// Small sets sort by comparison; large ones by radix over the keys' bits, fed in index
// order so that the stable passes leave equal keys by index.
const int radix_from = 1024;

}  // namespace

status line_set::assign(const line* lines, std::size_t n) {
    n_ = 0;
    if (!lines_.reserve(n)) return fail(errc::out_of_memory);
    std::copy(lines, lines + n, lines_.data());
    n_ = n;
    return {};
}

void line_set::adopt(array<line>&& lines, std::size_t n) {
    lines_ = std::move(lines);
    n_ = n < lines_.size() ? n : lines_.size();
}

bool crossing_query::intersect_lines(int i, int j, double& x, double& y) const {
    const line *l = set_.lines();
    return intersect(l[i].a, l[i].b, l[i].c, l[j].a, l[j].b, l[j].c, x, y);
}

long double crossing_query::edge_det(int aj, int bj) const {
    return static_cast<long double>(nu_) * bj - static_cast<long double>(aj) * nv_;
}

// Where the line (aj, bj, cj) meets the edge nu*x + nv*y + e = 0: intersect's Cramer's
// rule, except that the term nv*(-cj) of the x-coordinate is rounded to double before it
// is subtracted, as the two edges of one step share it. The caller has checked the
// determinant. Every key of the search comes from here, so every key is the same.
double crossing_query::edge_key(double e, int aj, int bj, int cj) const {
    long double det = edge_det(aj, bj);
    long double ck = cj;
    if (vertical_) return static_cast<double>((nu_ * -ck - aj * -static_cast<long double>(e)) / det);
    double term = static_cast<double>(nv_ * -ck);
    return static_cast<double>((-static_cast<long double>(e) * bj - term) / det);
}

std::uint64_t crossing_query::key_at(double e, int k) const {
    return order_bits(edge_key(e, sa_[k], sb_[k], sc_[k]));
}

// Does the pair at base positions x, y meet the two edges in different orders? One such
// pair means the two sorted orders differ.
bool crossing_query::swaps(double plus, double minus, int x, int y) const {
    bool on_plus = before(key_at(plus, x), sj_[x], key_at(plus, y), sj_[y]);
    bool on_minus = before(key_at(minus, x), sj_[x], key_at(minus, y), sj_[y]);
    return on_plus != on_minus;
}

// Stable LSD radix sort, 11 bits a pass, of the pairs (key, value) held in kp and rv[0]
// (from = 0) or in km and rv[1] (from = 1), i < count; passes in which every key has
// the same digit are skipped. Returns which of the two pairs of buffers holds the result.
int crossing_query::radix_sort(int count, int from) {
    std::uint64_t* rk[2] = {kp_.data(), km_.data()};
    int* rv[2] = {rv_[0].data(), rv_[1].data()};
    std::memset(hist_, 0, sizeof hist_);
    for (int i = 0; i < count; ++i)
        for (int d = 0; d < 6; ++d) ++hist_[d][(rk[from][i] >> (11 * d)) & 2047];
    for (int d = 0; d < 6; ++d) {
        int shift = 11 * d;
        if (hist_[d][(rk[from][0] >> shift) & 2047] == count) continue;
        int sum = 0;
        for (int& h : hist_[d]) {
            int t = h;
            h = sum;
            sum += t;
        }
        int to = 1 - from;
        for (int i = 0; i < count; ++i) {
            int at = hist_[d][(rk[from][i] >> shift) & 2047]++;
            rk[to][at] = rk[from][i];
            rv[to][at] = rv[from][i];
        }
        from = to;
    }
    return from;
}

// Fills kp with the plus-edge keys and perm with the plus-edge order; kp and km are
// left undefined when the radix sort ran.
void crossing_query::plus_order(double plus) {
    const int m = m_;
    std::uint64_t* kp = kp_.data();
    const int* sj = sj_.data();
    for (int k = 0; k < m; ++k) kp[k] = key_at(plus, k);
    // The base order is usually right or nearly so: insertion sort, while it stays cheap.
    int* perm = perm_ = rv_[0].data();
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
        std::sort(perm, perm + m, [&](int x, int y) { return before(kp[x], sj[x], kp[y], sj[y]); });
        return;
    }
    for (int i = 0; i < m; ++i) {
        km_[i] = kp[back_[i]];
        rv_[1][i] = back_[i];
    }
    perm_ = rv_[radix_sort(m, 1)].data();
}

// Do the lines of npar meet the two edges of the strip of half-width delta in
// different orders? Answers exactly as sorting both orders and comparing them. For the
// final test (need_pair) it also sets line1 and line2, the pair at the first position
// where the sorted orders differ.
bool crossing_query::orders_differ(double delta, bool need_pair) {
    double plus = static_cast<double>(nw_ + delta);
    double minus = static_cast<double>(nw_ - delta);
    if (!need_pair) {
        if (wit1_ >= 0 && swaps(plus, minus, wit1_, wit2_)) return true;
        // A candidate whose crossing is estimated well outside the strip cannot swap.
        for (int i = 0; i < cand_count_ && cand_dist_[i] <= 2 * delta; ++i) {
            if (swaps(plus, minus, cand_[i], cand_[i] + 1)) {
                wit1_ = cand_[i];
                wit2_ = cand_[i] + 1;
                return true;
            }
        }
    }
    // The full test: the orders are equal exactly when the plus order also sorts the
    // minus keys.
    plus_order(plus);
    const int m = m_;
    const int* perm = perm_;
    const int* sj = sj_.data();
    std::uint64_t* km = km_.data();
    for (int k = 0; k < m; ++k) km[k] = key_at(minus, k);
    if (!need_pair) {
        for (int t = 0; t + 1 < m; ++t) {
            int x = perm[t], y = perm[t + 1];
            if (!before(km[x], sj[x], km[y], sj[y])) {
                wit1_ = x;
                wit2_ = y;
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
    line1_ = sj[first];
    line2_ = sj[second];
    return true;
}

// Puts the lines of npar into base order and picks the candidate pairs.
void crossing_query::prepare() {
    const int m = m_;
    const line* l = set_.lines();
    const int* npar = npar_.data();
    std::uint64_t *kp = kp_.data(), *km = km_.data();
    double on_line = static_cast<double>(nw_);
    for (int i = 0; i < m; ++i) {
        int j = npar[i];
        kp[i] = order_bits(edge_key(on_line, l[j].a, l[j].b, l[j].c));
        rv_[0][i] = i;
    }
    // npar is ascending, so position order is index order. The sorted keys end up in
    // keys, beside the order.
    int r = 1;
    if (m < radix_from) {
        int* order = rv_[0].data();
        std::sort(order, order + m, [&](int x, int y) { return before(kp[x], x, kp[y], y); });
        for (int k = 0; k < m; ++k) {
            km[k] = kp[order[k]];
            rv_[1][k] = order[k];
        }
    } else {
        r = radix_sort(m, 0);
    }
    const int* order = rv_[r].data();
    const std::uint64_t* keys = r ? km : kp;
    for (int k = 0; k < m; ++k) {
        int i = order[k], j = npar[i];
        back_[i] = k;
        sa_[k] = l[j].a;
        sb_[k] = l[j].b;
        sc_[k] = l[j].c;
        sj_[k] = j;
    }
    // Along the query line the keys move linearly with the edge constant; two lines
    // adjacent in base order meet where their keys do. The nearest crossing of all is
    // between two such neighbours, so the nearest few of them are the candidates.
    cand_count_ = 0;
    wit1_ = wit2_ = -1;
    double prev_slope = 0, prev_key = 0;
    for (int k = 0; k < m; ++k) {
        double det = nu_ * sb_[k] - sa_[k] * nv_;
        double slope = det != 0 ? (vertical_ ? sa_[k] : -static_cast<double>(sb_[k])) / det : 0;
        double key = key_value(keys[k]);
        double gap = std::fabs(key - prev_key), rate = std::fabs(slope - prev_slope);
        if (k > 0 && rate > 0) {
            double dist = gap / rate;
            if (cand_count_ < max_cand || dist < cand_dist_[cand_count_ - 1]) {
                int t = cand_count_ < max_cand ? cand_count_++ : max_cand - 1;
                for (; t > 0 && cand_dist_[t - 1] > dist; --t) {
                    cand_[t] = cand_[t - 1];
                    cand_dist_[t] = cand_dist_[t - 1];
                }
                cand_[t] = k - 1;
                cand_dist_[t] = dist;
            }
        }
        prev_slope = slope;
        prev_key = key;
    }
}

status crossing_query::answer(int u, int v, int w, double& distance) {
    const std::size_t n = set_.size();
    const line* l = set_.lines();
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail(errc::out_of_memory);
    if (!par_.reserve(n) || !npar_.reserve(n)) return fail(errc::out_of_memory);
    int m = 0, par_count = 0;
    // 64-bit products: exact for every 32-bit input, not only within the exact range.
    for (std::size_t j = 0; j < n; ++j) {
        if (static_cast<std::int64_t>(u) * l[j].b == static_cast<std::int64_t>(v) * l[j].a)
            par_[par_count++] = static_cast<int>(j);
        else
            npar_[m++] = static_cast<int>(j);
    }
    m_ = m;
    par_count_ = par_count;
    if (m == 0) return broken(cond_m);
    std::size_t size = static_cast<std::size_t>(m);
    if (!sa_.reserve(size) || !sb_.reserve(size) || !sc_.reserve(size) || !sj_.reserve(size) ||
        !back_.reserve(size) || !kp_.reserve(size) || !km_.reserve(size) || !rv_[0].reserve(size) ||
        !rv_[1].reserve(size))
        return fail(errc::out_of_memory);

    double best = 1e200;
    int k = npar_[0];
    for (int i = 0; i < par_count; ++i) {
        double x, y;
        if (intersect_lines(k, par_[i], x, y)) {
            long double d = std::fabs(static_cast<long double>(u) * x + static_cast<long double>(v) * y + w);
            if (d < best) best = static_cast<double>(d);
        }
    }

    long double uu = static_cast<long double>(u) * u + static_cast<long double>(v) * v;
    double norm = static_cast<double>(std::sqrt(uu));
    nu_ = static_cast<double>(u / static_cast<long double>(norm));
    nv_ = static_cast<double>(v / static_cast<long double>(norm));
    nw_ = w / static_cast<long double>(norm);
    vertical_ = std::fabs(static_cast<double>(v)) < 1e-9;

    // The determinant does not depend on delta: the first strip test would refuse the
    // first line of npar whose determinant is below the threshold, on its plus edge.
    for (int i = 0; i < m; ++i) {
        const line& li = l[npar_[i]];
        if (std::fabs(edge_det(li.a, li.b)) < 1e-9L) return broken(cond_plus);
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
        if (!intersect_lines(line1_, line2_, x, y)) return broken(cond_final);
        // The distance enters the quotient unrounded; only best is ever stored.
        long double dist = std::fabs(static_cast<long double>(u) * x + static_cast<long double>(v) * y + w);
        if (best > dist) e = dist;
    }
    // uu is exact: the same value as the integer u*u + v*v, which can pass 2^63 - 1.
    distance = static_cast<double>(e / std::sqrt(uu));
    return {};
}

}  // namespace cab
