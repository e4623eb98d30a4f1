# Cross build of Quillmere for 64-bit Windows with mingw-w64. With Qt for Windows, Qt's own
# bin/qt-cmake is the toolchain and loads this file through QT_CHAINLOAD_TOOLCHAIN_FILE.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-compilers.cmake)

# Test programs (and GoogleTest's discovery) run under Wine, in the prefix named by
# WINEPREFIX; scripts/test-windows.sh prepares one.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh
                       ABSOLUTE)
