# The demo's character-picture files: every picture recipe under demo/stx
# is drawn by brumetool paint into one folder beside the descriptions
# ("<character>.txt"), and brumetool stx packs each character into
# pic/st/<character>.stx with the layer pictures its description names.
file(GLOB _stx_recipes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/stx/*.recipe)
file(GLOB _stx_descs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/stx/*.txt)
set(_stx_work ${PROJECT_BINARY_DIR}/demo_stand_sources)
set(_stx_layers)
foreach(_recipe ${_stx_recipes})
  get_filename_component(_stem ${_recipe} NAME_WE)
  set(_png ${_stx_work}/${_stem}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stx_work}
    COMMAND brumetool paint ${_recipe} ${_png}
    DEPENDS brumetool ${_recipe}
    COMMENT "Painting the stand layer ${_stem}.png"
    VERBATIM)
  list(APPEND _stx_layers ${_png})
endforeach()
set(_demo_stands)
foreach(_desc ${_stx_descs})
  get_filename_component(_char ${_desc} NAME_WE)
  set(_stx ${PROJECT_BINARY_DIR}/pic/st/${_char}.stx)
  add_custom_command(
    OUTPUT ${_stx}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/pic/st
    COMMAND ${CMAKE_COMMAND} -E copy ${_desc} ${_stx_work}/${_char}.txt
    COMMAND brumetool stx make ${_stx_work}/${_char}.txt ${_stx}
    DEPENDS brumetool ${_desc} ${_stx_layers}
    COMMENT "Packing the stand file pic/st/${_char}.stx"
    VERBATIM)
  list(APPEND _demo_stands ${_stx})
endforeach()
add_custom_target(demo_stands ALL DEPENDS ${_demo_stands})
