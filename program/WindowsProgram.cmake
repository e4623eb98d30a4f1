# The Windows program file's resources (its icon, drawn by look/WindowsPictures.cmake, and
# its version); included from this folder's CMakeLists.txt.
enable_language(RC)

# quillmere_windows_program_resources(<program>): the icon and version resource, and a
# static link, so the program needs only Windows' own DLLs; a Release build is stripped
# (Qt's symbol tables would double its size).
function(quillmere_windows_program_resources program)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/Quillmere.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QUILLMERE_PROGRAM_ICO})
  target_sources(${program} PRIVATE ${rc})
  add_dependencies(${program} program_icon)
  target_link_options(${program} PRIVATE -static $<$<CONFIG:Release>:-s>)
endfunction()
