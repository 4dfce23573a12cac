// The plain table completion as a program: one formatted read into a zero-filled
// 30,000-byte buffer, the full (n+1)^2 table of the tests' step-by-step version, and one
// putchar per output byte. bench/ times brackets_dp against it. A longer token is cut
// at 29,999 bytes instead of overflowing the buffer.
#include <cstdio>
#include <cstring>
#include <string>

#include "brackets_dp_naive.hpp"

int main() {
    static char buf[30000];
    std::memset(buf, 0, sizeof buf);
    if (std::scanf("%29999s", buf) != 1) buf[0] = 0;
    std::string s(buf, std::strlen(buf));
    std::string out = brackets_dp_naive(s);
    for (char ch : out) std::putchar(ch);
    return 0;
}
