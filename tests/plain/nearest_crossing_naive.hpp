// The nearest-crossing search written out step by step, as plainly as possible: two
// full sorts per strip test, 60 bisection steps, every rounding point an explicit cast.
// The tests compare the library with it, answers and the crossings they end with
// (explained); bench/ times the program against it.
//
// Any 32-bit coefficients are safe: products of two of them are formed in 64 bits, and
// u*u + v*v, which reaches 2^63 at u = v = -2^31 and so overflows a signed 64-bit sum,
// in extended precision, which holds it exactly. Line indices are ints, so a set of
// more than INT_MAX lines is refused with std::length_error.
//
// Extended precision is the x87's: the hardware's long double where that is the x87
// type, else cab::ext, its emulation (tested on its own against the hardware and GNU
// MPFR), so that the answers are those computed on x86 on every machine. A double-double
// or binary128 long double would give other last digits.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "nearest_crossing/extended.hpp"

using nc_line = std::array<int, 3>;

#if CAB_X87_NATIVE
using nc_real = long double;
const nc_real nc_eps9 = 1e-9L, nc_half = 0.5L;
#else
using nc_real = cab::ext;
const nc_real nc_eps9 = cab::ext_eps9, nc_half = cab::ext_half;
#endif

struct nc_expect {
    std::string out;
    std::string err;
    int status = 0;
    // The answers as --explain prints them; empty where only the distances are known.
    std::string explained = "";
};

// One answer line as --explain prints it: the distance, then the source and for a
// crossing found the two record numbers (from 1) and the point; source "none" has no
// more fields.
inline std::string nc_explained_line(double distance, const char* source, int line1, int line2, double x, double y) {
    char buf[600];
    int n = std::snprintf(buf, sizeof buf, "%.20lf\t%s", distance, source);
    if (std::string(source) != "none")
        std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "\t%d\t%d\t%.17g\t%.17g", line1 + 1, line2 + 1, x, y);
    return std::string(buf) + "\n";
}

// Cramer's rule at extended precision. With round_term the product b1 * (-c2) is
// rounded to double before the subtraction, as it is for the strip edges.
inline bool intersect_naive(nc_real a1, nc_real b1, nc_real c1, nc_real a2, nc_real b2, nc_real c2, nc_real& x,
                            nc_real& y, bool round_term) {
    nc_real det = a1 * b2 - a2 * b1;
    if (cab::fabs_ext(det) < nc_eps9) return false;
    nc_real term = b1 * -c2;
    if (round_term) term = cab::to_double(term);
    x = cab::to_double((-c1 * b2 - term) / det);
    y = cab::to_double((a1 * -c2 - a2 * -c1) / det);
    return true;
}

// One strip test: the half-width, its outcome and the bounds after it.
struct nc_step {
    double delta;
    bool differ;
    double lo, hi;
};

