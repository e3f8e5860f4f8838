# The engine sources the modules reach (relative to src/): the loader
# module's, which hold the test modules' too. They are compiled in units of
# their own (see brume_library), so a module links the same objects as if
# every source were compiled alone; the module tests check that the loader
# carries no engine class, which a source missing here would bring in.
set(BRUME_MODULE_SOURCES
  core/builtin_factories.cpp core/diag.cpp core/diag_hooks.cpp core/if_debug.cpp
  core/instance_mng.cpp core/interface_mng.cpp
  platform/capture_and_cursor.cpp platform/clock.cpp platform/copy_data.cpp
  platform/debug_output.cpp platform/device_notice.cpp platform/display_probe.cpp
  platform/event_translation.cpp platform/events_and_waits.cpp platform/instance_lock.cpp
  platform/cp932_table.cpp platform/font_match.cpp platform/glyph_font.cpp
  platform/jpeg_file.cpp platform/key_states.cpp platform/key_toggles.cpp platform/large_block.cpp
  platform/message_box.cpp platform/message_box_picture.cpp platform/message_box_window.cpp
  platform/message_queue.cpp platform/module.cpp platform/path.cpp platform/quit_signals.cpp
  platform/png_file.cpp platform/sound_mixer.cpp platform/sound_output.cpp platform/text_codec.cpp
  platform/timers.cpp platform/virtual_keys.cpp platform/wave_file.cpp platform/window_system.cpp
  platform/windows.cpp
  store/lzss.cpp store/stream.cpp)
