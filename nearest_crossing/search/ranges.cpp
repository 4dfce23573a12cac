// The proven ranges: edges on which one pair of lines is proven in an order (reach,
// proven_below), the half-widths whose two edges lie in such ranges (crosswise), the
// witness pair with its ranges, and the calm range on which every line is below the
// next in base order (find_calm); swaps, the test of one pair. O(1) each but find_calm,
// which passes over the lines three times, once per query.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

// -1 when the key of x is proven below that of y on the edge e, 1 when above, 0 when
// the double forms cannot tell.
CAB_INLINE int crossing_search::approx_order(double e, int x, int y) const {
    double lx, hx, ly, hy;
    bounds(e, x, lx, hx);
    bounds(e, y, ly, hy);
    // Branch-free: on few lines the callers' verdicts change from one strip test to the
    // next, and a mispredicted branch cost more than both comparisons.
    return static_cast<int>(hy < lx) - static_cast<int>(hx < ly);
}

// Ranges of edges on which an order is proven, so that a strip test whose edges lie in
// one is answered without looking at the lines.
//
// For base positions x and y, let F(e) = (al_y + be_y * e) - (al_x + be_x * e)
// - t * (|al_x| + |al_y| + (|be_x| + |be_y|) * |e|), in real arithmetic on the doubles
// al, be. With t = 6.1 * 2^-53, F(e) > 0 proves the exact key of x below that of y on
// the edge e: each exact key is within 6.01 * 2^-53 * (|al| + |be * e|) of its real
// al + be * e (see edge_affine; the roundings of the double form itself are not in it).
// approx_order(e, x, y) < 0, as computed, proves F(e) > 0 with t = 28 * 2^-53: the
// radius is 32 * 2^-53 times the same sum, and the roundings of the keys, radii and
// interval ends take less than 4 * 2^-53 of it.
//
// F is concave in e: a linear function less a multiple of |e|. So where it is positive
// at two edges it is positive at every edge between them, and approx_order checked at
// the two ends of a range proves the order on the whole range. The ends themselves may
// come from any estimate; only the check at them is trusted.

namespace {

// Where c0 + c * e > 0, c being cp for e >= 0 and cm for e < 0 (concave when cp <= cm):
// an interval, as an estimate; NaN ends come out as an empty span.
void positive(double c0, double cp, double cm, double& lo, double& hi) {
    const double inf = std::numeric_limits<double>::infinity();
    // The part at e >= 0, then the part at e < 0.
    double plo = 0, phi = inf, nlo = -inf, nhi = 0;
    bool pos = true, neg = true;
    if (cp > 0) {
        plo = std::max(0.0, -c0 / cp);
    } else if (cp < 0) {
        phi = -c0 / cp;
        pos = phi > 0;
    } else {
        pos = c0 > 0;
    }
    if (cm > 0) {
        nlo = -c0 / cm;
        neg = nlo < 0;
    } else if (cm < 0) {
        nhi = std::min(0.0, -c0 / cm);
    } else {
        neg = c0 > 0;
    }
    lo = neg ? nlo : plo;
    hi = pos ? phi : nhi;
    if (!pos && !neg) lo = 1, hi = 0;
}

}  // namespace

// An estimate of the edges on which x is below y by the double forms: where F, with
// twice the radius's factor, is positive, so that the check at its ends passes with
// room to spare. Clipped to the edges a search can test.
CAB_INLINE crossing_search::span crossing_search::reach(int x, int y) const {
    const double ax = al_[x].term, bx = be_[x].term, ay = al_[y].term, by = be_[y].term;
    const double s = 2 * slack, sb = s * (std::fabs(bx) + std::fabs(by));
    double c0 = (ay - ax) - s * (std::fabs(ax) + std::fabs(ay)) - 4 * floor_abs;
    span r;
    positive(c0, (by - bx) - sb, (by - bx) + sb, r.lo, r.hi);
    // Every edge of a search lies within 1000000100 of the query line's own constant.
    const double far = 2e9;
    r.lo = std::max(r.lo, on_line_ - far);
    r.hi = std::min(r.hi, on_line_ + far);
    if (!(r.lo <= r.hi)) r = span();
    return r;
}

// reach, checked at its ends.
CAB_INLINE crossing_search::span crossing_search::proven_below(int x, int y) const {
    span r = reach(x, y);
    if (r.lo <= r.hi && !(below_at(r.lo, x, y) && below_at(r.hi, x, y))) r = span();
    return r;
}

