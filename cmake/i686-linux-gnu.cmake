# Cross-compiling for 32-bit x86 Linux with Debian's GNU toolchain
# (apt-get install g++-i686-linux-gnu qemu-user). The target's libraries and headers come
# from /usr/i686-linux-gnu. Programs built here run on this machine under qemu-i386,
# started explicitly; a machine that runs 32-bit code natively needs no emulator.
#
# Double arithmetic is done in SSE2 registers, rounded to double at every step as on
# x86-64 and arm64: the search's error bounds for its double forms assume it. The x87
# unit still computes everything typed long double, the exact keys among them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -E: the guest's own libraries, not the host's; without it threads can hang under qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/i686-linux-gnu -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib)
