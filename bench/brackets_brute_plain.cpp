// The plain enumeration as a program: one string extraction of the token, every mask
// from 0 to 2^k - 1 evaluated over the whole pattern by the tests' version, the first
// with the most pairs written. bench/ times brackets_brute against it. Its masks end at
// 30 wildcards; more are refused.
#include <cstdio>
#include <iostream>
#include <string>

#include "brackets_brute_naive.hpp"

int main() {
    std::string s;
    std::cin >> s;
    if (wildcards_naive(s) > 30) {
        std::fprintf(stderr, "brackets_brute_plain: more than 30 wildcards\n");
        return 1;
    }
    std::string out = brackets_brute_naive(s);
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    return 0;
}
