// Decimal integers from blocks of input; see <cab/integer_reader.hpp>.
#include <cab/integer_reader.hpp>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cab {

namespace {

bool space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
bool digit(char ch) { return ch >= '0' && ch <= '9'; }

// Eight bytes from p, the first in the lowest byte, on any byte order and with no test
// of it: GCC and Clang make this one load where the machine is little-endian and one
// byte-reversed load where it has one (s390x), so one path serves and is tested on all.
std::uint64_t load8(const char* p) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 | std::uint64_t(b[3]) << 24 |
           std::uint64_t(b[4]) << 32 | std::uint64_t(b[5]) << 40 | std::uint64_t(b[6]) << 48 |
           std::uint64_t(b[7]) << 56;
}

const std::uint64_t ones = 0x0101010101010101u;

// A nonzero byte where the byte of v is no digit, correct up to the first such byte:
// a carry of the + 6 comes only out of a byte of 0xfa or more, which is no digit.
std::uint64_t non_digits(std::uint64_t v) {
    const std::uint64_t high = 0xf0 * ones, three = 0x30 * ones;
    return ((v & high) ^ three) | (((v + 6 * ones) & high) ^ three);
}

// The value of the eight digit values in the bytes of d, the first the most
// significant: neighbouring digits paired, then the four pairs summed with their
// weights in the upper half of two products.
std::uint32_t eight_digits(std::uint64_t d) {
    d = d * 10 + (d >> 8);
    const std::uint64_t pick = 0x000000ff000000ffu;
    return static_cast<std::uint32_t>(((d & pick) * (100 + (1000000ull << 32)) +
                                       ((d >> 16) & pick) * (1 + (10000ull << 32))) >> 32);
}

#if defined(__SSE2__)

// The value of a token's nd digits at q, when they are 1 to 10 digits (the eight bytes
// from q readable when nd < 8, else the eight ending at q + nd). The digits are moved to
// the top of a word, so the bytes below become leading zeros; the bytes after the
// digits, which a borrow of the - 0x30 may change, are shifted out. Nine and ten digits
// take the last eight as a word and the first one or two by bytes. Any other nd up to
// 16, and bytes that are no digits, give some value without undefined behaviour (the
// shift stays below 64), so that a caller may compute it before it checks the token.
std::uint64_t digits_value(const char* q, std::size_t nd) {
    if (nd <= 8) return eight_digits((load8(q) - 0x30 * ones) << (8 * (8 - nd) & 63));
    std::uint64_t hi = static_cast<unsigned char>(q[0]) - 48u;
    if (nd == 10) hi = hi * 10 + (static_cast<unsigned char>(q[1]) - 48u);
    return hi * 100000000u + eight_digits(load8(q + nd - 8) - 0x30 * ones);
}

// The bits of the 16 bytes at p that are whitespace (' ' and '\t' to '\r'), and of
// those that are digits, the first byte in bit 0. SSE2 has no unsigned byte comparison:
// x <= k is min(x, k) == x.
__attribute__((always_inline)) inline void classify16(const char* p, std::uint32_t& space, std::uint32_t& digit) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ctl = _mm_sub_epi8(c, _mm_set1_epi8(9));
    const __m128i sp = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                                    _mm_cmpeq_epi8(_mm_min_epu8(ctl, _mm_set1_epi8(4)), ctl));
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    space = static_cast<std::uint32_t>(_mm_movemask_epi8(sp));
    digit = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
}

// The same of the 32 bytes at p.
__attribute__((always_inline)) inline void classify32(const char* p, std::uint32_t& space, std::uint32_t& digit) {
    std::uint32_t s0, d0, s1, d1;
    classify16(p, s0, d0);
    classify16(p + 16, s1, d1);
    space = s0 | s1 << 16;
    digit = d0 | d1 << 16;
}

