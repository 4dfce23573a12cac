// The plain greedy completion as a program: one formatted read into a zero-filled
// 6,000,000-byte buffer, the passes of the tests, one putchar per byte. bench/ times
// brackets_greedy against it. Like the program it refuses a token of more than
// 5,999,999 bytes: the read stops there, and a byte after it that is not whitespace
// means the token went on.
#include <cctype>
#include <cstdio>
#include <new>
#include <string>

#include "brackets_greedy_naive.hpp"

static char buf[6000000];

int main() {
    if (std::scanf("%5999999s", buf) == 1) {
        int next = std::getchar();
        if (next != EOF && !std::isspace(next)) {
            std::fprintf(stderr, "brackets_greedy_plain: the pattern is longer than 5999999 bytes\n");
            return 1;
        }
    }
    try {
        std::string out = brackets_greedy_naive(std::string(buf));
        for (char c : out) std::putchar(c);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "brackets_greedy_plain: out of memory\n");
        return 1;
    }
    return 0;
}
