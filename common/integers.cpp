// Decimal integers from blocks of input; see integers.hpp.
#include "integers.hpp"

#include <cstdint>
#include <cstring>

namespace cab {

namespace {

bool space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
bool digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

int_reader::int_reader(const char* data, std::size_t n)
    : src_(nullptr), ctx_(nullptr), mem_(data), mem_left_(n) {}

status int_reader::init() {
    if (!buf_.reserve(block_size + 1)) return fail(errc::out_of_memory);
    buf_[0] = 0;
    return {};
}

// The zero byte after the buffered bytes is neither whitespace nor a digit, so the
// scanning loops stop there without a bounds test and refill only then.
bool int_reader::refill() {
    pos_ = len_ = 0;
    buf_[0] = 0;
    if (at_end_) return false;
    if (!src_) {
        std::size_t got = mem_left_ < block_size ? mem_left_ : block_size;
        std::memcpy(buf_.data(), mem_, got);
        mem_ += got;
        mem_left_ -= got;
        if (mem_left_ == 0) at_end_ = true;
        len_ = got;
    } else {
        long got = src_(ctx_, buf_.data(), block_size, &errno_);
        if (got <= 0) {
            at_end_ = true;
            if (got == 0) errno_ = 0;
            return false;
        }
        len_ = static_cast<std::size_t>(got);
    }
    buf_[len_] = 0;
    return len_ > 0;
}

// A number ran into other bytes: keep its token, as far as it is still buffered and
// up to the next whitespace, for the message. start is where the token began in the
// buffer, or the buffer's start when carried bytes of it were read before a refill.
// Bytes that do not print are shown as \xNN.
int_reader::result int_reader::glued_at(const char* start, std::size_t carried) {
    stuck_ = true;
    char raw[sizeof bad_];
    std::memcpy(raw, bad_, carried);
    std::size_t k = carried;
    const char* end = buf_.data() + len_;
    for (const char* p = start; p < end && !space(*p) && k < sizeof raw; ++p) raw[k++] = *p;
    std::size_t j = 0;
    for (std::size_t i = 0; i < k && j + 5 < sizeof bad_; ++i) {
        unsigned char ch = static_cast<unsigned char>(raw[i]);
        if (ch >= 32 && ch < 127) {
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
    return glued;
}

int_reader::result int_reader::next(int& out) {
    if (stuck_) return failed;
    char* b = buf_.data();
    while (true) {
        while (space(b[pos_])) ++pos_;
        if (pos_ < len_) break;
        if (!refill()) {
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
        }
    }
    if (!digit(b[pos_])) {
        stuck_ = true;
        return failed;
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
        if (!refill()) break;
    }
    if (pos_ < len_ && !space(b[pos_])) return glued_at(b + start, carried);
    if (neg) val = -val;
    if (over || val > 2147483647LL) return range;
    out = static_cast<int>(val);
    return ok;
}

}  // namespace cab