// parse_ints' bulk: the bytes classified 32 at a time, each token read from the masks of
// the 64 bytes from the window it starts in. A token starts at a byte that is no
// whitespace after one that is (or at s, which follows whitespace or is where the
// stretch starts); its length runs to the next whitespace bit, and it is taken when the
// bits after its sign are all digits, 1 to 10 of them, and its value (digits_value) is
// in range. It goes on while 64 bytes are left from the window, so that every load lies
// within [s, end); a token starting in the window ends within 16 bytes or is not taken.
// It stops at the first token it does not take (s then at it, *stop set), at max numbers
// (s after the last, *stop set), or where fewer bytes are left (s at whitespace or a
// token start). Few values live in the loop, so that none goes to the stack.
std::size_t parse_wide(const char*& s, const char* end, int* out, std::size_t max, bool* stop) {
    int* o = out;
    int* const last = out + max;
    const char* base = s;
    const char* after = s;     // the end of the last token taken
    std::uint32_t before = 1;  // whether the byte before base is whitespace (or base is s)
    *stop = false;
    if (end - base < 64 || max == 0) return 0;
    std::uint32_t sp0, dg0;
    classify32(base, sp0, dg0);
    while (end - base >= 64) {
        std::uint32_t sp1, dg1;
        classify32(base + 32, sp1, dg1);
        const std::uint64_t sp = sp0 | std::uint64_t(sp1) << 32, dg = dg0 | std::uint64_t(dg1) << 32;
        std::uint32_t starts = ~sp0 & (sp0 << 1 | before);
        before = sp0 >> 31;
        while (starts != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(starts));
            starts &= starts - 1;
            const char* t = base + at;
            const unsigned first = static_cast<unsigned char>(*t);
            const unsigned sign = first == '-' || first == '+';
            const unsigned len = static_cast<unsigned>(__builtin_ctzll((sp >> at) | 0x10000u));
            const unsigned nd = len - sign;
            const std::uint32_t need = ((1u << len) - 1) & ~sign;
            // Computed before the token is checked: one branch for all the checks.
            const std::uint64_t val = digits_value(t + sign, nd);
            const bool neg = first == '-';
            if (nd - 1 >= 10 || (static_cast<std::uint32_t>(dg >> at) & need) != need ||
                val > 2147483647u + std::uint64_t(neg)) {
                s = t;
                *stop = true;
                return static_cast<std::size_t>(o - out);
            }
            *o++ = neg ? static_cast<int>(-static_cast<std::int64_t>(val)) : static_cast<int>(val);
            if (o == last) {
                s = t + len;
                *stop = true;
                return max;
            }
            after = t + len;
        }
        base += 32;
        sp0 = sp1;
        dg0 = dg1;
    }
    s = after > base ? after : base;
    return static_cast<std::size_t>(o - out);
}

#endif

}  // namespace

// A token with 8 bytes after its sign in the stretch is read eight bytes at a time: the
// length of its digit run from the first non-digit byte, its value from the digits
// moved to the top of the word (the bytes below become leading zeros). Other tokens
// and runs of eight digits or more take the byte loop, which needs no bounds test:
// end[-1] is whitespace, so every run of digits stops at or before it. A run longer
// than ten digits may wrap val (unsigned, so defined); such a token is left to next().
std::size_t parse_ints(const char*& p, const char* end, int* out, std::size_t max) {
    const char* s = p;
    std::size_t k = 0;
#if defined(__SSE2__)
    bool stop = false;
    k = parse_wide(s, end, out, max, &stop);
    if (stop) {
        p = s;
        return k;
    }
#endif
    while (k < max) {
        while (s < end && space(*s)) ++s;
        if (s == end) break;
        const char* token = s;
        bool neg;
        std::uint64_t val = 0;
        std::size_t len = 0;
        if (end - s >= 8) {
            // The sign is shifted out of the word; the zero byte that comes in at the
            // top is no digit.
            std::uint64_t v = load8(s);
            const unsigned first = static_cast<unsigned>(v & 0xff);
            neg = first == '-';
            const bool sign = neg || first == '+';
            v >>= 8 * unsigned(sign);
            s += sign;
            // A run that fills the word may go on: the byte loop reads it.
            const std::uint64_t bad = non_digits(v);
            len = bad ? static_cast<std::size_t>(__builtin_ctzll(bad)) / 8 : 8;
            if (len + sign < 8) {
                if (len > 0) val = eight_digits((v - 0x30 * ones) << (8 * (8 - len)));
                s += len;
            } else {
                len = 0;
            }
        } else {
            neg = *s == '-';
            s += neg || *s == '+';
        }
        if (len == 0) {
            const char* first = s;
            for (unsigned d; (d = static_cast<unsigned char>(*s) - 48u) < 10; ++s) val = val * 10 + d;
            len = static_cast<std::size_t>(s - first);
        }
        if (len - 1 >= 10 || !space(*s) || val > 2147483647u + std::uint64_t(neg)) {
            s = token;
            break;
        }
        out[k++] = neg ? static_cast<int>(-static_cast<std::int64_t>(val)) : static_cast<int>(val);
    }
    p = s;
    return k;
}

