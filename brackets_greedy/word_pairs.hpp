// The matching of one 64-bit word of bracket masks, shared by the completer and its
// tests: which closers of a word find no opener, scanned up or down, with a count of
// openers waiting from before the word. Not installed. Cost: two popcounts where the
// count covers the word's closers, else four operations a round, about as many rounds
// as openers nest within the word (and three bit reversals when scanned down).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cab {
namespace pairs {

using word = std::uint64_t;

// The number of bits set. x86-64's baseline has no popcount instruction, and the
// compiler's builtin then calls a library function: without hw this is the same count
// in a dozen inline operations; with hw, the builtin, for code compiled for processors
// that have the instruction (see popcnt_code in brackets_greedy.cpp).
template <bool hw>
inline int pop(word x) {
    if (hw) return __builtin_popcountll(x);
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Bit j to bit 63 - j.
inline word reverse(word x) {
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0f0f0f0f0f0f0f0fu) | ((x & 0x0f0f0f0f0f0f0f0fu) << 4);
    x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    return ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
}

// The closers of close that no opener of open takes, when each opener takes the
// nearest free closer above it. Which closers are taken does not depend on the order
// the openers go in: of two openers a < b taking in turn from the free closers F, if
// the nearest x in F above a lies below b, a takes x and b the nearest above b either
// way; else x is also the nearest above b, and whichever goes first takes x, the other
// the next one in F. So any order takes the closers that the scan takes (where the
// last opener goes first), and here they go in rounds of one addition each: in
// ~close + open, the carry of the lowest opener of each run of bits without a closer
// ripples up to the closer that ends the run and sets its bit there, while the other
// openers of the run, which that carry passes, keep theirs; so s marks in close the
// closers taken this round, and in open the openers still to go. A carry out of the
// top bit is an opener that finds no closer. Three rounds go without a branch (a round
// without openers changes nothing): deeper runs are rare in the words that come here,
// and the end of a loop, mispredicted, costs more than an idle round; then rounds go
// on while an opener has a closer above it.
inline word left_up(word open, word close) {
    for (int k = 0; k < 3; ++k) {
        word s = ~close + open;
        close &= ~s;
        open &= s;
    }
    while (open && close > (open & (~open + 1))) {
        word s = ~close + open;
        close &= ~s;
        open &= s;
    }
    return close;
}

// Openers `open` and closers `close` of one word paired as brackets pair, scanned from
// its lowest bit up (up) or from its highest bit down, with `wait` openers waiting from
// before the word: the closers that find none waiting. wait is updated. When too few
// wait for the word's closers, the word is paired within itself first (down, on the
// reversed bits), and the first closers left take those waiting.
template <bool up, bool hw>
inline __attribute__((always_inline)) word unmatched(word open, word close, std::size_t& wait) {
    std::size_t nc = close ? static_cast<std::size_t>(pop<hw>(close)) : 0;
    std::size_t no = open ? static_cast<std::size_t>(pop<hw>(open)) : 0;
    if (wait >= nc) {
        wait = wait - nc + no;
        return 0;
    }
    if (!open && !wait) return close;
    word left = up ? left_up(open, close) : left_up(reverse(open), reverse(close));
    std::size_t nl = left ? static_cast<std::size_t>(pop<hw>(left)) : 0;
    std::size_t lone = no - (nc - nl);  // the openers that found no closer
    if (wait >= nl) {
        wait = wait - nl + lone;
        return 0;
    }
    for (; wait > 0; --wait) left &= left - 1;
    wait = lone;
    return up ? left : reverse(left);
}

}  // namespace pairs
}  // namespace cab
