# GoogleTest: Debian's package for native builds; built from /usr/src/googletest
# inside the project for cross builds (i386, MinGW).
include(CTest)

if(MORVID_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# The wine prefix of a win64 test run lives in the build tree; one fixture
# creates it before any test and stops the wineserver at the end.
if(MORVID_BUILD_TESTS AND WIN32 AND CMAKE_CROSSCOMPILING)
  add_test(NAME wine_prefix_setup COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --setup)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine
                       ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  add_test(NAME wine_prefix_cleanup COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --stop)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine
                       ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
endif()

# morvid_add_gtest(<name> SOURCES ... [LIBS ...] [ENV k=v ...] [LABELS ...])
# Native builds register every test case (gtest_discover_tests); emulated builds
# (qemu-i386, wine64) register one CTest test per executable to keep process
# start-ups few.
function(morvid_add_gtest name)
  if(NOT MORVID_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock morvid_options)
  morvid_copy_conf(${name})
  set(env ${ARG_ENV})
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    list(APPEND env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  # gtest_discover_tests flattens its PROPERTIES list: an empty value would
  # shift every later name and value, so only non-empty ones are passed.
  set(properties)
  if(env)
    list(APPEND properties ENVIRONMENT "${env}")
  endif()
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    # Set one property per call: a list value (several variables) would be
    # split into separate arguments.
    if(env)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    endif()
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(WIN32)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${properties})
  endif()
endfunction()
