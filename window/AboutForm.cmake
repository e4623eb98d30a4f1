# The About box, a small library of its own so the main window and the tests can link it.
# Included from this folder's CMakeLists.txt.
add_library(about STATIC AboutForm.cpp AboutForm.h AboutForm.ui LinkLabel.cpp LinkLabel.h)
set_target_properties(about PROPERTIES AUTOMOC ON AUTOUIC ON)
target_include_directories(about PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(about PRIVATE QUILLMERE_HOME_PAGE="${QUILLMERE_HOME_PAGE}")
target_link_libraries(about PUBLIC Qt6::Widgets PRIVATE threadclass appearance project_options)
