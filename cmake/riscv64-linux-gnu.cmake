# Cross-compiling for 64-bit RISC-V Linux with Debian's GNU toolchain
# (apt-get install g++-riscv64-linux-gnu qemu-user), run under qemu-riscv64. long double
# is IEEE binary128 in software; memory order is weaker than x86's (RVWMO).
set(cab_cross_triple riscv64-linux-gnu)
set(cab_cross_processor riscv64)
set(cab_cross_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
