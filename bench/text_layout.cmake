# The text benchmarks read the committed test fonts.
target_compile_definitions(bench_text_layout PRIVATE BRUME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
