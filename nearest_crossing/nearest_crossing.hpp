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
// then 61 strip tests of O(1) (a known pair proves them) to O(m), plus a sort of the
// lines whose order is close to a tie. Memory: 12 bytes a line in the set; 40 bytes a
// line reserved in each crossing_query and kept from one query to the next, of which a
// query touches 20 unless its tests come down to large groups of close keys.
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
    // threads: how many threads one query may use; with 1 (the default) a query runs
    // on the caller's thread alone and starts none. With 2 or more, a query on many
    // lines hands half of its large passes to one helper thread.
    explicit crossing_query(const line_set& set, int threads = 1) : set_(set) { set_threads(threads); }

    void set_threads(int threads) { threads_ = threads > 1 ? 2 : 1; }

    // The number of lines in the set it answers on.
    std::size_t lines() const { return set_.size(); }

    // Makes room for queries on up to n lines, so that a program can give a query
    // object its memory ahead of the first query, while the line set is still being
    // read (neither touches a line). answer() makes the room it needs itself. Errors:
    // out_of_memory.
    status reserve(std::size_t n);
    // Has the system back share part of parts of that room at once (threads may take
    // different shares at the same time), so that the first query does not stop at a
    // page fault for each page of fresh memory.
    void populate(int part, int parts) const;

    // The distance from the query line (u, v, w) to the nearest crossing, into distance.
    // Errors: contract_broken (detail: the condition; reason: what it means), out_of_memory.
    status answer(int u, int v, int w, double& distance);

private:
    // A sort item, or a term of the double form of a key: the base order's sort is done
    // with its items once the lines are in base order, so the terms take their place.
    union cell {
        std::uint64_t item;
        double term;
    };

    // answer() once the x87 precision is set.
    status search(int u, int v, int w, double& distance);
    status room(std::size_t n);
    bool split(std::size_t count) const;
    double key_of(double e, int k) const;
    void bounds(double e, int k, double& lo, double& hi) const;
    int approx_order(double e, int x, int y) const;
    bool swaps(double plus, double minus, int x, int y) const;
    cell* sort_items(cell* first, cell* second, int count, int low);
    void fix_ties(cell* items, int count, double e);
    status partition(int u, int v, int& first, double on_line);
    void gather(cell* sorted, double on_line);
    int filtered(double plus, double minus, bool need_pair);
    int grouped(double plus, double minus, bool need_pair);
    int segment(int from, int to, double plus, double minus, bool need_pair);
    int least(double e, int from, int to) const;
    bool full_test(int from, int to, double plus, double minus, bool need_pair);
    bool orders_differ(double plus, double minus, double delta, bool need_pair);

    const line_set& set_;
    int threads_ = 1;

    // Per line of the set: the lines parallel to the query.
    array<int> par_;
    int par_count_ = 0, m_ = 0;

    // The lines not parallel to the query ("npar"), in base order: by where they meet
    // the query line itself, as the double form of the key tells it. Both edge orders
    // are usually this order or close to it, and walking the lines in it keeps every
    // pass sequential; no test depends on it being exact. Positions in it are "base
    // positions". Per base position: the line's index, and the key on an edge e as the
    // affine function al + be * e in double arithmetic, which is close enough to the
    // exact key to prove most comparisons without it (see filtered). al and be live in
    // the two buffers of the base order's sort (which of them is which is up to the
    // sort), so every query on many lines touches 20 bytes a line of its memory.
    array<int> line_;
    const cell* al_ = nullptr;
    const cell* be_ = nullptr;

    // Sort items: the top bits of a key and, below them, a line index or a base
    // position (shift_ bits). Two buffers for the base order's radix sort, and two more
    // for the exact tests' sorts, touched only when a test comes down to large groups
    // of close keys.
    array<cell> cells_[2];
    array<cell> spare_[2];
    array<double> lows_;  // grouped's lowest interval ends, one pair per block of lines
    int shift_ = 0;
    array<int> hist_;  // the radix sort's digit counts, one set per thread

    // Pairs that may prove "the orders differ" without a sort: the last pair that did,
    // and the neighbours in base order whose crossings lie nearest the query line.
    static const int max_cand = 4;
    int cand_[max_cand];          // the pair (cand[i], cand[i] + 1), base positions
    double cand_dist_[max_cand];  // estimated distance of its crossing, ascending
    int cand_count_ = 0;
    int wit1_ = -1, wit2_ = -1;  // the last proving pair, or -1
    int line1_ = -1, line2_ = -1;

    double nu_ = 0, nv_ = 0;
    bool vertical_ = false;  // the query has v = 0: keys are y-coordinates
};

}  // namespace cab
