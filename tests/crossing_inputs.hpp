// Seeded nearest_crossing inputs for the tests: random lines and queries (no query with
// u = v = 0, which has no direction), and the program's input text for them.
#pragma once

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nearest_crossing_naive.hpp"

inline std::string input_of(const std::vector<nc_line>& lines, const std::vector<nc_line>& queries) {
    std::ostringstream s;
    s << lines.size() << ' ' << queries.size() << '\n';
    for (const nc_line& l : lines) s << l[0] << ' ' << l[1] << ' ' << l[2] << '\n';
    for (const nc_line& l : queries) s << l[0] << ' ' << l[1] << ' ' << l[2] << '\n';
    return s.str();
}

inline std::vector<nc_line> random_lines(std::mt19937& gen, int count, int range) {
    std::uniform_int_distribution<int> coef(-range, range);
    std::vector<nc_line> v;
    for (int i = 0; i < count; ++i) v.push_back({coef(gen), coef(gen), coef(gen)});
    return v;
}

inline std::vector<nc_line> random_queries(std::mt19937& gen, int count, int range) {
    std::vector<nc_line> v = random_lines(gen, count, range);
    for (nc_line& l : v)
        if (l[0] == 0 && l[1] == 0) l[1] = 1;
    return v;
}
