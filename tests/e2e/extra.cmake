# The end-to-end tests start the real program.
add_dependencies(test_e2e brume loader)
