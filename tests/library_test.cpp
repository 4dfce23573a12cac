// The library as a user calls it: read_problem from memory and message() against what
// nearest_crossing prints for the same bytes (answers, message and status), on a table
// of refused inputs and on seeded mutations of good ones; message() on the bracket
// completers' refusals; and a query object that cannot be bound to a temporary set.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <cab/brackets_dp.hpp>
#include <cab/brackets_greedy.hpp>
#include <cab/nearest_crossing_fixed.hpp>
#include <cab/nearest_crossing_input.hpp>
#include <cab/nearest_crossing.hpp>
#include "e2e.hpp"
#include "process.hpp"

namespace {

static_assert(std::is_constructible<cab::crossing_query, const cab::line_set&>::value, "a set that lives");
static_assert(!std::is_constructible<cab::crossing_query, cab::line_set&&>::value, "no temporary set");
static_assert(!std::is_constructible<cab::crossing_query, cab::line_set&&, int>::value, "no temporary set");
static_assert(!std::is_copy_constructible<cab::crossing_query>::value, "one query object, one scratch memory");

// What nearest_crossing prints for input, from the library in process: read_problem,
// one crossing_query, message() for the first failure.
run_result in_process(const std::string& input) {
    run_result r;
    r.status = 0;
    cab::problem p;
    cab::status read = cab::read_problem(input.data(), input.size(), p);
    cab::crossing_query query(p.lines);
    for (std::size_t k = 0; k < p.query_count; ++k) {
        const cab::line& l = p.queries[k];
        double distance = 0;
        cab::status s = query.answer(l.a, l.b, l.c, distance);
        if (!s.ok()) {
            s.where = cab::place::query;
            s.index = static_cast<long long>(k) + 1;
            read = s;
            break;
        }
        char line[cab::fixed_max];
        r.out.append(line, cab::format_fixed(distance, 20, line));
        r.out += '\n';
    }
    if (!read.ok()) {
        r.err = std::string("nearest_crossing: ") + cab::message(read).c_str() + "\n";
        r.status = 1;
    }
    return r;
}

void expect_same(const std::string& input) {
    run_result want = run_program(NEAREST_CROSSING, input);
    run_result got = in_process(input);
    EXPECT_EQ(got.out, want.out) << show(input);
    EXPECT_EQ(got.err, want.err) << show(input);
    EXPECT_EQ(got.status, want.status) << show(input);
}

TEST(read_problem, reads_lines_and_queries_in_one_call) {
    const std::string input = "3 2\n1 0 0\n0 1 0\n-1 2 3\n1 1 -2\n0 1 -5\n";
    cab::problem p;
    ASSERT_TRUE(cab::read_problem(input.data(), input.size(), p).ok());
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines.lines()[2].a, -1);
    EXPECT_EQ(p.lines.lines()[2].c, 3);
    ASSERT_EQ(p.query_count, 2u);
    EXPECT_EQ(p.queries[1].b, 1);
    EXPECT_EQ(p.queries[1].c, -5);
    // A huge query count over a short input is refused where the records run out.
    const std::string huge = "1 2000000000\n1 0 0\n1 1 1\n";
    cab::status s = cab::read_problem(huge.data(), huge.size(), p);
    EXPECT_EQ(s.code, cab::errc::incomplete);
    EXPECT_EQ(s.index, 2);
    EXPECT_EQ(p.query_count, 1u);
}

// Every refusal the input can bring, with the queries before it answered.
TEST(read_problem, with_message_prints_what_the_program_prints) {
    const char* inputs[] = {
        "", " \n", "abc", "- 1", "2x 1\n", "2 1,\n", "-5 2\n1 0 0\n", "2147483648 1\n", "1 -2147483649\n",
        "1000101 1\n", "2 1\n1 0 0\n0 1", "2 1\n1 abc 0\n", "2 1\n1 0 0\n12a 1 0\n", "2 1\n1 0 0\n0 9999999999 0\n",
        "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1 -2.5\n", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 - 1", "2 2\n1 0 0\n0 1 0\n1 1 -2\n3 4",
        "0 1\n1 1 1\n", "2 2\n1 0 0\n2 0 3\n0 1 -1\n1 0 0\n", "2 1\n1 0 0\n0 1 0\n0 0 1\n",
        "4 3\n1 0 0\n0 1 0\n1 1 0\n5 7 1\n1 1 -2\n2147483647 2147483646 0\n1 1 -2\n", "2 -3\n1 0 0\n0 1 0\n",
    };
    for (const char* input : inputs) expect_same(input);
}