// A group ends at every k-th token end, a whitespace byte after one that is none. With
// SSE2 the ends of 64 bytes at a time are a mask, counted whole; only the mask that
// holds the count's target (or the last group end) is looked into bit by bit.
std::size_t whole_groups(const char* p, const char* end, std::size_t k, std::size_t max, const char*& cut) {
    cut = p;
    if (k == 0 || max == 0 || end <= p) return 0;
    const std::size_t need = k * max;
    std::size_t seen = 0;  // token ends before at
    const char* at = p;
    bool in_token = false;  // the byte before at is no whitespace
#if defined(__SSE2__)
    // The last 64 bytes that held a group end: where, their ends and the count before.
    const char* mark = nullptr;
    std::uint64_t mark_ends = 0;
    std::size_t mark_seen = 0;
    for (; end - at >= 64; at += 64) {
        std::uint32_t s0, d0, s1, d1;
        classify32(at, s0, d0);
        classify32(at + 32, s1, d1);
        const std::uint64_t sp = s0 | std::uint64_t(s1) << 32;
        const std::uint64_t ends = sp & (~sp << 1 | std::uint64_t(in_token));
        in_token = (sp >> 63) == 0;
        const std::size_t n = static_cast<std::size_t>(__builtin_popcountll(ends));
        if (seen + n >= need) {
            mark = at;
            mark_ends = ends;
            mark_seen = seen;
            seen = need;
            break;
        }
        if ((seen + n) / k > seen / k) {
            mark = at;
            mark_ends = ends;
            mark_seen = seen;
        }
        seen += n;
    }
    const std::size_t wide_groups = seen / k;
    if (seen < need) {
#endif
        // Byte by byte: the rest, or everything without SSE2.
        for (; at < end && seen < need; ++at) {
            const bool sp = space(*at);
            if (sp && in_token && ++seen % k == 0) cut = at + 1;
            in_token = !sp;
        }
#if defined(__SSE2__)
    }
    // The group end found last among the masks, when the bytes after them held none.
    if (seen / k == wide_groups && wide_groups > 0) {
        std::uint64_t m = mark_ends;
        for (std::size_t j = mark_seen + 1; j < wide_groups * k; ++j) m &= m - 1;
        cut = mark + __builtin_ctzll(m) + 1;
    }
#endif
    return seen / k;
}

int_reader::int_reader(const char* data, std::size_t n)
    : src_(nullptr), ctx_(nullptr), mem_(data), mem_left_(n) {}

// Both blocks in one allocation of 2 MiB, which gets a huge page (see array), so that
// the first read does not stop at a page fault for each 4 KiB of its block.
status int_reader::init() {
    if (!buf_.reserve(2 * (block_size + 64))) return fail(errc::out_of_memory);
    block(0)[0] = 0;
    return {};
}

void int_reader::read_in_place(char* data, std::size_t n) {
    src_ = nullptr;
    mem_ = nullptr;
    mem_left_ = 0;
    place_ = data;
    cur_ = 0;
    ahead_ = false;
    pos_ = 0;
    len_ = n;
    data[n] = 0;
    whole_ = n;
    while (whole_ > 0 && !space(data[whole_ - 1])) --whole_;
    at_end_ = true;
    stuck_ = ended_ = false;
    errno_ = 0;
    bad_[0] = 0;
}

// One read from the source into block k: the byte count, 0 at the end of the input,
// -1 when reading failed (errno into *error).
long int_reader::read_block(int k, int* error) {
    char* to = block(k);
    if (!src_) {
        std::size_t got = mem_left_ < block_size ? mem_left_ : block_size;
        std::memcpy(to, mem_, got);
        mem_ += got;
        mem_left_ -= got;
        return static_cast<long>(got);
    }
    return src_(ctx_, to, block_size, error);
}

void int_reader::read_ahead() {
    if (at_end_ || ahead_) return;
    ahead_errno_ = 0;
    ahead_got_ = read_block(1 - cur_, &ahead_errno_);
    ahead_ = true;
}

