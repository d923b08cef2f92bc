# GoogleTest for both targets, and one helper that registers a test program.
if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's sources; build them with the cross toolchain.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # Each build tree has a prefix of its own, of the bitness it builds for: 32-bit programs
  # run in a 32-bit prefix, unless WINE_TEST_ARCH asks for a 64-bit one (WoW64, as on 64-bit
  # Windows; 32-bit registrations then lie in the registry's 32-bit view).
  set(WINE_TEST_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(WINE_TEST_ARCH win32 CACHE STRING "Bitness of the Wine prefix the tests run in (win32 or win64)")
  else()
    set(WINE_TEST_ARCH win64)
  endif()
  set(WINE_GTEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/wine-gtest.sh)
  find_program(WINE wine REQUIRED)
  find_program(WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)
  # Debian's wine command runs 32-bit programs with this loader (package wine32:i386).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT EXISTS /usr/lib/wine/wine)
    message(FATAL_ERROR "32-bit Windows tests need Wine's 32-bit loader (wine32:i386)")
  endif()
  add_test(NAME wine.prefix.start COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh)
  # Stopping a server that has already gone is no failure.
  add_test(NAME wine.prefix.stop COMMAND sh -c "\"${WINESERVER}\" -k || true")
  set_tests_properties(wine.prefix.start PROPERTIES FIXTURES_SETUP wine
    ENVIRONMENT "WINEPREFIX=${WINE_TEST_PREFIX};WINEARCH=${WINE_TEST_ARCH};WINESERVER=${WINESERVER}")
  set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine
    ENVIRONMENT "WINEPREFIX=${WINE_TEST_PREFIX}")
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Each library's includes flow one way through its layers, from the top (| shares a layer).
  foreach(check "orvlib:api;engine;data;io|platform;base"
                "pellix:com;access;export;spc;platform;com_runtime;base"
                "tools/orvtool:commands;container|spc|output;text|platform")
    string(REGEX REPLACE ":.*" "" root "${check}")
    string(REGEX REPLACE "^[^:]*:" "" layers "${check}")
    string(REPLACE "/" "." name "${root}")
    add_test(NAME layering.${name}
      COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/${root} "-DLAYERS=${layers}"
              -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayering.cmake)
  endforeach()
endif()

# run_under_wine(<test>): the test runs in the build tree's prefix, once it has started, and
# alone there.
function(run_under_wine test)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine
    ENVIRONMENT "WINEPREFIX=${WINE_TEST_PREFIX}")
endfunction()

# add_test_program(NAME SOURCES <files> LIBRARIES <targets>)
# Natively every case is its own ctest test; under Wine a program is one test, since each
# process start there costs a second.
function(add_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support GTest::gtest GTest::gtest_main project_warnings)
  target_compile_definitions(${name} PRIVATE SPC_SAMPLES_DIR="${SPC_SAMPLES_DIR}")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${WINE_GTEST_RUNNER} $<TARGET_FILE:${name}>)
    run_under_wine(${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
