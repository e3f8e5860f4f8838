# pixman's blend of the same two frames is the cross-fade's yardstick; the
# engine never links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_cross_fade PRIVATE PkgConfig::PIXMAN)
