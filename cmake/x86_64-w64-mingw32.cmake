# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 toolchain
# (apt-get install g++-mingw-w64-x86-64-posix wine64 wine64-preloader). Programs built
# here run on this machine under wine, through cmake/wine-run, which keeps wine's state
# in the build folder.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(cab_mingw_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
