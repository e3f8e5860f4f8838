# The engine sources the modules reach (relative to src/): the loader
# module's, which hold the test modules' too: the registry pointer and the
# entry, the factories a module registers, LZSS, the picture files and large
# blocks. Each is compiled alone (see brume_library), so a module links
# only the objects its own code reaches. The module tests check that the
# loader carries no engine class and no window, box, font or sound code,
# which a source missing here, or one reaching further, would bring in.
set(BRUME_MODULE_SOURCES
  core/builtin_factories.cpp core/current_registry.cpp
  platform/jpeg_file.cpp platform/large_block.cpp platform/png_file.cpp
  store/lzss.cpp)
