// The blocks behind cab::array, and the system's memory hints; see array.hpp. The only
// source of the library with code for one system or another. Linux gets huge pages and
// memory backed ahead (MADV_POPULATE_WRITE, Linux 5.14 and later); other POSIX systems
// get aligned blocks without hints; Windows gets blocks aligned to a cache line, from
// _aligned_malloc. Small blocks take whole cache lines everywhere.
#include <cab/array.hpp>

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace cab {
namespace detail {

namespace {
const std::size_t huge = std::size_t(1) << 21;
// Small blocks fill whole cache lines of their own: the scratch of queries answered on
// different threads is often made one block after another, and two threads writing
// neighbouring small blocks in one line slowed a two-line query by two fifths.
const std::size_t line = 64;
}

void* allocate_block(std::size_t bytes) {
    const std::size_t lines = (bytes > 0 ? bytes : 1) + line - 1;
#if defined(_WIN32)
    return _aligned_malloc(lines / line * line, line);
#else
    if (bytes < huge) return std::aligned_alloc(line, lines / line * line);
    bytes = (bytes + huge - 1) / huge * huge;
    void* q = std::aligned_alloc(huge, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (q) madvise(q, bytes, MADV_HUGEPAGE);
#endif
    return q;
#endif
}

#if defined(_WIN32)
void release_block(void* p) { _aligned_free(p); }
#else
void release_block(void* p) { std::free(p); }
#endif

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
