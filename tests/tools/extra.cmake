# The tool tests run the built brumetool.
add_dependencies(test_tools brumetool)
# The pgx verb test reads what the tool wrote with the loader's own reader.
target_link_libraries(test_tools PRIVATE loader_formats)
