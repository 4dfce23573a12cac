// Greedy bracket completion by two-pass stack matching; see brackets_greedy.hpp.
//
// How: no stack of positions is kept. Each of the three matchings (a ')' with a waiting
// '?', a ')' that finds none with a waiting '(', an unpaired '(' with an undecided '?'
// after it) pairs openers and closers as brackets pair, and which of them end up paired
// does not depend on the direction of the scan, so a counter of waiting items in one
// direction or the other decides them. The bytes are classified once into bit masks,
// 64 bytes a word; a word whose counter covers every item it could take is settled by
// two popcounts, and only the words where a counter runs near zero are paired within
// themselves, in a few rounds of word operations (see word_pairs.hpp).
// Limits: as brackets_greedy.hpp. Cost: one pass over the bytes to classify them, three
// over the masks (five eighths of the pattern's size), one to write the completion;
// memory 40 bytes per 64 pattern bytes (see greedy_plan.hpp for what the program keeps).
#include <cab/brackets_greedy.hpp>
#include "common/string_form.hpp"
#include "brackets_greedy/greedy_plan.hpp"
#include "brackets_greedy/word_pairs.hpp"

#include <cstdint>
#include <cstring>

#include <cab/array.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace cab {

namespace {

using pairs::word;
using pairs::pop;
using pairs::unmatched;

// The masks of 64 pattern bytes, bit j for byte j: o the '(', c the ')', q the '?', f
// the ')' that found no '?' waiting. The second pass leaves in o only the unpaired '('
// and in c the undecided '?'.
using block = greedy_plan::block;

// The '(' ')' '?' masks of p[0, n), n <= 64.
void classify(const char* p, int n, block& b) {
    word o = 0, c = 0, q = 0;
    int j = 0;
#if defined(__SSE2__)
    const __m128i lo = _mm_set1_epi8('('), lc = _mm_set1_epi8(')'), lq = _mm_set1_epi8('?');
    for (; j + 16 <= n; j += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        o |= word(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lo)))) << j;
        c |= word(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lc)))) << j;
        q |= word(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lq)))) << j;
    }
#endif
    for (; j < n; ++j) {
        o |= word(p[j] == '(') << j;
        c |= word(p[j] == ')') << j;
        q |= word(p[j] == '?') << j;
    }
    b.o = o;
    b.c = c;
    b.q = q;
    b.x = ~(o | c | q) & (n == 64 ? ~word(0) : (word(1) << n) - 1);
}

#if defined(__x86_64__) || defined(__i386__)
// The masks of a whole block of 64 bytes, 32 at a time, for processors with AVX2 (see
// wide_code below): half the operations of classify's.
__attribute__((target("avx2"))) void classify_avx2(const char* p, block& b) {
    const __m256i lo = _mm256_set1_epi8('('), lc = _mm256_set1_epi8(')'), lq = _mm256_set1_epi8('?');
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    word o0 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lo)));
    word o1 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, lo)));
    word c0 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lc)));
    word c1 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, lc)));
    word q0 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lq)));
    word q1 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, lq)));
    b.o = o0 | o1 << 32;
    b.c = c0 | c1 << 32;
    b.q = q0 | q1 << 32;
    b.x = ~(b.o | b.c | b.q);
}
#endif

#if defined(__SSE2__)
// Each 16 mask bits spread to 16 bytes of all ones or zeros: bytes 0-7 take the low 8
// bits, bytes 8-15 the high.
inline __m128i spread(unsigned bits) {
    const __m128i sel = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    __m128i t = _mm_cvtsi32_si128(static_cast<int>(bits));
    t = _mm_unpacklo_epi8(t, t);
    t = _mm_unpacklo_epi16(t, t);
    t = _mm_unpacklo_epi32(t, t);
    return _mm_cmpeq_epi8(_mm_and_si128(t, sel), sel);
}
#endif

// Writes the decided wildcards of p[0, n), n <= 64: '(' + 1, that is ')', where close
// has a bit, '(' elsewhere in q.
void write_back(char* p, int n, word q, word close) {
    int j = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1), open = _mm_set1_epi8('(');
    for (; j + 16 <= n; j += 16) {
        unsigned qb = static_cast<unsigned>(q >> j) & 0xffff;
        if (qb == 0) continue;
        unsigned cb = static_cast<unsigned>(close >> j) & 0xffff;
        __m128i* at = reinterpret_cast<__m128i*>(p + j);
        __m128i v = _mm_loadu_si128(at);
        __m128i wq = spread(qb);
        __m128i val = _mm_or_si128(open, _mm_and_si128(spread(cb), one));
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(wq, v), _mm_and_si128(wq, val)));
    }
