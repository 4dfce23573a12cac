# Cross-compiling for 64-bit ARM Linux (arm64) with Debian's GNU toolchain
# (apt-get install g++-aarch64-linux-gnu qemu-user), run under qemu-aarch64. long double
# is IEEE binary128, in software; memory order is weaker than x86's.
set(cab_cross_triple aarch64-linux-gnu)
set(cab_cross_processor aarch64)
set(cab_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
