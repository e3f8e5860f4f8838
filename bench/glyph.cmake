# The GFNT fetch reads the committed test fonts.
target_compile_definitions(bench_glyph PRIVATE BRUME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
