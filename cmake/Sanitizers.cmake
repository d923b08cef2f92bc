# Instrumented builds, for the native target:
#   SANITIZE         AddressSanitizer and UndefinedBehaviorSanitizer; the first finding stops
#                    the program with a failure.
#   SANITIZE_THREAD  ThreadSanitizer (cannot be combined with SANITIZE).
#   BUILD_FUZZERS    coverage for libFuzzer in every target, and the targets of fuzz/;
#                    needs clang (CC=clang-14 CXX=clang++-14).
option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(BUILD_FUZZERS "Build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(SANITIZE AND SANITIZE_THREAD)
  message(FATAL_ERROR "SANITIZE and SANITIZE_THREAD cannot be combined")
endif()
if((SANITIZE OR SANITIZE_THREAD OR BUILD_FUZZERS) AND WIN32)
  message(FATAL_ERROR "Sanitizers and fuzzers are built for the native target only")
endif()

if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # A C program that uses the C++ libraries needs the C++ part of clang's UBSan runtime, which
  # only the C++ driver links.
  if(CMAKE_C_COMPILER_ID MATCHES "Clang")
    string(REPLACE "<CMAKE_C_COMPILER>" "${CMAKE_CXX_COMPILER}" CMAKE_C_LINK_EXECUTABLE "${CMAKE_C_LINK_EXECUTABLE}")
  endif()
endif()
if(SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BUILD_FUZZERS needs clang: configure with CC=clang-14 CXX=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
