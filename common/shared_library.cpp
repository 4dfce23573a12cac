// libcab.so: no code of its own. The shared library is the static library's objects
// linked whole, with cmake/libcab.map choosing what it exports (see CMakeLists.txt).
