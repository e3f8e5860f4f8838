# The demo's sounds, made by brumetool next to the program, where it looks
# for them by the names the title uses: the title music "music/m01.wav" in
# IMA ADPCM, looping from half a second in; the three system sounds (select,
# confirm and the text tick "se/text.wav"); and test music as PCM and as Ogg
# Vorbis (a "loop" label one second in) with a voice in IMA ADPCM (mono
# 22050 Hz).
set(_demo ${PROJECT_BINARY_DIR})
set(_tmp ${PROJECT_BINARY_DIR}/demo_sound_sources)
set(_demo_sounds ${_demo}/music/demo_pcm.wav ${_demo}/music/demo_ogg.wav ${_demo}/voice/demo.wav ${_demo}/se/text.wav
    ${_demo}/music/m01.wav ${_demo}/se/se_select01.wav ${_demo}/se/se_confirm01.wav)
add_custom_command(
  OUTPUT ${_demo_sounds}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tmp} ${_demo}/music ${_demo}/voice ${_demo}/se
  COMMAND brumetool wav tone ${_tmp}/music.wav --kind sweep --ms 6000 --rate 44100 --channels 2 --amp 6000
  COMMAND brumetool wav encode ${_tmp}/music.wav ${_demo}/music/demo_pcm.wav --format pcm --loop 44100
  COMMAND brumetool wav encode ${_tmp}/music.wav ${_demo}/music/demo_ogg.wav --format vorbis --loop 44100
  COMMAND brumetool wav tone ${_tmp}/voice.wav --kind square --freq 330 --ms 1500 --rate 22050 --channels 1 --amp 5000
  COMMAND brumetool wav encode ${_tmp}/voice.wav ${_demo}/voice/demo.wav --format ima
  COMMAND brumetool wav tone ${_demo}/se/text.wav --kind sine --freq 1500 --ms 40 --rate 22050 --channels 1 --amp 6000
  COMMAND brumetool wav tone ${_tmp}/m01.wav --kind sine --freq 220 --ms 8000 --rate 22050 --channels 2 --amp 3000
  COMMAND brumetool wav encode ${_tmp}/m01.wav ${_demo}/music/m01.wav --format ima --loop 11025
  COMMAND brumetool wav tone ${_demo}/se/se_select01.wav --kind sine --freq 880 --ms 60 --rate 22050 --channels 1 --amp 5000
  COMMAND brumetool wav tone ${_demo}/se/se_confirm01.wav --kind sine --freq 1320 --ms 120 --rate 22050 --channels 1 --amp 5000
  DEPENDS brumetool
  COMMENT "Making the demo's sounds with brumetool wav"
  VERBATIM)
add_custom_target(demo_sounds ALL DEPENDS ${_demo_sounds})
