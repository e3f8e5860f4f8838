# A picture loader links no window, message-box, font or sound code. That
# code has statics of its own, and some register themselves with SDL when
# the module is loaded (SDL's memory routines): SDL would call into the
# module after it is unloaded, at its own shut-down. Such code calls SDL,
# FreeType, fontconfig or Vorbis, or is the window system itself.
#   NM: the nm program; MODULE: the module file.
execute_process(COMMAND ${NM} -C ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL " U (SDL_|FT_|Fc|ov_|vorbis_)[A-Za-z0-9_]+" calls "${out}")
string(REGEX MATCHALL "platform::(windowing|box_[a-z]+|sdl_memory)::[A-Za-z0-9_]+" parts "${out}")
set(found ${calls} ${parts})
if(found)
  list(TRANSFORM found STRIP)
  list(REMOVE_DUPLICATES found)
  list(LENGTH found n)
  list(SUBLIST found 0 20 shown)
  list(JOIN shown "\n  " text)
  message(FATAL_ERROR "${MODULE} links window, box, font or sound code (${n} symbols, the first):\n  ${text}\n"
    "(a source it reaches brings them in: see cmake/module_sources.cmake)")
endif()
message(STATUS "${MODULE} links no window, box, font or sound code")
