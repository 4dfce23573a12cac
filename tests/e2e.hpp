// End-to-end cases: one behaviour each, named by it, with the standard input given
// inline and the exact standard output, standard error and exit status pinned.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "process.hpp"

struct e2e_case {
    const char* name;
    std::string in;
    std::string out;
    std::string err = "";
    int status = 0;
};

inline void PrintTo(const e2e_case& t, std::ostream* os) { *os << t.name; }

inline std::string e2e_name(const testing::TestParamInfo<e2e_case>& i) {
    std::string s = i.param.name;
    for (char& ch : s)
        if (ch == '-') ch = '_';
    return s;
}

inline void expect_e2e(const char* program, const e2e_case& t) {
    run_result r = run_program(program, t.in);
    EXPECT_EQ(r.out, t.out);
    EXPECT_EQ(r.err, t.err);
    EXPECT_EQ(r.status, t.status);
}

// Non-printable bytes as \xNN, so that a failing input can be read off the log.
inline std::string show(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) {
            r += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            r += hex;
        }
    }
    return r;
}

// The pattern of an input by the token rules, written out plainly: skip the six
// whitespace bytes, take the bytes up to the next one, stop at the first zero byte.
inline std::string pattern_of(const std::string& input) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    size_t from = 0;
    while (from < input.size() && space(input[from])) ++from;
    size_t to = from;
    while (to < input.size() && !space(input[to])) ++to;
    std::string token = input.substr(from, to - from);
    return token.substr(0, token.find('\0'));
}

// One line "PROGRAM: text\n" and nothing else: what every refusal writes.
inline bool one_line_message(const std::string& err, const std::string& program) {
    return err.size() > program.size() + 3 && err.compare(0, program.size() + 2, program + ": ") == 0 &&
           err.back() == '\n' && err.find('\n') == err.size() - 1;
}

// One table of cases per test file: class e2e : public testing::TestWithParam<e2e_case> {};
// TEST_P(e2e, exact_output) { expect_e2e(PROGRAM, GetParam()); } and
// INSTANTIATE_TEST_SUITE_P(PROGRAM, e2e, testing::ValuesIn(cases), e2e_name).
