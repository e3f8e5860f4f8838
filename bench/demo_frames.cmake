# Runs the real program with the demo's data and the replays' demo script.
target_compile_definitions(bench_demo_frames PRIVATE BRUME_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                                     BRUME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_include_directories(bench_demo_frames PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(bench_demo_frames brume loader)
