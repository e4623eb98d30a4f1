# The facts written once at the top of the build, handed to what needs them:
# - build_facts, an interface library: QUILLMERE_WINDOW_TITLE and QUILLMERE_VERSION as
#   compile definitions, for the window, the About box and the tests that check them;
# - QUILLMERE_TEST_ENVIRONMENT, the environment CTest gives the scripts that find the
#   program's window by its title;
# - window-title.txt in the build folder, for the benchmark, which runs outside CTest.
add_library(build_facts INTERFACE)
target_compile_definitions(build_facts INTERFACE
  QUILLMERE_WINDOW_TITLE="${QUILLMERE_WINDOW_TITLE}"
  QUILLMERE_VERSION="${PROJECT_VERSION}")
set(QUILLMERE_TEST_ENVIRONMENT "QUILLMERE_WINDOW_TITLE=${QUILLMERE_WINDOW_TITLE}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/window-title.txt CONTENT "${QUILLMERE_WINDOW_TITLE}\n")
