# Cross-compiling for 32-bit ARM Linux with hardware floating point (Debian armhf) with
# Debian's GNU toolchain (apt-get install g++-arm-linux-gnueabihf qemu-user), run under
# qemu-arm. long double is double and size_t 32 bits; there is no 128-bit integer type,
# so the emulated x87 type does its wide arithmetic in two 64-bit halves.
set(cab_cross_triple arm-linux-gnueabihf)
set(cab_cross_processor armv7l)
set(cab_cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
