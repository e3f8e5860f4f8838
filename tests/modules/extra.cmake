# The loader tests use the formats' library directly and the built module.
target_link_libraries(test_modules PRIVATE loader_formats)
add_dependencies(test_modules loader)
target_compile_definitions(test_modules PRIVATE BRUME_MODULE_DIR="${PROJECT_BINARY_DIR}/module")
add_test(NAME modules.loader_carries_no_engine_class
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:loader>
    -P ${CMAKE_CURRENT_SOURCE_DIR}/modules/module_reach_check.cmake)
add_test(NAME modules.loader_links_no_window_box_font_or_sound_code
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:loader>
    -P ${CMAKE_CURRENT_SOURCE_DIR}/modules/module_system_check.cmake)
