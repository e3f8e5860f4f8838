# The tool tests run the built brumetool.
add_dependencies(test_tools brumetool)
