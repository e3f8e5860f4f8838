# The objects built for one vector instruction set (sources named *_sse2.cpp
# or *_avx2.cpp) must keep their code to themselves: an inline function they
# define as a weak symbol may be the copy the linker keeps for every caller,
# which then faults on a processor without that set. Their only external
# definitions are the entry points the run-time choice calls, and each names
# its set.
#   NM: the nm program; OBJECTS: object files separated by "|".
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
set(faults "")
foreach(obj IN LISTS objects)
  if(NOT obj MATCHES "_(sse2|avx2)\\.cpp\\.o$")
    continue()
  endif()
  set(isa_name "${CMAKE_MATCH_1}")
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} -C --defined-only --extern-only ${obj}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${obj}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    string(TOLOWER "${name}" lower)
    # The pointer to the C++ runtime's unwinding routine: data, the same in
    # every object whose functions are unwound through (the thread checker
    # adds such cleanups), no code compiled for the set.
    if(name STREQUAL "DW.ref.__gxx_personality_v0")
      continue()
    endif()
    if(type MATCHES "^[WwVvu]$")
      list(APPEND faults "${obj}: shared symbol ${name}")
    elseif(NOT lower MATCHES "${isa_name}")
      list(APPEND faults "${obj}: external symbol ${name} does not name ${isa_name}")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no *_sse2 or *_avx2 objects among the ones given")
endif()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "instruction-set objects share symbols:\n${text}")
endif()
message(STATUS "${checked} instruction-set objects define only their own entry points")
