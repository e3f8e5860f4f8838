# The kernels once more with the plain bodies only, whatever the processor.
brume_add_test_shards(test_pixel.scalar test_pixel "${_tsrcs}" BRUME_SIMD=scalar)
# No vector object hands a shared symbol to the rest of the engine.
set(_simd_objects "")
foreach(lib ${BRUME_LIBRARIES})
  get_target_property(_t ${lib} TYPE)
  if(NOT _t STREQUAL "INTERFACE_LIBRARY")
    list(APPEND _simd_objects "$<TARGET_OBJECTS:${lib}>")
  endif()
endforeach()
add_test(NAME pixel.simd_objects_keep_their_symbols
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<JOIN:${_simd_objects},|>"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/pixel/simd_objects_check.cmake)