// Good problems, then one byte replaced, inserted or cut at a random place.
TEST(read_problem, mutated_inputs_as_the_program_reads_them) {
    std::mt19937 gen(22);
    const std::string bytes = "0123456789 \n-+x.";
    for (int round = 0; round < stress_count(150); ++round) {
        std::uniform_int_distribution<int> coef(-20, 20);
        int n = 1 + static_cast<int>(gen() % 6), q = 1 + static_cast<int>(gen() % 4);
        std::string s = std::to_string(n) + " " + std::to_string(q) + "\n";
        for (int i = 0; i < 3 * (n + q); ++i) s += std::to_string(coef(gen)) + (i % 3 == 2 ? "\n" : " ");
        std::size_t at = gen() % s.size();
        switch (gen() % 3) {
            case 0: s[at] = bytes[gen() % bytes.size()]; break;
            case 1: s.insert(at, 1, bytes[gen() % bytes.size()]); break;
            default: s.resize(at); break;
        }
        expect_same(s);
    }
}

TEST(message, bracket_refusals) {
    std::string pattern(cab::dp_max_pattern + 1, '?');
    cab::status s = cab::complete_dp(&pattern[0], pattern.size());
    EXPECT_STREQ(cab::message(s).c_str(), "the pattern is longer than 29999 bytes");
    s.where = cab::place::pattern;
    s.index = 7;
    EXPECT_STREQ(cab::message(s).c_str(), "pattern 7: longer than 29999 bytes");
    pattern.assign(cab::greedy_max_pattern + 1, '(');
    s = cab::complete_greedy(&pattern[0], pattern.size());
    EXPECT_STREQ(cab::message(s).c_str(), "the pattern is longer than 5999999 bytes");
    EXPECT_STREQ(cab::message(cab::fail(cab::errc::out_of_memory, cab::place::pattern, 3)).c_str(),
                 "pattern 3: out of memory");
    cab::status read = cab::fail(cab::errc::read_failed);
    read.sys_errno = 21;
    EXPECT_STREQ(cab::message(read, "Is a directory").c_str(), "cannot read the input: Is a directory");
    EXPECT_STREQ(cab::message(read).c_str(), "cannot read the input: error 21");
}

// A broken contract as the library returns it for a query names no query (the status
// has no place), and the pair to blame by its record numbers, the smaller first.
TEST(message, broken_contract_of_a_query_names_no_number) {
    const cab::line lines[] = {{1, 0, 0}, {4194303, 4194303, -1}, {0, 1, 0}, {4194303, 4194303, 0}};
    cab::line_set set;
    ASSERT_TRUE(set.assign(lines, 4).ok());
    cab::crossing_query query(set);
    double distance = 0;
    cab::status s = query.answer(1, -1, 2147483647, distance);
    ASSERT_EQ(s.code, cab::errc::contract_broken);
    EXPECT_EQ(s.pair[0], 2);
    EXPECT_EQ(s.pair[1], 4);
    EXPECT_STREQ(cab::message(s).c_str(),
                 "input contract broken: intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y) "
                 "(line records 2 and 4: parallel lines that rounding orders differently on the strip's two edges, "
                 "such as one line written twice with proportional coefficients)");
    s = query.answer(0, 0, 1, distance);
    EXPECT_STREQ(cab::message(s).c_str(), "input contract broken: m > 0 (no line of the set is non-parallel to the query)");
    s.where = cab::place::query;
    s.index = 3;
    EXPECT_STREQ(cab::message(s).c_str(),
                 "query 3: input contract broken: m > 0 (no line of the set is non-parallel to the query)");
}

}  // namespace
