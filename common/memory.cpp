// The blocks behind cab::array, and the system's memory hints; see array.hpp. The only
// source of the library with code for one system or another. Linux gets huge pages and
// memory backed ahead (MADV_POPULATE_WRITE, Linux 5.14 and later); other POSIX systems
// get aligned blocks without hints; Windows gets plain blocks, whose C library has no
// aligned allocation that free() releases.
#include <cab/array.hpp>

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace cab {
namespace detail {

namespace {
const std::size_t huge = std::size_t(1) << 21;
}

void* allocate_block(std::size_t bytes) {
#if defined(_WIN32)
    return std::malloc(bytes);
#else
    if (bytes < huge) return std::malloc(bytes);
    bytes = (bytes + huge - 1) / huge * huge;
    void* q = std::aligned_alloc(huge, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (q) madvise(q, bytes, MADV_HUGEPAGE);
#endif
    return q;
#endif
}

void release_block(void* p) { std::free(p); }

void populate_block(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    madvise(p, bytes, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace detail
}  // namespace cab