// The half-widths whose plus edge lies in the span plus and whose minus edge lies in the
// span minus: an interval, as the plus edge only grows with delta and the minus edge only
// falls. Estimated, then checked at its two ends (an end that fails moves inwards, by a
// growing step, a few times); between the ends each edge lies between its values at the
// ends, so inside its span.
crossing_search::span crossing_search::crosswise(span plus, span minus) const {
    span d;
    if (!(plus.lo <= plus.hi && minus.lo <= minus.hi)) return d;
    d.lo = std::max(std::max(plus.lo - on_line_, on_line_ - minus.hi), 0.0);
    d.hi = std::min(plus.hi - on_line_, on_line_ - minus.lo);
    auto fits = [&](double delta) {
        double p, m;
        edges(delta, p, m);
        return plus.has(p) && minus.has(m);
    };
    double step_lo = 0x1p-52 * (std::fabs(on_line_) + d.lo) + 1e-300;
    double step_hi = 0x1p-52 * (std::fabs(on_line_) + std::fabs(d.hi)) + 1e-300;
    for (int tries = 0; tries < 6 && d.lo <= d.hi; ++tries) {
        bool low = fits(d.lo), high = fits(d.hi);
        if (low && high) return d;
        if (!low) {
            d.lo += step_lo;
            step_lo *= 16;
        }
        if (!high) {
            d.hi -= step_hi;
            step_hi *= 16;
        }
    }
    return span();
}

// Takes the pair at base positions x, y as the one to try first, with the edges on which
// it is proven to be in either order, and the half-widths at which it is proven to swap.
void crossing_search::witness(int x, int y) {
    wit1_ = x;
    wit2_ = y;
    wit_below_ = proven_below(x, y);
    wit_above_ = proven_below(y, x);
    span d1 = crosswise(wit_below_, wit_above_), d2 = crosswise(wit_above_, wit_below_);
    wit_delta_ = d1.hi - d1.lo >= d2.hi - d2.lo ? d1 : d2;
    if (!(d1.lo <= d1.hi)) wit_delta_ = d2;
    if (!(d2.lo <= d2.hi)) wit_delta_ = d1;
    // What crosswise proves: at both ends of the range, hence between them, the pair swaps.
#ifdef CAB_CHECKS
    if (wit_delta_.lo <= wit_delta_.hi) {
        double p, m;
        for (double delta : {wit_delta_.lo, wit_delta_.hi}) {
            edges(delta, p, m);
            CAB_ASSERT(swaps(p, m, x, y));
        }
    }
#endif
}

// Is every line proven below the next in base order on the edge e? The check of
// approx_order, with each interval computed once.
bool crossing_search::ascending(double e, int from, int to) const {
    double lo, hi, prev = -std::numeric_limits<double>::infinity();
    if (from > 0) bounds(e, from - 1, lo, prev);
    for (int k = from; k < to; ++k) {
        bounds(e, k, lo, hi);
        if (!(prev < lo)) return false;
        prev = hi;
    }
    return true;
}

