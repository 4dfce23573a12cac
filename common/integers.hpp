// int_reader: whitespace-separated decimal integers: leading whitespace skipped, an
// optional sign, then digits, then whitespace or the end of the input. A read that finds
// no integer leaves the reader failed for good, so no later read gets past that point; it
// tells the end of the input, a token that is no number, a number glued to other
// characters (as in -2.5, 12a or 7,) and a failed read apart. A number beyond the signed
// 32-bit range is consumed whole and reported.
//
// The input comes from a source function, asked for more only when the buffered bytes
// run out, and given whatever it returns (a terminal or a pipe may return less than a
// block), so a number is taken as soon as the byte after it has arrived. Cost: a few
// tests per byte; memory one block of block_size bytes.
#pragma once

#include <cstddef>

#include "array.hpp"
#include "status.hpp"

namespace cab {

// Stores up to cap bytes at buf; returns how many (> 0), 0 at the end of the input, or
// -1 when reading failed (and then sets *error to the system's errno).
using read_fn = long (*)(void* ctx, char* buf, std::size_t cap, int* error);

class int_reader {
public:
    // ok: out holds the number. failed: the input ended, or the token there is not a
    // number (see at_end, read_errno). range: a number beyond 32 bits. glued: a number
    // with other characters after it; token() shows them.
    enum result { ok, failed, range, glued };

    static constexpr std::size_t block_size = std::size_t(1) << 20;

    // Reads from src(ctx, ...). Call init() once before the first read.
    int_reader(read_fn src, void* ctx) : src_(src), ctx_(ctx) {}
    // Reads the n bytes at data (which must outlive the reader).
    int_reader(const char* data, std::size_t n);

    status init();  // out_of_memory when the block cannot be had

    // The next integer into out (untouched unless ok).
    result next(int& out);

    // True once a read has failed. Then at_end() tells whether the input had ended, and
    // read_errno() is the errno of a failed read, or 0.
    bool stuck() const { return stuck_; }
    bool at_end() const { return ended_; }
    int read_errno() const { return errno_; }

    // The start of the token of the last glued number, for messages.
    const char* token() const { return bad_; }

private:
    bool refill();
    result glued_at(const char* start, std::size_t carried);

    read_fn src_;
    void* ctx_;
    const char* mem_ = nullptr;  // without src_: memory input not yet copied into the block
    std::size_t mem_left_ = 0;
    array<char> buf_;
    std::size_t pos_ = 0, len_ = 0;  // unread bytes: buf_[pos_, len_); buf_[len_] is 0
    bool at_end_ = false, stuck_ = false;
    bool ended_ = false;  // the input ended where a number should start
    int errno_ = 0;
    char bad_[40] = {};
};

}  // namespace cab
