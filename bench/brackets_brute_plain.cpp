// The plain enumeration as a program: one string extraction of the token, every mask
// from 0 to 2^k - 1 evaluated over the whole pattern by the tests' version, the first
// with the most pairs written. bench/ times brackets_brute against it. Its masks end at
// 30 wildcards; more are refused.
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "brackets_brute_naive.hpp"

int main() {
    try {
        std::string s;
        std::cin >> s;
        if (wildcards_naive(s) > brute_naive_max_wildcards) {
            std::fprintf(stderr, "brackets_brute_plain: more than 30 wildcards\n");
            return 1;
        }
        std::string out = brackets_brute_naive(s);
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "brackets_brute_plain: out of memory\n");
        return 1;
    } catch (const std::length_error&) {
        std::fprintf(stderr, "brackets_brute_plain: the pattern is too long\n");
        return 1;
    }
    return 0;
}
