# pixman is the yardstick of these benchmarks only; the engine never links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_bg_draw PRIVATE PkgConfig::PIXMAN)
