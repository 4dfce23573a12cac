// brackets_greedy: completes a bracket pattern by two-pass stack matching.
//
// Reads one token from standard input: leading whitespace (space, \t, \n, \v, \f, \r) is
// skipped and the token runs to the next whitespace byte or the end of input; the rest of
// the input is ignored. The pattern is the token up to its first zero byte. Writes the
// completion: the pattern with every '?' replaced by '(' or ')', every other byte
// unchanged, exactly as many bytes as the pattern and no newline.
//
// Forward pass: each ')' pairs with the nearest waiting '?' to its left, or, when no '?'
// waits, the nearest waiting '('; a '?' paired so opens. Backward pass: each '(' still
// unpaired, from the right, takes the nearest undecided '?' to its right, which closes.
// Final split: of the '?' left over, the rightmost half (rounded down) close, the rest open.
//
// Limits: a token of at most 5,999,999 bytes (zero bytes included); a longer one is
// refused. Refused input, exhausted memory and a failed write give one line on standard
// error and exit status 1; nothing is written before every wildcard is decided.
//
// Cost: time linear in the pattern: the read, two passes over the pattern and two over
// what is left on the stacks; memory a 6 MiB input buffer, which turns into the
// completion in place, and three stacks of up to n 32-bit positions each.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

// The token and the byte after it must fit in the first buf_size bytes; the array itself
// is rounded up to whole huge pages.
static const int buf_size = 6000000;
static const size_t huge = size_t(1) << 21;
alignas(1 << 21) static char buf[3 << 21];

[[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "brackets_greedy: %s\n", what);
    std::exit(1);
}

// A first touch of fresh memory costs a page fault per 4 KiB page, and on a full-size
// pattern those faults would take longer than the passes; 2 MiB pages make them 512
// times fewer. Only whole 2 MiB pages inside [p, p + bytes) can get them, hence the
// aligned, rounded arrays. Linux only; elsewhere this does nothing.
static void huge_pages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

static bool space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Reads the first token into buf and returns its length. Blocks are read straight into
// the buffer; leading whitespace is dropped block by block, so only the token itself
// counts against the buffer, and reading stops with the block where the token ends. A
// read error ends the token like the end of input does.
static int read_token() {
    int len = 0;
    bool started = false;
    for (;;) {
        if (len == buf_size) fail("the pattern is longer than 5999999 bytes");
        ssize_t got = read(0, buf + len, static_cast<size_t>(buf_size - len));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return len;
        int from = len, to = len + static_cast<int>(got);
        if (!started) {
            int skip = from;
            while (skip < to && space(buf[skip])) ++skip;
            if (skip == to) continue;
            std::memmove(buf, buf + skip, static_cast<size_t>(to - skip));
            from = 0;
            to -= skip;
            started = true;
        }
        // Every whitespace byte is at most ' ', so most bytes are passed on one test.
        for (int i = from; i < to; ++i)
            if (static_cast<unsigned char>(buf[i]) <= ' ' && space(buf[i])) return i;
        len = to;
    }
}

int main() {
    huge_pages(buf, sizeof buf);
    int len = read_token();
    const char* zero = static_cast<const char*>(std::memchr(buf, 0, static_cast<size_t>(len)));
    int n = zero ? static_cast<int>(zero - buf) : len;

    // The three stacks share one block. Each has room for n positions above a slot 0
    // holding -1, before every position, so that the backward walk can compare two
    // tops without asking whether a stack is empty, and one slot more for the write
    // above the top that the forward pass makes at every step. Only the part of the
    // block that the stacks reach is ever touched.
    size_t size = static_cast<size_t>(n) + 2;
    size_t bytes = (3 * size * sizeof(int) + huge - 1) / huge * huge;
    // No exception on failure: at the edge of the address space even the exception
    // object may not fit, and the run would abort instead of saying why.
    int* open = static_cast<int*>(std::aligned_alloc(huge, bytes));
    if (!open) fail("out of memory");
    huge_pages(open, bytes);
    int* fwd = open + size;
    int* bwd = fwd + size;
    open[0] = -1;
    fwd[0] = -1;

    // The forward pass has no branches, which on a random mix of brackets would be
    // mispredicted about every other byte: each step writes i above both tops but
    // moves a top only where the byte asks for it. A wildcard that a ')' takes here
    // opens; it is simply no longer on the stack.
    int no = 0, nf = 0;
    for (int i = 0; i < n; ++i) {
        char ch = buf[i];
        int is_open = ch == '(', is_wild = ch == '?', is_close = ch == ')';
        int take_wild = is_close & (nf > 0);
        int take_open = is_close & (nf == 0) & (no > 0);
        open[no + 1] = i;
        fwd[nf + 1] = i;
        nf += is_wild - take_wild;
        no += is_open - take_open;
    }

    // buf becomes the completion in place: every wildcard opens except those that
    // the backward pass or the final split closes below.
    for (int i = 0; i < n; ++i)
        if (buf[i] == '?') buf[i] = '(';

    // What is left on the two forward stacks is exactly the undecided '(' and '?', each
    // stack in increasing position order; walking both from their tops, nearest first,
    // visits them as a backward scan of the whole pattern would. An empty stack's
    // sentinel loses every comparison.
    int nb = 0;
    while (nf > 0 || no > 0) {
        if (fwd[nf] > open[no]) {
            bwd[nb++] = fwd[nf--];
        } else {
            --no;
            if (nb > 0) buf[bwd[--nb]] = ')';
        }
    }

    // bwd runs from the rightmost leftover wildcard to the leftmost; its first half
    // (rounded down) closes, the others stay open.
    for (int k = 0; k < nb / 2; ++k) buf[bwd[k]] = ')';

    std::free(open);
    std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("cannot write the completion");
    return 0;
}
