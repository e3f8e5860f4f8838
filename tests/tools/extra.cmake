# The tool tests run the built brumetool.
add_dependencies(test_tools brumetool)
# The pgx verb test reads what the tool wrote with the loader's own reader.
target_link_libraries(test_tools PRIVATE loader_formats)
# The check tests read the demo's data built next to the program (its
# window frames and gaiji as well).
add_dependencies(test_tools demo_tables demo_pictures demo_rules demo_stands demo_sounds demo_story_sounds
                 demo_gaiji)
