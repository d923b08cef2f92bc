# A library's exports are pinned by its .def file: the linker takes it on Windows, and on
# Linux a version script made from it hides every other symbol. A test compares the built
# library's export table with the file.

function(read_def_exports def_file out_var)
  file(STRINGS ${def_file} lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# pin_exports(<target> <def file> [LINUX_ONLY <symbols>...])
function(pin_exports target def_file)
  cmake_parse_arguments(ARG "" "" "LINUX_ONLY" ${ARGN})
  read_def_exports(${def_file} names)
  if(WIN32)
    target_sources(${target} PRIVATE ${def_file})
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # On x86 a __stdcall function's symbol carries its argument size (_DllCanUnloadNow@0);
      # the .def names it plainly, and the linker matches the two without a warning each.
      target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
    endif()
  else()
    list(APPEND names ${ARG_LINUX_ONLY})
    list(JOIN names ";\n    " body)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(WRITE ${script} "{\n  global:\n    ${body};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  if(BUILD_TESTING)
    if(WIN32)
      find_program(OBJDUMP_EXECUTABLE ${MINGW_TRIPLE}-objdump REQUIRED)
      set(tool ${OBJDUMP_EXECUTABLE})
    else()
      find_program(NM_EXECUTABLE nm REQUIRED)
      set(tool ${NM_EXECUTABLE})
    endif()
    list(JOIN names "," expected)
    add_test(NAME ${target}.exports
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DTOOL=${tool}
              -DWINDOWS=${WIN32} -DEXPECTED=${expected}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()