// The edges on which every line is below the next in base order: on any two of them,
// both sorted orders are the base order. One pass estimates the range, two check it.
// The estimate: on the edges within h of the query line, F of a pair (with twice the
// radius's factor, s) is at least its value on the query line less h times the most it
// can fall per unit of e, so h is that value over that rate, the least over all pairs.
void crossing_search::find_calm() {
    calm_tried_ = true;
    const int m = m_;
    const double s = 2 * slack, on = on_line_, abs_on = std::fabs(on);
    // On large sets, also each side on its own: F of a pair falls towards larger edges
    // only as fast as its slope b1 - b0 is below sb, towards smaller ones as fast as it
    // is above -sb. Where the lines meet on one side of the query line only (through one
    // point, say), the other side stays calm much farther, and a strip test whose edge
    // lies there needs the keys of the other edge alone (see orders_differ).
    const double far = 2e9;
    const bool sides = m >= tune_.ordered_from;
    if (!sides && small(static_cast<std::size_t>(m))) {
        calm_on_stack();
        return;
    }
    // The pairs (k, k + 1) in parts, each with its own least distances.
    const int parts = parts_for(static_cast<std::size_t>(m));
    auto stretch = [&](int part) { return part == parts ? m - 1 : (m - 1) / parts * part; };
    double hs[max_parts], lows[max_parts], highs[max_parts];
    in_parts(parts, true, [&](int part) {
        const int from = stretch(part), to = stretch(part + 1);
        double h = far, h_lo = far, h_hi = far;
        for (int k = from; k < to; ++k) {
            const double a0 = al_[k].term, b0 = be_[k].term, a1 = al_[k + 1].term, b1 = be_[k + 1].term;
            const double sb = s * (std::fabs(b0) + std::fabs(b1));
            double f = (a1 + b1 * on) - (a0 + b0 * on) - s * (std::fabs(a0) + std::fabs(a1)) - sb * abs_on - 4 * floor_abs;
            if (!(f > 0)) {
                h = -1;
                break;
            }
            h = std::min(h, f / (std::fabs(b1 - b0) + sb));
            if (sides) {
                const double up = sb - (b1 - b0), down = sb + (b1 - b0);
                if (up > 0) h_hi = std::min(h_hi, f / up);
                if (down > 0) h_lo = std::min(h_lo, f / down);
            }
        }
        hs[part] = h;
        lows[part] = h_lo;
        highs[part] = h_hi;
    });
    const double h = *std::min_element(hs, hs + parts), h_lo = *std::min_element(lows, lows + parts),
                 h_hi = *std::min_element(highs, highs + parts);
    // Checked at its ends, the two at once; failing that (or on small sets), the same
    // distance on both sides.
    span r;
    for (int tries = sides ? 0 : 1; tries < 2 && h > 0; ++tries) {
        r.lo = on - (tries == 0 ? h_lo : h);
        r.hi = on + (tries == 0 ? h_hi : h);
        // Each edge in the stretches of the base order that the parts take.
        auto along = [&](int part) { return part == parts ? m : m / parts * part; };
        bool fine[2 * max_parts];
        in_parts(2 * parts, parts > 1, [&](int job) {
            const int part = job / 2;
            fine[job] = ascending(job % 2 ? r.hi : r.lo, along(part), along(part + 1));
        });
        if (std::all_of(fine, fine + 2 * parts, [](bool b) { return b; })) break;
        r = span();
    }
    calm_ = r;
    span d = crosswise(r, r);
    calm_delta_ = d.lo <= d.hi ? d.hi : -1;
}

// find_calm on a small set, from the same values in the same arithmetic, with the same
// range as its result: each pass a loop of its own without a branch (most of them
// vectorised), the two ends checked in one pass. On 20 lines the branches and the
// divisions one at a time took a tenth of a query.
//
// calm_proven: where every f is positive and finite and h > 0, every interval lies
// below the next at both ends, so the check is not needed. With u = 2^-53, slack = 32u,
// s = 2 slack, for a pair A = |a0| + |a1|, B = |b0| + |b1|, D = b1 - b0, K(e) = a + b e
// in real arithmetic, dK = K1 - K0, F = floor_abs, and no overflow (f finite):
// - f holds dK(on) - s A - s B |on| - 4F to within 6.1u (A + B |on|) (two roundings of
//   each key, one per subtraction), so f <= 1.01 (A + B |on|);
// - h <= f / g rounded, g >= (|D| + s B)(1 - u)^2, so h (|D| + s B) <= f (1 + 4u);
// - an end e = on -+ h rounded has |e - on| <= h (1 + u) + u |on|, so
//   dK(e) >= dK(on) - |D| (h (1 + u) + u |on|)
//         >= s (A + B (|on| + h)) + 4F - 13.3u (A + B |on|);
// - the check compares key + radius of one line with key - radius of the next, each
//   key within 2u (|a| + |b e|), each radius slack (|a| + |b| |e|) + F within 3u of
//   itself, the two sums rounded once each: it holds where dK(e) > (slack + 3.2u)
//   (A + B (|on| + h)) + 2.1F, which the line above exceeds by at least
//   (slack - 16.5u) (A + B |on|) + 1.9F > 0 (the underflows of the products, a few
//   2^-1075, lie far inside 1.9F).
void crossing_search::calm_on_stack() {
    const int m = m_;
    const double s = 2 * slack, on = on_line_, abs_on = std::fabs(on);
    double f[small_cap], g[small_cap];
    for (int k = 0; k + 1 < m; ++k) {
        const double a0 = al_[k].term, b0 = be_[k].term, a1 = al_[k + 1].term, b1 = be_[k + 1].term;
        const double sb = s * (std::fabs(b0) + std::fabs(b1));
        f[k] = (a1 + b1 * on) - (a0 + b0 * on) - s * (std::fabs(a0) + std::fabs(a1)) - sb * abs_on - 4 * floor_abs;
        g[k] = std::fabs(b1 - b0) + sb;
    }
    // The pairs not proven in order on the query line itself, at the ends, and a
    // distance that is not positive all leave an empty range, by one test at the end:
    // the other ways out were never taken (the estimate keeps room to spare at the ends),
    // and a branch that no input takes is one that no test checks.
    // The least quotient and the count by two lanes (lanes2, search.hpp): one at a time,
    // the divisions waited on each other. The least of values none of them NaN is the
    // same in any order, and a NaN is skipped either way (q < h is false); only the sign
    // of a zero may differ, and a zero leaves the range empty.
    const lanes2 zero = {0, 0};
    lanes2 hv = {2e9, 2e9}, top = {0, 0};
    mask2 bad = {0, 0};
    int k = 0;
    for (; k + 2 < m; k += 2) {
        lanes2 fk, gk;
        std::memcpy(&fk, f + k, sizeof fk);
        std::memcpy(&gk, g + k, sizeof gk);
        const lanes2 qk = fk / gk;
        bad -= ~(fk > zero);
        hv = qk < hv ? qk : hv;
        top = fk > top ? fk : top;
    }
    int out = static_cast<int>(bad[0] + bad[1]);
    double h = hv[1] < hv[0] ? hv[1] : hv[0], most = std::max(top[0], top[1]);
    for (; k + 1 < m; ++k) {
        out += !(f[k] > 0);
        h = std::min(h, f[k] / g[k]);
        most = std::max(most, f[k]);
    }
    out += !(h > 0);
    const span r{on - h, on + h};
    calm_ = span();
    calm_delta_ = -1;
    if (out > 0) return;
    // Where every f is finite, the check at the ends cannot fail (see calm_proven): a
    // release build skips it. The checked builds make it and assert that it holds.
    const bool proven = most < std::numeric_limits<double>::infinity();
#ifdef CAB_CHECKS
    const bool check = true;
#else
    const bool check = !proven;
#endif
    if (check) {
        // ascending at both ends at once: the intervals of each end, then every interval
        // below the next.
        double lo[2][small_cap], hi[2][small_cap];
        bounds_on_stack({r.lo, r.hi}, lo, hi);
        int fails = 0;
        for (int j = 1; j < m; ++j) fails += !(hi[0][j - 1] < lo[0][j]) + !(hi[1][j - 1] < lo[1][j]);
        CAB_ASSERT(!proven || fails == 0);
        if (fails > 0) return;
    }
    calm_ = r;
    const span d = crosswise(r, r);
    calm_delta_ = d.lo <= d.hi ? d.hi : -1;
}

