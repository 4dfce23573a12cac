# What the MinGW-w64 toolchain files share; include with cab_mingw_triple set (e.g.
# x86_64-w64-mingw32). The -posix compilers have the threads of the C++ library;
# linking everything statically makes each program one .exe that needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${cab_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${cab_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${cab_mingw_triple}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${cab_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
