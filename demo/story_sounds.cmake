# The story's sounds, made by brumetool wav next to the program: two pieces
# of music with a "loop" label (IMA ADPCM, and the one Ogg Vorbis track),
# sound effects, and the voices in IMA ADPCM (mono 22050 Hz), among them the
# alternative "call_b.wav" played for "call_001.wav" while names are
# replaced. The bell goes into the extra archive extra.arc instead, whose
# member "alias" adds it to the "se" mount (the settings' "archive/add").
set(_demo ${PROJECT_BINARY_DIR})
set(_tmp ${PROJECT_BINARY_DIR}/demo_story_sound_sources)
set(_extra ${_tmp}/extra)
set(_story_music ${_demo}/music/m02.wav ${_demo}/music/m03.wav)
set(_story_se ${_demo}/se/wave.wav ${_demo}/se/gull.wav ${_demo}/se/wind.wav)
set(_story_voices)
foreach(_v nagi_001 nagi_002 nagi_003 mio_001 mio_002 mio_003 call_001 call_b)
  list(APPEND _story_voices ${_demo}/voice/${_v}.wav)
endforeach()
add_custom_command(
  OUTPUT ${_story_music} ${_story_se} ${_story_voices} ${_demo}/extra.arc
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_extra}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tmp} ${_extra} ${_demo}/music ${_demo}/voice ${_demo}/se
  # Music: a low drone for the town, and the dawn in Vorbis.
  COMMAND brumetool wav tone ${_tmp}/m02.wav --kind sine --freq 196 --ms 8000 --rate 22050 --channels 2 --amp 3500
  COMMAND brumetool wav encode ${_tmp}/m02.wav ${_demo}/music/m02.wav --format ima --loop 22050
  COMMAND brumetool wav tone ${_tmp}/m03.wav --kind sweep --ms 8000 --rate 44100 --channels 2 --amp 4000
  COMMAND brumetool wav encode ${_tmp}/m03.wav ${_demo}/music/m03.wav --format vorbis --quality 0.2 --loop 44100
  # Sound effects: waves (looped by se_loop), a gull, the wind.
  COMMAND brumetool wav tone ${_demo}/se/wave.wav --kind noise --seed 7 --ms 3000 --rate 22050 --channels 1 --amp 2500
  COMMAND brumetool wav tone ${_demo}/se/gull.wav --kind sweep --ms 900 --rate 22050 --channels 1 --amp 4000
  COMMAND brumetool wav tone ${_demo}/se/wind.wav --kind noise --seed 11 --ms 1500 --rate 22050 --channels 1 --amp 3000
  COMMAND brumetool wav tone ${_extra}/bell.wav --kind sine --freq 660 --ms 1200 --rate 22050 --channels 1 --amp 5000
  COMMAND brumetool arc pack --alias se ${_extra} ${_demo}/extra.arc
  # Voices: one pitch per speaker.
  COMMAND brumetool wav tone ${_tmp}/nagi.wav --kind square --freq 220 --ms 1200 --rate 22050 --channels 1 --amp 4000
  COMMAND brumetool wav tone ${_tmp}/mio.wav --kind square --freq 440 --ms 1200 --rate 22050 --channels 1 --amp 4000
  COMMAND brumetool wav tone ${_tmp}/call_b.wav --kind square --freq 330 --ms 800 --rate 22050 --channels 1 --amp 4000
  COMMAND brumetool wav encode ${_tmp}/nagi.wav ${_demo}/voice/nagi_001.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/nagi.wav ${_demo}/voice/nagi_002.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/nagi.wav ${_demo}/voice/nagi_003.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/mio.wav ${_demo}/voice/mio_001.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/mio.wav ${_demo}/voice/mio_002.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/mio.wav ${_demo}/voice/mio_003.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/mio.wav ${_demo}/voice/call_001.wav --format ima
  COMMAND brumetool wav encode ${_tmp}/call_b.wav ${_demo}/voice/call_b.wav --format ima
  DEPENDS brumetool
  COMMENT "Making the story's music, sound effects, voices and extra archive with brumetool"
  VERBATIM)
add_custom_target(demo_story_sounds ALL DEPENDS ${_story_music} ${_story_se} ${_story_voices} ${_demo}/extra.arc)
