# One static library per subsystem, built from every source in its folder.
# Every library sees the whole tree under src/; the final link resolves
# cross-library references through one rescanned link group.
set(BRUME_LIBRARIES platform core store scenario display pixel sprite sound staging app)

function(brume_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
endfunction()

# brume_link(target): link the whole engine into an executable or module.
function(brume_link target)
  target_link_libraries(${target} PRIVATE brume_engine)
endfunction()

# brume_module(name sources...): a loadable module exporting only its entry.
# A module takes from the engine only what its own code reaches (no whole
# archives), so it registers only its own classes and links quickly.
function(brume_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  # clang leaves the sanitizer and coverage runtimes to the program that
  # loads the module, so their symbols are undefined in the module itself.
  if(NOT (BRUME_FUZZ OR (BRUME_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE brume_engine_parts)
endfunction()

# Standard headers most sources include, parsed once per precompiled header
# instead of once per source. Only with GCC: ccache reuses its headers across
# build folders and trees, while clang's embed the headers' mtimes and are
# built again in every fresh folder, and with them every source.
set(BRUME_PCH_STD <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <functional>
  <limits> <list> <map> <memory> <sstream> <string> <string_view> <tuple> <unordered_map> <utility> <vector>)
# The test programs' own: the test framework comes first in their cost.
set(BRUME_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream> ${BRUME_PCH_STD})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(BRUME_PCH ON)
else()
  set(BRUME_PCH OFF)
endif()

# brume_test_program(target): the test build's options and the precompiled
# header all test programs share. It is built by brume_test_pch, which has
# their options but none of their -D values: GCC refuses a header built with
# a macro that the source defines otherwise.
# The test sources are compiled several to one unit: most of a test file's
# cost is generating the test framework's and the engine's inline code, which
# a unit does once. Any files of one folder may share a unit, so no two test
# files of a folder give one name two meanings.
function(brume_test_program target)
  target_compile_options(${target} PRIVATE ${BRUME_TEST_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(BRUME_PCH)
    target_precompile_headers(${target} REUSE_FROM brume_test_pch)
  endif()
endfunction()
