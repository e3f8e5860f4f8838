# A module links only the engine objects its own code reaches. The loader's
# code reaches no engine class: one registered from inside it would be a
# second copy of that class, offered to the program's registry at every load
# and dragging most of the engine into the module.
#   NM: the nm program; MODULE: the module file.
execute_process(COMMAND ${NM} -C --defined-only ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "kest_builtin_factory_[A-Za-z0-9_]+" found "${out}")
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "${MODULE} carries engine classes:\n  ${text}\n"
    "(a source it reaches shares a compiled unit with other sources: list it in cmake/module_sources.cmake)")
endif()
# Nor does it carry the routing of SDL's memory, whose setting up before
# main would run again at every load and leave SDL the module's routines,
# gone once the module is unloaded (and blocks handed out by the program's
# routines freed by the module's).
if(out MATCHES "platform::RouteSdlMemory")
  message(FATAL_ERROR "${MODULE} carries the routing of SDL's memory\n"
    "(a source it reaches shares a compiled unit with other sources: list it in cmake/module_sources.cmake)")
endif()
message(STATUS "${MODULE} carries no engine class and no routing of SDL's memory")
