# Project-wide compile settings, linked by every target.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(DEFINED ENV{CI})
  target_compile_options(project_warnings INTERFACE -Werror)
endif()
target_link_libraries(project_options INTERFACE project_warnings)

if(QUILLMERE_SANITIZE STREQUAL "address")
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
elseif(QUILLMERE_SANITIZE STREQUAL "thread")
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
elseif(NOT QUILLMERE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLMERE_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(WIN32)
  # Windows 7 API level; keeps <windows.h> lean and free of min/max macros.
  target_compile_definitions(project_options INTERFACE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
