# pixman's separable convolution is the yardstick of the blur; the engine
# never links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_blur PRIVATE PkgConfig::PIXMAN)
