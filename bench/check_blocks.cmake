# Checks copies of the demo's data with brumetool, both built beside it.
target_compile_definitions(bench_check_blocks PRIVATE BRUME_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_check_blocks brumetool)