// The zero byte after the buffered bytes is neither whitespace nor a digit, so the
// scanning loops stop there without a bounds test and refill only then. A block read
// ahead is taken as the read would have gone.
bool int_reader::refill() {
    pos_ = len_ = whole_ = 0;
    block(cur_)[0] = 0;
    if (at_end_) return false;
    long got;
    if (ahead_) {
        cur_ = 1 - cur_;
        got = ahead_got_;
        errno_ = ahead_errno_;
        ahead_ = false;
    } else {
        got = read_block(cur_, &errno_);
    }
    char* b = block(cur_);
    if (got <= 0) {
        at_end_ = true;
        if (got == 0) errno_ = 0;
        b[0] = 0;
        return false;
    }
    if (!src_ && mem_left_ == 0) at_end_ = true;
    len_ = static_cast<std::size_t>(got);
    b[len_] = 0;
    whole_ = len_;
    while (whole_ > 0 && !space(b[whole_ - 1])) --whole_;
    return true;
}

void int_reader::whole_tokens(const char*& begin, const char*& end) const {
    const char* b = block(cur_);
    begin = end = b + pos_;
    if (!stuck_ && whole_ > pos_) end = b + whole_;
}

void int_reader::skip_to(const char* p) { pos_ = static_cast<std::size_t>(p - block(cur_)); }

// A token that is no number, or a number that ran into other bytes: keep the token, as
// far as it is still buffered and up to the next whitespace, for the message. start is
// where the token began in the buffer, or the buffer's start when carried bytes of it
// were read before a refill. Bytes that do not print are shown as \xNN, and so is the
// backslash, so that what is shown tells the bytes apart.
void int_reader::keep_token(const char* start, std::size_t carried) {
    stuck_ = true;
    char raw[sizeof bad_];
    std::memcpy(raw, bad_, carried);
    std::size_t k = carried;
    const char* end = block(cur_) + len_;
    for (const char* p = start; p < end && !space(*p) && k < sizeof raw; ++p) raw[k++] = *p;
    std::size_t j = 0;
    for (std::size_t i = 0; i < k && j + 5 < sizeof bad_; ++i) {
        unsigned char ch = static_cast<unsigned char>(raw[i]);
        if (ch >= 32 && ch < 127 && ch != '\\') {
            bad_[j++] = static_cast<char>(ch);
        } else {
            const char* hex = "0123456789abcdef";
            bad_[j++] = '\\';
            bad_[j++] = 'x';
            bad_[j++] = hex[ch >> 4];
            bad_[j++] = hex[ch & 15];
        }
    }
    bad_[j] = 0;
}

int_reader::result int_reader::next(int& out) {
    if (stuck_) return failed;
    // A refill may switch blocks: b is taken again after each.
    const char* b = block(cur_);
    while (true) {
        while (space(b[pos_])) ++pos_;
        if (pos_ < len_) break;
        bool more = refill();
        b = block(cur_);
        if (!more) {
            stuck_ = true;
            ended_ = errno_ == 0;
            return failed;
        }
    }
    // The token's bytes that a refill in the middle of it takes out of the buffer are
    // kept in bad_ (rarely: only at a block boundary), for the message of a glued number.
    std::size_t start = pos_, carried = 0;
    auto carry = [&]() {
        for (std::size_t i = start; i < len_ && carried + 1 < sizeof bad_; ++i) bad_[carried++] = b[i];
        start = 0;
    };
    bool neg = false;
    if (b[pos_] == '+' || b[pos_] == '-') {
        neg = b[pos_] == '-';
        ++pos_;
        if (pos_ == len_) {
            carry();
            refill();
            b = block(cur_);
        }
    }
    if (!digit(b[pos_])) {
        if (errno_ != 0) {
            stuck_ = true;
            return failed;
        }
        keep_token(b + start, carried);
        return word;
    }
    std::int64_t val = 0;
    bool over = false;
    while (true) {
        for (char ch; digit(ch = b[pos_]); ++pos_) {
            val = val * 10 + (ch - '0');
            if (val > 2147483648LL) {
                over = true;
                val = 2147483648LL;  // keep consuming digits without overflowing
            }
        }
        if (pos_ < len_) break;
        carry();
        bool more = refill();
        b = block(cur_);
        if (!more) {
            // A failed read cut the number off: what it was is not known (its digits
            // before the failure taken as the number gave a wrong answer and status 0).
            if (errno_ != 0) {
                stuck_ = true;
                return failed;
            }
            break;
        }
    }
    if (pos_ < len_ && !space(b[pos_])) {
        keep_token(b + start, carried);
        return glued;
    }
    if (neg) val = -val;
    if (over || val > 2147483647LL) return range;
    out = static_cast<int>(val);
    return ok;
}

}  // namespace cab
