# Runs the real program: it and its loader module must be built first.
target_compile_definitions(bench_startup PRIVATE BRUME_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                                 BRUME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_startup brume loader)