#endif
    for (; j < n; ++j)
        if ((q >> j) & 1) p[j] = static_cast<char>('(' + ((close >> j) & 1));
}

// Writes n <= 64 bytes of a completion into out from its masks alone: ')' where close
// has a bit, the byte of from where other has one, '(' elsewhere. from is read only
// where other has bits.
void generate(char* out, int n, word close, word other, const char* from) {
    int j = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1), open = _mm_set1_epi8('(');
    for (; j + 16 <= n; j += 16) {
        unsigned cb = static_cast<unsigned>(close >> j) & 0xffff;
        unsigned xb = static_cast<unsigned>(other >> j) & 0xffff;
        __m128i val = _mm_or_si128(open, _mm_and_si128(spread(cb), one));
        if (xb) {
            __m128i xm = spread(xb);
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j));
            val = _mm_or_si128(_mm_andnot_si128(xm, val), _mm_and_si128(xm, v));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), val);
    }
#endif
    for (; j < n; ++j)
        out[j] = (other >> j) & 1 ? from[j] : static_cast<char>('(' + ((close >> j) & 1));
}

// The three passes' loops, for either way of counting bits.

// Forward: the ')' that find no '?' waiting (the '?' stack's matching) are those that go
// to the '(' stack.
// wide: whole blocks classified by classify_avx2.
template <bool hw, bool wide>
inline __attribute__((always_inline)) void take_words(block* m, const char* p, std::size_t n, std::size_t& wait) {
    for (std::size_t at = 0; at < n; at += 64, ++m) {
#if defined(__x86_64__) || defined(__i386__)
        if (wide && n - at >= 64)
            classify_avx2(p + at, *m);
        else
#endif
            classify(p + at, static_cast<int>(n - at < 64 ? n - at : 64), *m);
        m->f = unmatched<true, hw>(m->q, m->c, wait);
    }
}

// Backward: a '?' is taken by a ')' when a ')' after it waits for one, a '(' by one of
// the ')' that went to the '(' stack likewise. What is left are the undecided '?' and
// the unpaired '(' (left in f and o); of the pairs that they make, with the '?' waiting for a '(' before
// it, only the count is needed here, for the split: the leftover wildcards.
template <bool hw>
inline __attribute__((always_inline)) std::size_t settle_words(block* m, std::size_t words) {
    std::size_t wait_c = 0, wait_f = 0, wait_q = 0, pairs = 0, undecided = 0;
    for (std::size_t k = words; k-- > 0;) {
        block& b = m[k];
        word q = unmatched<false, hw>(b.c, b.q, wait_c);
        word o = unmatched<false, hw>(b.f, b.o, wait_f);
        word lone = unmatched<false, hw>(q, o, wait_q);
        pairs += static_cast<std::size_t>(pop<hw>(o) - pop<hw>(lone));
        undecided += static_cast<std::size_t>(pop<hw>(q));
        b.f = q;
        b.o = o;
    }
    return undecided - pairs;
}

// Forward: each undecided '?' closes when an unpaired '(' waits before it; of the rest,
// the leftmost `opening` open and the others close.
// With used, the completion is written into p from the masks and the copies of the
// blocks with other bytes, kept one after another from others (used is the bytes of
// them already used); without, in place.
template <bool hw>
inline __attribute__((always_inline)) void complete_words(const block* m, char* p, std::size_t n, std::size_t& wait,
                                                          std::size_t opening, std::size_t& seen, const char* others,
                                                          std::size_t* used) {
    for (std::size_t at = 0; at < n; at += 64, ++m) {
        word rest = unmatched<true, hw>(m->o, m->f, wait);
        word close = m->f & ~rest;
        std::size_t here = static_cast<std::size_t>(pop<hw>(rest));
        if (seen >= opening) {
            close |= rest;
        } else if (seen + here > opening) {
            word r = rest;
            for (std::size_t t = seen; t < opening; ++t) r &= r - 1;
            close |= r;
        }
        seen += here;
        int count = static_cast<int>(n - at < 64 ? n - at : 64);
        if (!used) {
            write_back(p + at, count, m->q, close);
        } else if (!m->x) {
            generate(p + at, count, m->c | close, 0, nullptr);
        } else {
            generate(p + at, count, m->c | close, m->x, others + *used);
            *used += 64;
        }
    }
}

