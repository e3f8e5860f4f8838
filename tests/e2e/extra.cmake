# The end-to-end tests start the real program.
add_dependencies(test_e2e brume loader)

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
                       PROPERTIES TIMEOUT ${BRUME_TEST_TIMEOUT} LABELS release FIXTURES_REQUIRED brume_release_program
                                  ENVIRONMENT "BRUME_PROGRAM_DIR=${BRUME_RELEASE_PROGRAM_DIR}")
endif()
