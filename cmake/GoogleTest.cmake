# GoogleTest from the system on Linux; from Debian's source package for the Windows cross build.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest 1.11 and later name their targets GTest::… themselves.
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # GoogleTest itself needs no optimizing; at -O2 it is most of the cross build's time.
  foreach(lib gtest gtest_main)
    target_compile_options(${lib} PRIVATE -O0 -g0)
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# Lists the tests of the GoogleTest program `name` and labels them. A cross-built program is
# linked statically, so the .exe needs only the system's own DLLs under Wine or on Windows,
# and is listed when it runs, through the emulator, since the build host cannot run it.
function(quillmere_discover_tests name labels timeout env serial)
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
    set(mode PRE_TEST)
  else()
    set(mode POST_BUILD)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE ${mode}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} ENVIRONMENT "${env}")
  if(CMAKE_CROSSCOMPILING)
    # Every cross-built test is also labelled `windows`. A list does not survive
    # gtest_discover_tests' PROPERTIES, so the labels are set by a CTest include file that
    # runs after the discovery has defined the tests and listed them in ${name}_TESTS.
    set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${properties_file}"
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels};windows\"\n"
      "    RUN_SERIAL ${serial})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
  endif()
endfunction()

# quillmere_add_test(<name> LABELS <labels> SOURCES <files> LIBS <targets> [TIMEOUT s] [ENV var=value...])
function(quillmere_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE project_options ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  quillmere_discover_tests(${name} "${T_LABELS}" ${T_TIMEOUT} "${T_ENV}" FALSE)
endfunction()

# quillmere_add_qt_test(<name> SOURCES <files> LIBS <targets> [TIMEOUT s]): a widget test
# with its own QApplication main: offscreen on Linux; on Windows (under Wine in an X server)
# on the real windows platform, one program at a time, since they share one desktop, its
# focus and its clipboard.
function(quillmere_add_qt_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
  target_link_libraries(${name} PRIVATE project_options ${T_LIBS} look Qt6::Test GTest::gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(WIN32)
    quillmere_discover_tests(${name} gui ${T_TIMEOUT} "" TRUE)
  else()
    quillmere_discover_tests(${name} gui ${T_TIMEOUT} QT_QPA_PLATFORM=offscreen FALSE)
  endif()
endfunction()
