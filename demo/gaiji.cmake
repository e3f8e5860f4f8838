# The demo's gaiji sheets, drawn by brumetool from the Gothic face where
# the title looks for them. The page font takes its kana, punctuation and
# full-width letters from these half-width cells, so they are drawn at the
# page size and condensed, to stand level with the face's kanji.
set(_gaiji_dir ${PROJECT_BINARY_DIR}/pic/parts/gaiji)
set(_gaiji_sheets ${_gaiji_dir}/g.pgx ${_gaiji_dir}/g2.pgx)
add_custom_command(
  OUTPUT ${_gaiji_sheets}
  COMMAND brumetool gaiji "ＭＳ ゴシック" ${_gaiji_dir}
  DEPENDS brumetool
  COMMENT "Drawing the demo's gaiji sheets with brumetool gaiji"
  VERBATIM)
add_custom_target(demo_gaiji ALL DEPENDS ${_gaiji_sheets})
