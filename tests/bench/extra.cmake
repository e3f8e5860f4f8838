# The benches' own support headers, tried on stand-in programs.
target_include_directories(test_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench)
