// The plain table completion as a program: one formatted read into a zero-filled
// 30,000-byte buffer, the full (n+1)^2 table of the tests' step-by-step version, and one
// putchar per output byte. bench/ times brackets_dp against it. Like the program it
// refuses a token of more than 29,999 bytes: the read stops there, and a byte after it
// that is not whitespace means the token went on.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "brackets_dp_naive.hpp"

int main() {
    static char buf[30000];
    std::memset(buf, 0, sizeof buf);
    if (std::scanf("%29999s", buf) == 1) {
        int next = std::getchar();
        if (next != EOF && !std::isspace(next)) {
            std::fprintf(stderr, "brackets_dp_plain: the pattern is longer than 29999 bytes\n");
            return 1;
        }
    } else {
        buf[0] = 0;
    }
    std::string s(buf, std::strlen(buf));
    try {
        std::string out = brackets_dp_naive(s);
        for (char ch : out) std::putchar(ch);
    } catch (const std::bad_alloc&) {
        // The full table of a long pattern needs (n+1)^2 ints: 3.6 GB at the limit.
        std::fprintf(stderr, "brackets_dp_plain: out of memory\n");
        return 1;
    }
    return 0;
}
