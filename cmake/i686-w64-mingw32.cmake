# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 toolchain
# (apt-get install g++-mingw-w64-i686-posix). Double arithmetic in SSE2, as on 32-bit
# Linux (see i686-linux-gnu.cmake). Wine runs no 32-bit program on the machines this
# project is tested on, so these are only built.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(cab_mingw_triple i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
