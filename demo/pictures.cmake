# The demo's pictures: each recipe under demo/pic is drawn by brumetool paint
# and packed by brumetool pgx (with the ".info" tree beside the recipe, when
# there is one) to the same place under pic/ next to the program.
file(GLOB_RECURSE _recipes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/pic/*.recipe)
set(_demo_pictures)
foreach(_recipe ${_recipes})
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/demo/pic ${_recipe})
  string(REGEX REPLACE "\\.recipe$" "" _stem ${_rel})
  get_filename_component(_dir ${_stem} DIRECTORY)
  set(_png ${PROJECT_BINARY_DIR}/demo_picture_sources/${_stem}.png)
  set(_pgx ${PROJECT_BINARY_DIR}/pic/${_stem}.pgx)
  set(_info ${PROJECT_SOURCE_DIR}/demo/pic/${_stem}.info)
  if(EXISTS ${_info})
    set(_info_arg ${_info})
  else()
    set(_info_arg -)
    set(_info)
  endif()
  add_custom_command(
    OUTPUT ${_pgx}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/demo_picture_sources/${_dir} ${PROJECT_BINARY_DIR}/pic/${_dir}
    COMMAND brumetool paint ${_recipe} ${_png}
    COMMAND brumetool pgx make ${_png} ${_info_arg} ${_pgx}
    DEPENDS brumetool ${_recipe} ${_info}
    COMMENT "Painting the demo picture pic/${_stem}.pgx"
    VERBATIM)
  list(APPEND _demo_pictures ${_pgx})
endforeach()
add_custom_target(demo_pictures ALL DEPENDS ${_demo_pictures})
