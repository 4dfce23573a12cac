// The plain greedy completion as a program: one formatted read into a zero-filled
// 6,000,000-byte buffer, the passes of the tests, one putchar per byte. bench/ times
// brackets_greedy against it.
#include <cstdio>
#include <string>

#include "brackets_greedy_naive.hpp"

static char buf[6000000];

int main() {
    std::scanf("%s", buf);
    std::string out = brackets_greedy_naive(std::string(buf));
    for (char c : out) std::putchar(c);
    return 0;
}
