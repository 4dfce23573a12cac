// int_reader: whitespace-separated decimal integers: leading whitespace skipped, an
// optional sign, then digits, then whitespace or the end of the input. A read that finds
// no integer leaves the reader failed for good, so no later read gets past that point; it
// tells the end of the input, a token that is no number, a number glued to other
// characters (as in -2.5, 12a or 7,) and a failed read apart; a number that a failed read
// cuts off is a failed read. A number beyond the signed 32-bit range is consumed whole
// and reported.
//
// The input comes from a source function, asked for more only when the buffered bytes
// run out (or by read_ahead, when the caller knows more is needed), and given whatever
// it returns (a terminal or a pipe may return less than a block), so a number is taken
// as soon as the byte after it has arrived. Cost: a few tests per byte; memory 2 MiB,
// two blocks of block_size bytes (the second for reading ahead).
//
// parse_ints takes the plain numbers of a stretch of whole tokens in one tight loop,
// without the reader's per-call bookkeeping; whole_tokens() and skip_to() let a caller
// run it (on one thread or two) over what the reader has buffered, leaving every token
// it does not take (and every refill) to next().
#pragma once

#include <cstddef>

#include <cab/array.hpp>
#include <cab/status.hpp>

namespace cab {

// Stores up to cap bytes at buf; returns how many (> 0), 0 at the end of the input, or
// -1 when reading failed (and then sets *error to the system's errno).
using read_fn = long (*)(void* ctx, char* buf, std::size_t cap, int* error);

// Takes the numbers of the whole tokens in [p, end) into out, at most max of them, and
// returns how many; p moves to the byte after the last one taken. end[-1] must be
// whitespace (or p == end), so that every token there is known to end. Only tokens
// of a sign or none, 1 to 10 digits, and a value within the signed 32-bit range are
// taken: at any other token (a glued number, one out of range, a sign alone, other
// bytes, or a long run of leading zeros) it stops with p at that token, for
// int_reader::next to read it and word what is wrong. It reads no byte outside
// [p, end). Cost: with SSE2 (every x86-64, and the i686 builds here), whitespace and
// digits are found 32 bytes at a time and each token takes a few operations; elsewhere,
// and in the last 64 bytes, eight bytes at a time, a few operations per byte.
std::size_t parse_ints(const char*& p, const char* end, int* out, std::size_t max);

// The most groups of k tokens in [p, end), up to max, whose tokens all end within it (at
// a whitespace byte), without reading the tokens: their count, and in cut one past the
// whitespace byte after the last of their tokens (p when there are none). A token is a
// run of bytes that are no whitespace; the byte before p counts as whitespace. Reads no
// byte outside [p, end). Cost: with SSE2, a few operations per 16 bytes; elsewhere a
// few per byte.
std::size_t whole_groups(const char* p, const char* end, std::size_t k, std::size_t max, const char*& cut);

class int_reader {
public:
    // ok: out holds the number. failed: the input ended or could not be read where a
    // number should start (see at_end, read_errno). range: a number beyond 32 bits.
    // glued: a number with other characters after it; word: a token that is no number
    // at all (a sign alone, letters); token() shows either.
    enum result { ok, failed, range, glued, word };

    // The most bytes one read asks for: two blocks, each with its zero byte after it,
    // fill one 2 MiB page.
    static constexpr std::size_t block_size = (std::size_t(1) << 20) - 64;

    // Reads from src(ctx, ...). Call init() once before the first read.
    int_reader(read_fn src, void* ctx) : src_(src), ctx_(ctx) {}
    // Reads the n bytes at data (which must outlive the reader).
    int_reader(const char* data, std::size_t n);

    // From now on reads the n bytes at data where they lie, as the whole input: no
    // init() and no allocation. data[n] must be writable: it holds the zero byte after
    // them (and at the end data[0] too). For a caller that wants next()'s verdict on
    // bytes it has copied.
    void read_in_place(char* data, std::size_t n);

    status init();  // out_of_memory when the block cannot be had

    // The next integer into out (untouched unless ok).
    result next(int& out);

    // True once a read has failed. Then at_end() tells whether the input had ended, and
    // read_errno() is the errno of a failed read, or 0.
    bool stuck() const { return stuck_; }
    bool at_end() const { return ended_; }
    int read_errno() const { return errno_; }

    // The token of the last glued number or word, for messages.
    const char* token() const { return bad_; }

    // The buffered unread bytes up to and including the last buffered whitespace:
    // whole tokens, which read the same however the input is cut into reads (the token
    // after them may still grow). Empty when the reader is stuck.
    void whole_tokens(const char*& begin, const char*& end) const;
    // Marks the bytes before p as read; p lies in the span whole_tokens() gave.
    void skip_to(const char* p);

    // Reads the next block now, into the second block, for the refill after the
    // buffered bytes run out: a caller that knows more input is needed can have it read
    // on another thread while the buffered bytes are parsed. It touches nothing that
    // whole_tokens() shows, but nothing else of the reader may be used meanwhile. Does
    // nothing at the end of the input or when a block is already read ahead.
    void read_ahead();

private:
    bool refill();
    long read_block(int k, int* error);
    // Where block k (0 or 1) starts: in buf_, or at the bytes read in place (block 0).
    char* block(int k) { return (place_ ? place_ : buf_.data()) + static_cast<std::size_t>(k) * (block_size + 64); }
    const char* block(int k) const {
        return (place_ ? place_ : buf_.data()) + static_cast<std::size_t>(k) * (block_size + 64);
    }
    void keep_token(const char* start, std::size_t carried);

    read_fn src_;
    void* ctx_;
    const char* mem_ = nullptr;  // without src_: memory input not yet copied into the block
    std::size_t mem_left_ = 0;
    array<char> buf_;  // two blocks, each with room for a zero byte after it
    char* place_ = nullptr;  // the bytes read in place, if they are
    int cur_ = 0;      // the block that holds the buffered bytes
    bool ahead_ = false;  // the other block holds a read ahead: its result and errno
    long ahead_got_ = 0;
    int ahead_errno_ = 0;
    std::size_t pos_ = 0, len_ = 0;  // unread bytes: block(cur_)[pos_, len_), followed by 0
    std::size_t whole_ = 0;          // one past the last whitespace in block(cur_)[0, len_), or 0
    bool at_end_ = false, stuck_ = false;
    bool ended_ = false;  // the input ended where a number should start
    int errno_ = 0;
    char bad_[40] = {};
};

}  // namespace cab
