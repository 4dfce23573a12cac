# Cross-compiling for IBM Z Linux (s390x) with Debian's GNU toolchain
# (apt-get install g++-s390x-linux-gnu qemu-user), run under qemu-s390x. Big-endian:
# every read of several bytes as one word takes the portable path there. long double is
# IEEE binary128, in software.
set(cab_cross_triple s390x-linux-gnu)
set(cab_cross_processor s390x)
set(cab_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
