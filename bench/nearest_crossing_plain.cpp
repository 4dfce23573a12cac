// The plain nearest-crossing search as a program: formatted reads, then the step-by-step
// search of the tests for every query. bench/ times nearest_crossing against it.
#include <cstdio>
#include <iostream>

#include "nearest_crossing_naive.hpp"

int main() {
    int n = 0, q = 0;
    std::cin >> n >> q;
    std::vector<nc_line> lines(static_cast<size_t>(n > 0 ? n : 0)), queries(static_cast<size_t>(q > 0 ? q : 0));
    for (nc_line& l : lines)
        if (std::scanf("%d%d%d", &l[0], &l[1], &l[2]) != 3) break;
    for (nc_line& l : queries)
        if (std::scanf("%d%d%d", &l[0], &l[1], &l[2]) != 3) break;
    nc_expect r = nearest_crossing_naive(lines, queries);
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.status;
}
