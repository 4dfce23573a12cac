// The nearest-crossing search: for a query line u*x + v*y + w = 0, the distance to the
// nearest point where two lines of a line set cross. Crossings on lines parallel to the
// query are measured directly; for the others a 60-step bisection on the half-width of a
// strip around the query line tests whether the lines meet the strip's two edges in
// different orders. The answer is the double that nearest_crossing prints with "%.20lf".
//
// A line_set is built once and only read afterwards; a crossing_query holds all the
// scratch memory of one query at a time, so several queries, each with its own
// crossing_query, can run on one line_set from several threads.
//
// Limits: every coefficient a signed 32-bit integer. Answers are exact (the same bits as
// the step-by-step search) while |u*b|, |v*a| and u*u + v*v stay within 2^31 - 1. The
// input contract: a query needs a line of the set that is not parallel to it, and no two
// lines may be one line written with proportional coefficients; a query that breaks it
// gets errc::contract_broken with the failed condition in detail.
//
// Cost per query: O(n) to partition, one sort of the m lines not parallel to the query,
// then 61 strip tests of O(1) (a known pair proves them) to O(m) plus a sort. Memory:
// 12 bytes a line in the set, about 52 bytes a line in each crossing_query.
#pragma once

#include <cstddef>
#include <cstdint>

#include "array.hpp"
#include "status.hpp"

namespace cab {

struct line {
    int a, b, c;  // a*x + b*y + c = 0
};

class line_set {
public:
    // Copies n lines; out_of_memory when they do not fit.
    status assign(const line* lines, std::size_t n);
    // Takes the first n lines of an array that a reader has filled, without a copy.
    void adopt(array<line>&& lines, std::size_t n);

    std::size_t size() const { return n_; }
    const line* lines() const { return lines_.data(); }

private:
    array<line> lines_;
    std::size_t n_ = 0;
};

class crossing_query {
public:
    explicit crossing_query(const line_set& set) : set_(set) {}

    // The distance from the query line (u, v, w) to the nearest crossing, into distance.
    // Errors: contract_broken (detail: the condition), out_of_memory.
    status answer(int u, int v, int w, double& distance);

private:
    bool intersect_lines(int i, int j, double& x, double& y) const;
    long double edge_det(int aj, int bj) const;
    double edge_key(double e, int aj, int bj, int cj) const;
    std::uint64_t key_at(double e, int k) const;
    bool swaps(double plus, double minus, int x, int y) const;
    int radix_sort(int count, int from);
    void plus_order(double plus);
    bool orders_differ(double delta, bool need_pair);
    void prepare();

    const line_set& set_;

    // Per line, by position in the set.
    array<int> par_, npar_;
    int par_count_ = 0, m_ = 0;

    // The lines of npar in base order: by where they meet the query line itself, ties
    // by index. Both edge orders are usually this order or close to it, and walking the
    // lines in it keeps every pass sequential. Positions in it are "base positions".
    array<int> sa_, sb_, sc_, sj_;
    array<int> back_;  // base position of npar[i]

    // Keys are kept as unsigned integers that sort as the doubles do (order_bits), so
    // that they compare as integers and feed the radix sort; kp and km double as its key
    // buffers.
    array<std::uint64_t> kp_, km_;  // plus- and minus-edge keys, by base position
    array<int> rv_[2];              // the radix sort's value buffers
    int* perm_ = nullptr;           // the plus-edge order as base positions: one of rv
    int hist_[6][2048];

    // Pairs that may prove "the orders differ" without a sort: the last pair that did,
    // and the neighbours in base order whose crossings lie nearest the query line.
    static const int max_cand = 4;
    int cand_[max_cand];          // the pair (cand[i], cand[i] + 1), base positions
    double cand_dist_[max_cand];  // estimated distance of its crossing, ascending
    int cand_count_ = 0;
    int wit1_ = -1, wit2_ = -1;  // the last proving pair, or -1
    int line1_ = -1, line2_ = -1;

    double nu_ = 0, nv_ = 0;
    long double nw_ = 0;
    bool vertical_ = false;  // the query has v = 0: keys are y-coordinates
};

}  // namespace cab
