# What the Linux toolchain files for Debian's GNU cross compilers share; include with
# cab_cross_triple (e.g. s390x-linux-gnu) and cab_cross_processor set. The target's
# libraries and headers come from /usr/TRIPLE; programs built with it run on this
# machine under qemu-user, started explicitly (no binary format needs to be registered),
# with -E: the guest's own libraries, not the host's (without it threads can hang).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cab_cross_processor})

set(CMAKE_C_COMPILER ${cab_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cab_cross_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cab_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${cab_cross_qemu} -L /usr/${cab_cross_triple}
    -E LD_LIBRARY_PATH=/usr/${cab_cross_triple}/lib)
