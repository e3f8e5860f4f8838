# One static library per subsystem, built from every source in its folder.
# Every library sees the whole tree under src/; the final link resolves
# cross-library references through one rescanned link group.
set(BRUME_LIBRARIES platform core store scenario display pixel sprite sound staging app)

# A library's sources are compiled several to one unit: most of a source's
# cost is parsing the engine's headers and generating the inline code they
# hold, which a unit does once. Any files of one folder may share a unit, so
# no two sources of a folder give one name two meanings, and nothing a source
# declares for itself alone (using-directives, macros) outlives it unless it
# is harmless to the rest. The instruction-set bodies (*_sse2, *_avx2) are
# always compiled alone: they keep every symbol to themselves.
# A module links only the objects its code reaches (see brume_module), so
# the sources modules reach are compiled alone too: a unit holding one of
# them with any other source brings that source into every module, and all
# it reaches in turn (engine classes, the window system, a second copy of
# statics that register themselves with SDL).
option(BRUME_UNITY "Compile the engine libraries several sources to a unit" ON)
set(BRUME_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per compiled unit of an engine library")
include(${CMAKE_CURRENT_LIST_DIR}/module_sources.cmake)
function(brume_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(BRUME_UNITY)
      # Sources left without a group are compiled alone.
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      set(_n 0)
      foreach(src IN LISTS _srcs)
        if(src MATCHES "_(sse2|avx2)\\.cpp$")
          continue()
        endif()
        file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${src})
        if(_rel IN_LIST BRUME_MODULE_SOURCES)
          continue()
        endif()
        math(EXPR _unit "${_n} / ${BRUME_UNITY_BATCH_SIZE}")
        math(EXPR _n "${_n} + 1")
        set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${name}_${_unit})
      endforeach()
    endif()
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
set(BRUME_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources per compiled unit")
function(brume_test_program target)
  target_compile_options(${target} PRIVATE ${BRUME_TEST_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRUME_TEST_UNITY_BATCH_SIZE})
  if(BRUME_PCH)
    target_precompile_headers(${target} REUSE_FROM brume_test_pch)
  endif()
endfunction()
