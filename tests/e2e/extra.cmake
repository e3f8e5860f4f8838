# The end-to-end tests start the real program, and brumetool's check on
# the same data.
add_dependencies(test_e2e brume loader brumetool)

# They run a second time against the program readers run: a Release build
# (make play's build/play; `make test` builds it and names it here). Its
# memory paths (pictures and SDL's surfaces in large blocks, the loader's
# kept read buffer) are turned off in this sanitized build. Each replay runs
# as "e2e_release.Suite.Test", labelled "release", after
# "e2e_release.program" has brought that build up to date.
set(BRUME_RELEASE_PROGRAM_DIR "" CACHE PATH "A Release build the end-to-end replays run against as well")
if(BRUME_RELEASE_PROGRAM_DIR)
  add_test(NAME e2e_release.program COMMAND ${CMAKE_COMMAND} --build ${BRUME_RELEASE_PROGRAM_DIR} -j 2)
  set_tests_properties(e2e_release.program PROPERTIES FIXTURES_SETUP brume_release_program LABELS release)
  gtest_discover_tests(test_e2e DISCOVERY_MODE PRE_TEST TEST_PREFIX "e2e_release." WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${BRUME_TEST_TIMEOUT} LABELS release FIXTURES_REQUIRED brume_release_program
                                  ENVIRONMENT "BRUME_PROGRAM_DIR=${BRUME_RELEASE_PROGRAM_DIR}")
endif()

# A library loaded into the program the runs start (LD_PRELOAD), named to
# the tests by `define`. Built plain, without the sanitizers, so that it
# loads into the sanitized program and the Release one alike.
function(brume_e2e_preload name define)
  add_library(${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/support/${name}.cpp)
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS -Wall -Wextra)
  set_property(TARGET ${name} PROPERTY LINK_OPTIONS "")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_e2e ${name})
  target_compile_definitions(test_e2e PRIVATE ${define}="$<TARGET_FILE:${name}>")
endfunction()

# Says which threads the program still has as it ends
# (support/threads_at_exit.h).
brume_e2e_preload(threads_at_exit_preload BRUME_THREADS_AT_EXIT_PRELOAD)
# Sends the program a SIGTERM while its first message box is being made.
brume_e2e_preload(quit_signal_at_box_preload BRUME_QUIT_SIGNAL_AT_BOX_PRELOAD)
# Refuses every new thread once a flag file exists.
brume_e2e_preload(threads_refused_preload BRUME_THREADS_REFUSED_PRELOAD)
