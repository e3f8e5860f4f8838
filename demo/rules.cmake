# The demo's transition rules: each grey recipe under demo/rule is drawn by
# brumetool paint and written by brumetool amap as pic/rule/<name>.amap.
file(GLOB _rule_recipes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/rule/*.recipe)
set(_demo_rules)
foreach(_recipe ${_rule_recipes})
  get_filename_component(_stem ${_recipe} NAME_WE)
  set(_png ${PROJECT_BINARY_DIR}/demo_rule_sources/${_stem}.png)
  set(_amap ${PROJECT_BINARY_DIR}/pic/rule/${_stem}.amap)
  add_custom_command(
    OUTPUT ${_amap}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/demo_rule_sources ${PROJECT_BINARY_DIR}/pic/rule
    COMMAND brumetool paint ${_recipe} ${_png}
    COMMAND brumetool amap make ${_png} ${_amap}
    DEPENDS brumetool ${_recipe}
    COMMENT "Drawing the demo rule pic/rule/${_stem}.amap"
    VERBATIM)
  list(APPEND _demo_rules ${_amap})
endforeach()
add_custom_target(demo_rules ALL DEPENDS ${_demo_rules})
