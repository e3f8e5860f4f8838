# The tone pictures are read through the picture-loader module.
add_dependencies(test_staging loader)
target_compile_definitions(test_staging PRIVATE BRUME_MODULE_DIR="${PROJECT_BINARY_DIR}/module")
