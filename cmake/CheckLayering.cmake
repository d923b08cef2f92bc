# Checks that a library's includes flow one way through its layers: a source file may include
# headers of its own folder and of folders below it, never of a folder above.
#   cmake -DROOT=<library folder> "-DLAYERS=api;engine;data;io|platform;base" -P CheckLayering.cmake
# LAYERS lists the folders from the top down; folders joined by | share a layer. Folders not
# listed (the public include/, tests/, resources/) are outside the check.
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(rank 0)
foreach(layer IN LISTS LAYERS)
  string(REPLACE "|" ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(violations "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp ${ROOT}/*.c ${ROOT}/*.inc)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED rank_${folder})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" target "${included}")
    if(DEFINED rank_${target} AND rank_${target} LESS rank_${folder})
      list(APPEND violations "${source} includes ${included}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the layering (${LAYERS}):\n  ${text}")
endif()
message(STATUS "${checked} files follow the layering ${LAYERS}")
