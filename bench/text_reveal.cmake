# The text benchmarks read the committed test fonts and use the tests' clock.
target_compile_definitions(bench_text_reveal PRIVATE BRUME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_include_directories(bench_text_reveal PRIVATE ${PROJECT_SOURCE_DIR}/tests)
