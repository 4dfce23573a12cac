// library_example: the library without the programs. Completes one bracket pattern with
// each of the three completers and answers one nearest-crossing query, printing the
// results; every call returns a status, which the caller words.
#include <cab/brackets_brute.hpp>
#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include <cab/matched_pairs.hpp>
#include <cab/nearest_crossing.hpp>

#include <cstdio>
#include <string>

int main() {
    const std::string pattern = "((?)";
    std::string brute = pattern, dp = pattern, greedy;
    // In place, or from a view into a string of the caller's.
    if (!cab::complete_brute(brute).ok() || !cab::complete_dp(dp).ok() ||
        !cab::complete_greedy(pattern, greedy).ok()) {
        std::fprintf(stderr, "library_example: a completer failed\n");
        return 1;
    }
    std::printf("pattern %s: brute %s (%zu pairs), dp %s (%zu), greedy %s (%zu)\n", pattern.c_str(), brute.c_str(),
                cab::matched_pairs(brute), dp.c_str(), cab::matched_pairs(dp), greedy.c_str(),
                cab::matched_pairs(greedy));

    // The lines x = 0 and y = 0 cross at the origin, at distance sqrt(2) from x + y = 2.
    const cab::line lines[] = {{1, 0, 0}, {0, 1, 0}};
    cab::line_set set;
    double distance = 0;
    cab::status s = set.assign(lines, 2);
    if (s.ok()) {
        cab::crossing_query query(set);
        s = query.answer(1, 1, -2, distance);
    }
    if (!s.ok()) {
        std::fprintf(stderr, "library_example: the query failed%s%s\n", s.detail ? ": " : "", s.detail ? s.detail : "");
        return 1;
    }
    std::printf("distance from x + y = 2 to the nearest crossing: %.20f\n", distance);
    return 0;
}