// With steps, every query's 61 strip tests (the 60 halvings, then the final test at the
// upper bound) are appended to it, those of a query that breaks the contract as far as
// they went.
inline nc_expect nearest_crossing_naive(const std::vector<nc_line>& lines,
                                        const std::vector<nc_line>& queries,
                                        std::vector<nc_step>* steps = nullptr) {
    nc_expect r;
    if (lines.size() > static_cast<size_t>(INT_MAX))
        throw std::length_error("nearest_crossing_naive: more than INT_MAX lines");
    int n = static_cast<int>(lines.size());
    for (size_t qi = 0; qi < queries.size(); ++qi) {
        const long long u = queries[qi][0], v = queries[qi][1], w = queries[qi][2];
        // The condition, then what it means in words.
        // The final test's pair is named by its record numbers, the smaller first.
        auto broken = [&](const std::string& cond, int first = -1, int second = -1) {
            std::string reason = cond == "m > 0" ? "no line of the set is non-parallel to the query"
                                 : cond.compare(0, 13, "intersect(u, ") == 0
                                     ? "a line of the set is too nearly parallel to the query to meet the strip's edge"
                                     : "line records " + std::to_string(std::min(first, second) + 1) + " and " +
                                           std::to_string(std::max(first, second) + 1) +
                                           ": parallel lines that rounding orders differently on the strip's two "
                                           "edges, such as one line written twice with proportional coefficients";
            r.err = "nearest_crossing: query " + std::to_string(qi + 1) +
                    ": input contract broken: " + cond + " (" + reason + ")\n";
            r.status = 1;
        };
        std::vector<int> par, npar;
        for (int j = 0; j < n; ++j)
            (u * lines[j][1] == v * lines[j][0] ? par : npar).push_back(j);
        if (npar.empty()) return broken("m > 0"), r;

        // The crossing the answer ends with: the parallel part's best, unless the strip
        // part's final pair comes strictly nearer.
        double best = 1e200;
        const char* source = "none";
        int pair1 = -1, pair2 = -1;
        nc_real px = 0, py = 0;
        const nc_line& k = lines[npar[0]];
        for (int p : par) {
            nc_real x, y;
            if (intersect_naive(k[0], k[1], k[2], lines[p][0], lines[p][1], lines[p][2], x, y, false)) {
                nc_real d = cab::fabs_ext(u * x + v * y + w);
                if (d < best) {
                    best = cab::to_double(d);
                    source = "parallel";
                    pair1 = npar[0], pair2 = p;
                    px = x, py = y;
                }
            }
        }
        double norm = cab::to_double(cab::sqrt_ext(nc_real(u) * u + nc_real(v) * v));
        double nu = cab::to_double(nc_real(u) / nc_real(norm));
        double nv = cab::to_double(nc_real(v) / nc_real(norm));
        nc_real nw = nc_real(w) / nc_real(norm);

        int line1 = -1, line2 = -1;
        std::string cond;
        auto orders_differ = [&](double delta) {
            std::vector<std::pair<double, int>> plus, minus;
            plus.reserve(npar.size());
            minus.reserve(npar.size());
            for (int j : npar) {
                nc_real x, y;
                if (!intersect_naive(nu, nv, cab::to_double(nw + delta), lines[j][0], lines[j][1], lines[j][2], x, y, true)) {
                    cond = "intersect(u, v, w + delta, a[i], b[i], c[i], x, y)";
                    return false;
                }
                plus.push_back({cab::to_double(v == 0 ? y : x), j});
                if (!intersect_naive(nu, nv, cab::to_double(nw - delta), lines[j][0], lines[j][1], lines[j][2], x, y, true)) {
                    cond = "intersect(u, v, w - delta, a[i], b[i], c[i], x, y)";
                    return false;
                }
                minus.push_back({cab::to_double(v == 0 ? y : x), j});
            }
            std::sort(plus.begin(), plus.end());
            std::sort(minus.begin(), minus.end());
            for (size_t i = 0; i < plus.size(); ++i) {
                if (plus[i].second != minus[i].second) {
                    line1 = plus[i].second;
                    line2 = minus[i].second;
                    return true;
                }
            }
            return false;
        };

        double lo = 0, hi = 1000000100.0;
        for (int step = 0; step < 60; ++step) {
            double delta = cab::to_double((nc_real(lo) + hi) * nc_half);
            bool differ = orders_differ(delta);
            if (!cond.empty()) return broken(cond), r;
            (differ ? hi : lo) = delta;
            if (steps) steps->push_back({delta, differ, lo, hi});
        }
        nc_real e = best;
        bool differ = orders_differ(hi);
        if (!cond.empty()) return broken(cond), r;
        if (steps) steps->push_back({hi, differ, lo, hi});
        if (differ) {
            const nc_line &l1 = lines[line1], &l2 = lines[line2];
            nc_real x, y;
            if (!intersect_naive(l1[0], l1[1], l1[2], l2[0], l2[1], l2[2], x, y, false))
                return broken("intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y)", line1,
                              line2),
                       r;
            nc_real dist = cab::fabs_ext(u * x + v * y + w);
            if (best > dist) {
                e = dist;
                source = "strip";
                pair1 = line1, pair2 = line2;
                px = x, py = y;
            }
        }
        const double distance =
            cab::to_double(e / cab::sqrt_ext(nc_real(u) * u + nc_real(v) * v));
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.20lf\n", distance);
        r.out += buf;
        r.explained += nc_explained_line(distance, source, pair1, pair2, cab::to_double(px), cab::to_double(py));
    }
    return r;
}