// Does the pair at base positions x, y meet the two edges in different orders? One such
// pair means the two sorted orders differ.
bool crossing_search::swaps(double plus, double minus, int x, int y) const {
    // The double forms settle it when the keys are far apart on both edges.
    int dp = approx_order(plus, x, y), dm = approx_order(minus, x, y);
    if (dp != 0 && dm != 0) return dp != dm;
    return first_on(plus, x, y, dp) != first_on(minus, x, y, dm);
}

// Does x come before y in the exact order on the edge e? approx is approx_order's verdict
// there, which settles it when it is not 0; else the exact keys, equal keys by line index.
bool crossing_search::first_on(double e, int x, int y, int approx) const {
    if (approx != 0) return approx < 0;
    return before(order_bits(key_of(e, x)), line_[x], order_bits(key_of(e, y)), line_[y]);
}

// small_test on a group of two lines, the base positions x and x + 1: the group sorts
// alone, so its orders are the pair's order on each edge, which the double forms settle
// where their intervals part (an interval holds its exact key) and the exact keys
// elsewhere (first_on). The pair found: the line first on the plus edge, then the other,
// which is also the first differing pair (the plus order's first line, and the minus
// order's).
crossing_search::finding crossing_search::pair_group(int x, double plus, double minus) const {
    const int y = x + 1;
    const bool on_plus = first_on(plus, x, y, approx_order(plus, x, y));
    const bool on_minus = first_on(minus, x, y, approx_order(minus, x, y));
    finding f;
    if (on_plus == on_minus) return f;
    f.differ = true;
    f.first = on_plus ? x : y;
    f.second = on_plus ? y : x;
    return f;
}

// The strip test on a set of two lines: the two sorted orders are the pair's order on
// each edge, and where those differ, the first position holds the line first on the
// plus edge and the one first on the minus edge. Sets line1, line2 when they differ.
bool crossing_search::pair_test(double plus, double minus) {
    const bool on_plus = first_on(plus, 0, 1, approx_order(plus, 0, 1));
    const bool on_minus = first_on(minus, 0, 1, approx_order(minus, 0, 1));
    if (on_plus == on_minus) return false;
    line1_ = line_[on_plus ? 0 : 1];
    line2_ = line_[on_minus ? 0 : 1];
    return true;
}

}  // namespace detail
}  // namespace cab
