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

# Hardening, as Debian builds its packages (dpkg-buildflags with hardening=+all): canaries on
# the stack, probes for large stack frames, checked string and memory calls, and a read-only
# table of imports bound at start-up. Fortified calls need optimisation and clash with the
# sanitizers' own interceptors, so optimised builds without a sanitizer get them.
add_library(project_hardening INTERFACE)
target_compile_options(project_hardening INTERFACE -fstack-protector-strong)
if(QUILLMERE_SANITIZE STREQUAL "" AND NOT QUILLMERE_FUZZ)
  target_compile_definitions(project_hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
if(WIN32)
  # The canary's check lives in libssp, which the driver links when it sees the option. Address
  # space layout randomisation (high entropy) and data execution prevention are binutils'
  # defaults for PE; said here so that no change of default drops them.
  target_link_options(project_hardening INTERFACE -fstack-protector-strong
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
else()
  target_compile_options(project_hardening INTERFACE -fstack-clash-protection
    $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-fcf-protection>)
  target_link_options(project_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
target_link_libraries(project_options INTERFACE project_hardening)

# The same commit gives the same bytes wherever and whenever it is built: paths in debug
# information and macros name the tree relative to fixed roots (the build folder, often inside
# the source, is mapped last so that it wins), and a Windows program carries no link time.
target_compile_options(project_options INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=/quillmere
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=/quillmere-build)
if(WIN32)
  target_link_options(project_options INTERFACE -Wl,--no-insert-timestamp)
endif()

if(WIN32)
  # Windows 7 API level; keeps <windows.h> lean and free of min/max macros.
  target_compile_definitions(project_options INTERFACE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
