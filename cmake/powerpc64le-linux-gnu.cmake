# Cross-compiling for 64-bit little-endian POWER Linux (Debian ppc64el) with Debian's GNU
# toolchain (apt-get install g++-powerpc64le-linux-gnu qemu-user), run under
# qemu-ppc64le. long double is a pair of doubles (106 significand bits), so the search
# takes the emulated x87 type.
set(cab_cross_triple powerpc64le-linux-gnu)
set(cab_cross_processor ppc64le)
set(cab_cross_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
