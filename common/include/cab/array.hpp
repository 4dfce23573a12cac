// array: a block of trivially copyable values from malloc, owned and freed by the object.
// The library allocates only through it, so that exhausted memory comes back as false
// rather than as an exception: at the very edge of the address space even the exception
// object of a failed `new` may not fit, and the run would end in std::terminate.
//
// Blocks of 2 MiB and more start on a 2 MiB boundary with a hint to back them by huge
// pages: the first touch of fresh memory costs a page fault per 4 KiB page, which on
// large inputs can cost more than the work done on the page. Without the hint (other
// systems) everything works the same; memory.cpp holds what differs between systems.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace cab {
namespace detail {

// A block of at least bytes bytes, or null; large blocks on a 2 MiB boundary with the
// huge-page hint where the system has one. Freed by release_block.
void* allocate_block(std::size_t bytes);
void release_block(void* p);
// Has the system back [p, p + bytes) of a block now, where it can; writes nothing.
void populate_block(void* p, std::size_t bytes);

}  // namespace detail

template <class T>
class array {
    static_assert(std::is_trivially_copyable<T>::value, "array holds plain values");

public:
    array() = default;
    array(const array&) = delete;
    array& operator=(const array&) = delete;
    array(array&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    array& operator=(array&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    ~array() { detail::release_block(p_); }

    // Makes room for count values, contents undefined; false when memory runs out, and
    // then the array is empty. Keeps the block when it is already large enough.
    bool reserve(std::size_t count) {
        if (count <= n_) return true;
        detail::release_block(p_);
        p_ = nullptr;
        n_ = 0;
        if (count > static_cast<std::size_t>(-1) / sizeof(T) / 2) return false;
        p_ = static_cast<T*>(detail::allocate_block(count * sizeof(T)));
        if (!p_) return false;
        n_ = count;
        return true;
    }

    // Grows to at least count values, keeping the first keep of them.
    bool grow(std::size_t count, std::size_t keep) {
        if (count <= n_) return true;
        if (count > static_cast<std::size_t>(-1) / sizeof(T) / 2) return false;
        T* q = static_cast<T*>(detail::allocate_block(count * sizeof(T)));
        if (!q) return false;
        if (keep > 0) std::memcpy(q, p_, keep * sizeof(T));
        detail::release_block(p_);
        p_ = q;
        n_ = count;
        return true;
    }

    // Asks the system to back values [from, to) with memory now, where it can (Linux
    // 5.14 and later, blocks of 2 MiB and more, whole 2 MiB pages around the range), so
    // that the first writes to a fresh block do not stop at a page fault each. It writes
    // nothing, so other threads may ask for other ranges, or fill the block, meanwhile;
    // elsewhere it does nothing. A page at a time: while the system backs a range, it
    // holds the process's map of its memory, and every thread that maps or unmaps memory
    // meanwhile (a thread's start, for its stack; a large block allocated or freed) waits
    // for the whole range, which took milliseconds for a few megabytes where fresh pages
    // were slow to come.
    void populate(std::size_t from, std::size_t to) const {
        const std::size_t huge = std::size_t(1) << 21;
        if (n_ * sizeof(T) < huge) return;
        to = to < n_ ? to : n_;
        if (from >= to) return;
        std::size_t first = from * sizeof(T) / huge * huge, last = (to * sizeof(T) + huge - 1) / huge * huge;
        for (std::size_t at = first; at < last; at += huge) detail::populate_block(reinterpret_cast<char*>(p_) + at, huge);
    }

    T* data() { return p_; }
    const T* data() const { return p_; }
    std::size_t size() const { return n_; }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

}  // namespace cab
