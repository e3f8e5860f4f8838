# The demo's scenario tables: written in UTF-8 under demo/scenario, read by
# the program as Shift-JIS from scenario/ next to it; the save folders go
# there too. (The settings file is copied by `make play`: one next to the
# program is the one it reads, wherever it runs.)
file(GLOB _tables CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/scenario/*.csv)
set(_demo_tables)
foreach(_table ${_tables})
  get_filename_component(_name ${_table} NAME)
  set(_out ${PROJECT_BINARY_DIR}/scenario/${_name})
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/scenario
    COMMAND brumetool sjis ${_table} ${_out}
    DEPENDS brumetool ${_table}
    COMMENT "Writing the demo table scenario/${_name} as Shift-JIS"
    VERBATIM)
  list(APPEND _demo_tables ${_out})
endforeach()
add_custom_target(demo_tables ALL DEPENDS ${_demo_tables})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/save ${PROJECT_BINARY_DIR}/savestream)
