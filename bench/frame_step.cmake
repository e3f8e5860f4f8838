target_compile_definitions(bench_frame_step PRIVATE BRUME_BINARY_DIR="${PROJECT_BINARY_DIR}")
target_link_libraries(bench_frame_step PRIVATE PkgConfig::SDL2)
add_dependencies(bench_frame_step loader)
