// brackets_dp: completes a bracket pattern by a table over prefix length and open depth.
//
// Reads one token from standard input: leading whitespace (space, \t, \n, \v, \f, \r) is
// skipped and the token runs to the next whitespace byte or the end of input; a zero
// byte inside it ends the pattern. Writes the completion: every '?' replaced by '(' or
// ')', every other byte as read, no newline.
//
// The completion is the one of the full table: cell (i, d) is the largest value that
// open, close (+1) and skip steps carry from cell (0, 0) over the first i bytes to depth
// d, where every cell starts at 0, reached or not, row i-1 is read only at depths
// 0..i-1 and row i written only at depths 0..i. A walk from the last byte to the first
// then turns a '?' into ')' exactly when cell (i, w) equals cell (i-1, w+1) + 1.
//
// Limits: a token of at most 29,999 bytes; a longer one is refused with status 1, and so
// is a run that cannot get the memory below.
//
// Cost: every row of the table is non-increasing in depth by steps of 0 or 1, so it is
// kept as the set of depths where it steps down, one bit per depth, and a cell is the
// number of members at or above its depth. A row follows from the one before with a few
// shifts and bitwise operations per 64 depths. The walk needs the rows from the last to
// the first: the fill keeps every b-th row (b about the square root of n) and the walk
// rebuilds each block of b rows from its kept row. Time O(n^2 / 64) word operations,
// memory O(n^1.5) bits: about 1.3 MB for 29,999 bytes.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

static const int max_pattern = 29999;

typedef std::uint64_t word;

static bool space(unsigned char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Reads the token into s (max_pattern bytes), up to its first zero byte, and sets n.
// Returns false when the token is longer than max_pattern bytes, counting the bytes
// after a zero byte, which would not fit the input either. Reads what the input has
// ready, so an interactive token is taken as soon as its line ends. A read error counts
// as the end of the input.
static bool read_pattern(char* s, int& n) {
    static char buf[1 << 16];
    bool started = false, cut = false;
    int len = 0;
    for (;;) {
        ssize_t got = read(0, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        for (ssize_t k = 0; k < got; ++k) {
            unsigned char ch = static_cast<unsigned char>(buf[k]);
            if (space(ch)) {
                if (started) return true;
                continue;
            }
            started = true;
            if (++len > max_pattern) return false;
            if (ch == 0) cut = true;
            if (!cut) s[n++] = static_cast<char>(ch);
        }
    }
}

// Row i from row i-1 (prev) for the byte c = s[i-1]. For r >= 1, cell (r, d) is 0 for
// every d >= r-1: depth r-1 could only take a close step from depth r, which the fill
// never reads, and opens and skips carry only zeros into it. So row r has members only
// at depths 0..r-2. It occupies words 0..r/64 + 2, the words past its members being
// zero, so that reading one word beyond row i's last word in prev is safe.
//
// With f the cells of row i-1 and D its members:
// '(' : new(d) = f(d-1) for d >= 1, new(0) = f(0): members D shifted up one.
// ')' : new(d) = f(d+1) + 1 for d <= i-2: members D shifted down one.
// '?' : new(d) = max(f(d-1), f(d+1) + 1), which steps down at d exactly when d-1 and d
//       are both in D or d is not and d+1 is.
// Any other byte: skip steps only, the row is carried over.
// For ')' and '?' the formulas hold below depth i-2; at depth i-2 the close step from
// depth i-1 gives 1 over the 0 of depth i-1, a step the shifted members miss.
static void fill_row(const word* prev, word* cur, int i, char c) {
    int top = i >> 6;
    for (int k = 0; k <= top; ++k) {
        word x = prev[k];
        word up = (x << 1) | (k > 0 ? prev[k - 1] >> 63 : 0);
        word down = (x >> 1) | (prev[k + 1] << 63);
        if (c == '(')
            cur[k] = up;
        else if (c == ')')
            cur[k] = down;
        else if (c == '?')
            cur[k] = (x & up) | (down & ~x);
        else
            cur[k] = x;
    }
    cur[top + 1] = 0;
    cur[top + 2] = 0;
    if ((c == ')' || c == '?') && i >= 2) cur[(i - 2) >> 6] |= word(1) << ((i - 2) & 63);
}

// Cell (r, d) of row r: its members at depths d and above.
static int cell(const word* row, int r, int d) {
    if (d >= r) return 0;
    int k = d >> 6, top = r >> 6;
    int sum = __builtin_popcountll(row[k] >> (d & 63));
    for (++k; k <= top; ++k) sum += __builtin_popcountll(row[k]);
    return sum;
}

// Decides every wildcard of s[0..n) in place. Returns false when memory runs out. The
// storage comes from calloc, not new: near the limit a failed new cannot even allocate
// its exception and ends the program in std::terminate (so does new (std::nothrow),
// which catches that exception).
static bool complete(char* s, int n) {
    int stride = n / 64 + 3;
    int b = 1;
    while (b * b < n) ++b;
    int count = n / b + 1;  // kept rows 0, b, 2b, ...; then one block of b + 1 rows
    word* store = static_cast<word*>(std::calloc(static_cast<size_t>(count + b + 1) * stride, sizeof(word)));
    if (!store) return false;
    auto kept = [&](int j) { return store + static_cast<size_t>(j) * stride; };
    auto row = [&](int slot) { return store + static_cast<size_t>(count + slot) * stride; };

    for (int i = 1; i <= n; ++i) {
        fill_row(row((i - 1) & 1), row(i & 1), i, s[i - 1]);
        if (i % b == 0) std::copy(row(i & 1), row(i & 1) + (i >> 6) + 3, kept(i / b));
    }

    // A row stored as its step-down depths never increases with depth, so the last
    // row's largest cell is at depth 0: the final depth is 0. Deciding a wildcard in
    // place is safe: the blocks still to be rebuilt lie before it.
    int w = 0;
    for (int j = n / b; j >= 0; --j) {
        int r0 = j * b, r1 = std::min(r0 + b, n);
        if (r0 == r1) continue;
        std::copy(kept(j), kept(j) + (r0 >> 6) + 3, row(0));
        for (int i = r0 + 1; i <= r1; ++i) fill_row(row(i - 1 - r0), row(i - r0), i, s[i - 1]);
        for (int i = r1; i > r0; --i) {
            int k = i - 1;
            if (s[k] == '?') {
                if (cell(row(i - r0), i, w) == cell(row(i - 1 - r0), i - 1, w + 1) + 1) {
                    s[k] = ')';
                    ++w;
                } else {
                    s[k] = '(';
                    if (w > 0) --w;
                }
            } else if (s[k] == '(') {
                if (w > 0) --w;
            } else {
                ++w;
            }
        }
    }
    std::free(store);
    return true;
}

int main() {
    static char s[max_pattern];
    int n = 0;
    if (!read_pattern(s, n)) {
        std::fprintf(stderr, "brackets_dp: the pattern is longer than %d bytes\n", max_pattern);
        return 1;
    }
    if (!complete(s, n)) {
        std::fputs("brackets_dp: out of memory\n", stderr);
        return 1;
    }
    if (n > 0) std::fwrite(s, 1, static_cast<size_t>(n), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("brackets_dp: cannot write the completion\n", stderr);
        return 1;
    }
    return 0;
}
