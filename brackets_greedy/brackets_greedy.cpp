// Greedy bracket completion by two-pass stack matching; see brackets_greedy.hpp.
#include <cab/brackets_greedy.hpp>

#include <cab/array.hpp>

namespace cab {

status complete_greedy(char* s, std::size_t len) {
    if (len > greedy_max_pattern) {
        status st = fail(errc::too_long);
        st.limit = greedy_max_pattern;
        return st;
    }
    const int n = static_cast<int>(len);

    // The three stacks share one block. Each has room for n positions above a slot 0
    // holding -1, before every position, so that the backward walk can compare two
    // tops without asking whether a stack is empty, and one slot more for the write
    // above the top that the forward pass makes at every step. Only the part of the
    // block that the stacks reach is ever touched.
    std::size_t size = len + 2;
    array<int> block;
    if (!block.reserve(3 * size)) return fail(errc::out_of_memory);
    int* open = block.data();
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
        char ch = s[i];
        int is_open = ch == '(', is_wild = ch == '?', is_close = ch == ')';
        int take_wild = is_close & (nf > 0);
        int take_open = is_close & (nf == 0) & (no > 0);
        open[no + 1] = i;
        fwd[nf + 1] = i;
        nf += is_wild - take_wild;
        no += is_open - take_open;
    }

    // s becomes the completion in place: every wildcard opens except those that the
    // backward pass or the final split closes below.
    for (int i = 0; i < n; ++i)
        if (s[i] == '?') s[i] = '(';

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
            if (nb > 0) s[bwd[--nb]] = ')';
        }
    }

    // bwd runs from the rightmost leftover wildcard to the leftmost; its first half
    // (rounded down) closes, the others stay open.
    for (int k = 0; k < nb / 2; ++k) s[bwd[k]] = ')';
    return {};
}

}  // namespace cab
