target_compile_definitions(bench_frame_step PRIVATE BRUME_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_frame_step loader)
