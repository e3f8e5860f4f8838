# The tone pictures are read through the picture-loader module.
add_dependencies(test_staging loader)
target_compile_definitions(test_staging PRIVATE BRUME_MODULE_DIR="${PROJECT_BINARY_DIR}/module")
# The character-picture tests make their files with the loader's PGX writer
# and read them through the loaders registered directly.
target_link_libraries(test_staging PRIVATE loader_formats)
