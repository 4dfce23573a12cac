// library_example: the library without the programs. Completes one bracket pattern with
// each of the three completers, answers one nearest-crossing query, and runs a whole
// nearest_crossing input through the runner on two threads, printing the results; every
// call returns a status, which the caller words.
#include <cab/brackets_brute.hpp>
#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include <cab/matched_pairs.hpp>
#include <cab/nearest_crossing.hpp>
#include <cab/nearest_crossing_run.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// A nearest_crossing input held in memory, handed to the runner as it asks.
struct text_source {
    const char* text;
    std::size_t at = 0;
    static long read(void* self, char* buf, std::size_t cap, int*) {
        text_source& t = *static_cast<text_source*>(self);
        std::size_t n = std::min(cap, std::strlen(t.text + t.at));
        std::memcpy(buf, t.text + t.at, n);
        t.at += n;
        return static_cast<long>(n);
    }
};

// The runner's answer lines, straight to standard output.
struct print_sink final : cab::answer_sink {
    int write(const char* p, std::size_t n) override { return std::fwrite(p, 1, n, stdout) == n ? 0 : 5; }
};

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

    // The program's whole run: two lines and two queries, answered in order.
    text_source in{"2 2\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n"};
    print_sink out;
    cab::run_options opt;
    opt.threads = 2;
    cab::refused_token token;
    s = cab::run_crossings(&text_source::read, &in, opt, out, token);
    if (!s.ok()) {
        std::fprintf(stderr, "library_example: the run failed: %s\n", cab::message(s).c_str());
        return 1;
    }
    return 0;
}
