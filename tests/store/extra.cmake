# brumetool cdb: build -> text -> build must give the same bytes.
add_test(NAME brumetool.cdb_round_trip
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:brumetool> -DSRC=${CMAKE_CURRENT_SOURCE_DIR}/store/data/cdb_sample.txt
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cdb_round_trip -P ${CMAKE_CURRENT_SOURCE_DIR}/store/cdb_tool_check.cmake)
set_tests_properties(brumetool.cdb_round_trip PROPERTIES ENVIRONMENT "${BRUME_TEST_ENV}")