// On x86 the loops are built a second time for processors with the popcount
// instruction (all x86-64 processors since about 2008) and chosen at run time: without
// -march options, the only way to use it and still run on every x86-64.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
__attribute__((target("popcnt"))) void take_popcnt(block* m, const char* p, std::size_t n, std::size_t& wait) {
    take_words<true, false>(m, p, n, wait);
}
__attribute__((target("popcnt"))) void take_avx2(block* m, const char* p, std::size_t n, std::size_t& wait) {
    take_words<true, true>(m, p, n, wait);
}
__attribute__((target("popcnt"))) std::size_t settle_popcnt(block* m, std::size_t words) {
    return settle_words<true>(m, words);
}
__attribute__((target("popcnt"))) void complete_popcnt(const block* m, char* p, std::size_t n, std::size_t& wait,
                                                       std::size_t opening, std::size_t& seen, const char* others,
                                                       std::size_t* used) {
    complete_words<true>(m, p, n, wait, opening, seen, others, used);
}
// Asked once per plan: the library keeps no writable data of its own.
bool popcnt_code() { return __builtin_cpu_supports("popcnt"); }
bool wide_code() { return __builtin_cpu_supports("avx2"); }
#else
// Elsewhere the builtin is either the instruction or the best the target has.
constexpr bool has_builtin = true;
void take_popcnt(block* m, const char* p, std::size_t n, std::size_t& wait) {
    take_words<has_builtin, false>(m, p, n, wait);
}
void take_avx2(block* m, const char* p, std::size_t n, std::size_t& wait) { take_popcnt(m, p, n, wait); }
std::size_t settle_popcnt(block* m, std::size_t words) { return settle_words<has_builtin>(m, words); }
void complete_popcnt(const block* m, char* p, std::size_t n, std::size_t& wait, std::size_t opening,
                     std::size_t& seen, const char* others, std::size_t* used) {
    complete_words<has_builtin>(m, p, n, wait, opening, seen, others, used);
}
bool popcnt_code() { return true; }
bool wide_code() { return false; }
#endif

}  // namespace

greedy_plan::greedy_plan(bool keeps, bool portable)
    : keeps_(keeps), hw_(!portable && popcnt_code()), wide_(hw_ && wide_code()) {}

// Room grows at least twofold, so that a pattern taken piece by piece from a pipe is
// copied a few times only.
bool greedy_plan::reserve(std::size_t n) {
    if (n <= room_) return true;
    std::size_t want = n < 2 * room_ ? 2 * room_ : n;
    if (!masks_.grow((want + 63) / 64, (taken_ + 63) / 64)) return false;
    room_ = want;
    return true;
}

void greedy_plan::take(const char* p, std::size_t n) {
    block* m = masks_.data() + taken_ / 64;
    if (wide_)
        take_avx2(m, p, n, wait_);
    else if (hw_)
        take_popcnt(m, p, n, wait_);
    else
        take_words<false, false>(m, p, n, wait_);
    taken_ += n;
    if (!keeps_ || !whole_) return;
    for (std::size_t at = 0; at < n; at += 64, ++m) {
        if (!m->x) continue;
        if (copied_ + 64 > others_.size()) {
            std::size_t want = others_.size() < (std::size_t(1) << 16) ? std::size_t(1) << 16 : 2 * others_.size();
            if (copied_ == 0 && want < room_ + 64) want = room_ + 64;  // a file's size known
            if (!others_.grow(want, copied_)) {
                whole_ = false;
                return;
            }
        }
        std::memcpy(others_.data() + copied_, p + at, n - at < 64 ? n - at : 64);
        copied_ += 64;
    }
}

void greedy_plan::settle() {
    std::size_t words = (taken_ + 63) / 64;
    std::size_t left = hw_ ? settle_popcnt(masks_.data(), words) : settle_words<false>(masks_.data(), words);
    opening_ = left - left / 2;
    seen_ = 0;
    wait_ = 0;
}

void greedy_plan::complete(char* p, std::size_t n) {
    const block* m = masks_.data() + done_ / 64;
    // The copies not yet used: one for each block with other bytes before this piece.
    std::size_t used = used_;
    std::size_t* copies = keeps_ ? &used : nullptr;
    if (hw_)
        complete_popcnt(m, p, n, wait_, opening_, seen_, others_.data(), copies);
    else
        complete_words<false>(m, p, n, wait_, opening_, seen_, others_.data(), copies);
    used_ = used;
    done_ += n;
}

status complete_greedy(char* s, std::size_t len) {
    if (len > greedy_max_pattern) {
        status st = fail(errc::too_long);
        st.limit = greedy_max_pattern;
        return st;
    }
    // The bytes change only in the last pass, so that an error leaves the pattern whole.
    greedy_plan plan;
    if (!plan.reserve(len)) return fail(errc::out_of_memory);
    plan.take(s, len);
    plan.settle();
    plan.complete(s, len);
    return {};
}

status complete_greedy(std::string_view pattern, std::string& out) {
    return detail::complete_copy(pattern, out, greedy_max_pattern,
                                 [](char* s, std::size_t n) { return complete_greedy(s, n); });
}

}  // namespace cab
