// The plain nearest-crossing search as a program: formatted reads, then the step-by-step
// search of the tests for every query. bench/ times nearest_crossing against it.
//
// The reads go through iostreams, which store the nearest int and fail on a number out
// of range rather than leave it undefined as scanf("%d") does. Like the program, it
// refuses more than 1,000,100 lines or a number out of range, reads a missing count or
// coefficient as 0, and answers the queries before one cut short; the queries are read
// as they come, so a huge count allocates nothing ahead.
#include <climits>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "nearest_crossing_naive.hpp"

namespace {

const int max_lines = 1000100;

enum class got { number, missing, out_of_range };

// One integer; once a read has failed no later one gets past it, as in the program.
got read_int(int& out) {
    int x = 0;
    if (std::cin >> x) {
        out = x;
        return got::number;
    }
    // On overflow the stream stores the nearest int and fails; on anything else, 0.
    return x == INT_MAX || x == INT_MIN ? got::out_of_range : got::missing;
}

int refuse(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "nearest_crossing_plain: %s\n", what.c_str());
    return 1;
}

int run() {
    int n = 0, q = 0;
    if (read_int(n) == got::out_of_range) return refuse("the number of lines is out of range");
    if (read_int(q) == got::out_of_range) return refuse("the number of queries is out of range");
    if (n > max_lines) return refuse(std::to_string(n) + " lines exceed the limit of 1000100");
    std::vector<nc_line> lines(static_cast<size_t>(n > 0 ? n : 0), nc_line{0, 0, 0});
    for (size_t i = 0; i < lines.size(); ++i)
        for (int& x : lines[i])
            if (read_int(x) == got::out_of_range)
                return refuse("line record " + std::to_string(i + 1) + ": number out of range");
    std::vector<nc_line> queries;
    std::string cut;  // why reading stopped before q queries
    for (long long k = 1; k <= q && cut.empty(); ++k) {
        nc_line l{0, 0, 0};
        for (int& x : l) {
            got g = read_int(x);
            if (g == got::number) continue;
            cut = "query " + std::to_string(k) +
                  (g == got::out_of_range ? ": number out of range" : ": incomplete query record");
            break;
        }
        if (cut.empty()) queries.push_back(l);
    }
    nc_expect r = nearest_crossing_naive(lines, queries);
    std::fputs(r.out.c_str(), stdout);
    if (r.status != 0) {
        std::fflush(stdout);
        std::fputs(r.err.c_str(), stderr);
        return r.status;
    }
    if (!cut.empty()) return refuse(cut);
    return 0;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return refuse("out of memory");
    }
}
