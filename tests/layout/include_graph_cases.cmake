# The include-graph check on small trees of its own: each case writes a graph,
# a few sources and maybe a notes table, runs the check and expects it to
# pass or to fail naming the fault.
#   CHECK: the check script; WORK: a scratch folder.
cmake_minimum_required(VERSION 3.25)
set(graph_abc "a:\nb: a\nc: b\n")
set(table_abc "| library | holds | uses |\n|---|---|---|\n| `a` | x | system libraries only |\n| `b` | x | `a` |\n| `c` | x | `b` |\n")

# name | expect ("pass" or text the failure names) | graph | files as path=text, separated by "@"
set(cases
  "downward through another|pass|${graph_abc}|c/c.cpp=#include \"a/a.h\"\n#include \"c/c.h\"\n@a/a.h=@c/c.h="
  "upward include|b/b.cpp: #include \"c/c.h\": b does not build on c|${graph_abc}|b/b.cpp=#include \"c/c.h\"\n@c/c.h="
  "indented include|a/a.cpp: #  include \"b/b.h\": a does not build on b|${graph_abc}|a/a.cpp=  #  include \"b/b.h\"\n@b/b.h="
  "header beside its source|pass|${graph_abc}|a/a.cpp=#include \"a.h\"\n#include <vector>\n#include <SDL2/SDL.h>\n#include <b/system.h>\n@a/a.h="
  "upward in angle brackets|a/a.cpp: #include <b/b.h>: a does not build on b|${graph_abc}|a/a.cpp=#include <b/b.h>\n@b/b.h="
  "upward through the parent folder|a/a.cpp: #include \"../b/b.h\": a does not build on b|${graph_abc}|a/a.cpp=#include \"../b/b.h\"\n@b/b.h="
  "upward from a subfolder|a/x/y.cpp: #include \"../../c/c.h\": a does not build on c|${graph_abc}|a/x/y.cpp=#include \"../../c/c.h\"\n@c/c.h="
  "parent folder, own and lower libraries|pass|${graph_abc}|c/x/y.cpp=#include \"../c.h\"\n#include \"../../a/a.h\"\n#include <a/a.h>\n@c/c.h=@a/a.h="
  "a folder then the parent, quoted|b/b.cpp: #include \"a/../c/c.h\": b does not build on c|${graph_abc}|b/b.cpp=#include \"a/../c/c.h\"\n@a/a.h=@c/c.h="
  "a folder then the parent, in angle brackets|a/a.cpp: #include <a/../c/c.h>: a does not build on c|${graph_abc}|a/a.cpp=#include <a/../c/c.h>\n@c/c.h="
  "a folder beside the file then the parent|pass|${graph_abc}|c/c.cpp=#include \"x/../c.h\"\n@c/x/y.h=@c/c.h="
  "listed file reaches what it names|pass|${graph_abc}b/b.cpp: c\n|b/b.cpp=#include \"c/c.h\"\n@c/c.h="
  "listed file reaches no further|b/b.cpp: #include \"d/d.h\": b does not build on d|${graph_abc}d: c\nb/b.cpp: c\n|b/b.cpp=#include \"c/c.h\"\n#include \"d/d.h\"\n@c/c.h=@d/d.h="
  "other file of a listed one's library|b/x.cpp: #include \"c/c.h\": b does not build on c|${graph_abc}b/b.cpp: c\n|b/b.cpp=#include \"c/c.h\"\n@b/x.cpp=#include \"c/c.h\"\n@c/c.h="
  "listed file no longer reaching|b/b.cpp is listed but includes nothing beyond its library|${graph_abc}b/b.cpp: c\n|b/b.cpp=#include \"a/a.h\"\n@a/a.h="
  "listed file gone|b/gone.cpp is listed but does not exist|${graph_abc}b/gone.cpp: c\n|a/a.h="
  "cycle|a builds on itself|a: c\nb: a\nc: b\n|a/a.h="
  "unknown library used|b uses z, which is not a stated library|a:\nb: z\n|a/a.h="
  "folder outside the graph|d/d.h: its folder d is not a library|${graph_abc}|a/a.h=@d/d.h="
  "library stated twice|a is stated twice|${graph_abc}a: b\n|a/a.h="
  "notes agree|pass|${graph_abc}|a/a.h=@table=${table_abc}"
  "notes disagree|the table says c uses \"a\", GRAPH says \"b\"|${graph_abc}|a/a.h=@table=| `a` | x | system libraries only |\n| `b` | x | `a` |\n| `c` | x | `a` |\n"
  "notes leave one out|the table leaves out c|${graph_abc}|a/a.h=@table=| `a` | x | |\n| `b` | x | `a` |\n"
)

set(failed "")
set(n 0)
foreach(case IN LISTS cases)
  # The notes rows hold "|" too: the first three fields are cut off, the rest is the files.
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" _ "${case}")
  set(name "${CMAKE_MATCH_1}")
  set(expect "${CMAKE_MATCH_2}")
  set(graph "${CMAKE_MATCH_3}")
  set(files "${CMAKE_MATCH_4}")
  math(EXPR n "${n} + 1")
  set(dir "${WORK}/case${n}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/src")
  file(WRITE "${dir}/graph.txt" "${graph}")
  set(docs_arg "")
  string(REPLACE "@" ";" entries "${files}")
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} path)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${entry}" ${from} -1 text)
    if(path STREQUAL "table")
      file(WRITE "${dir}/notes.md" "# Notes\n\n${text}")
      set(docs_arg "-DDOCS=${dir}/notes.md")
    else()
      file(WRITE "${dir}/src/${path}" "${text}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${dir}/src -DGRAPH=${dir}/graph.txt ${docs_arg} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "${dir}/graph.txt" "GRAPH" err "${err}")
  string(REGEX REPLACE "\n *" " " flat "${err}")
  if(expect STREQUAL "pass")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${name}: expected to pass, failed with ${err}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failed "${name}: expected to fail with \"${expect}\", passed")
  else()
    string(FIND "${flat}" "${expect}" at)
    if(at EQUAL -1)
      list(APPEND failed "${name}: expected \"${expect}\", got ${err}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${n} cases as expected")
