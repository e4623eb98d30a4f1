# The Windows build's pictures and the program file's icon; included from this folder's
# CMakeLists.txt once the `look` library exists.
#
# Qt for Windows has no SVG module, so the SVG pictures are rendered to PNG at build time by
# a small tool built for the build machine with its own Qt: each at the size it is shown at
# 100 % scaling and as an @2x file for 200 %, which QIcon picks on high-DPI screens. The
# program file gets an .ico of the usual sizes (program/WindowsProgram.cmake puts it in).
include(ExternalProject)

set(host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(render_icon ${host_tools_dir}/RenderIcon)
# A project of its own, configured without our toolchain: it runs here, not on Windows.
ExternalProject_Add(host_icon_renderer
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging/icon-renderer
  BINARY_DIR ${host_tools_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -Wno-dev
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${render_icon})

set(svg_dir ${CMAKE_CURRENT_SOURCE_DIR}/resources)
set(png_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(MAKE_DIRECTORY ${png_dir})

# render_picture(<svg name> <pixels> <output file name>)
function(render_picture name size file)
  add_custom_command(OUTPUT ${png_dir}/${file}
    COMMAND ${render_icon} ${svg_dir}/${name}.svg ${size} ${png_dir}/${file}
    DEPENDS host_icon_renderer ${svg_dir}/${name}.svg
    COMMENT "Rendering ${file}"
    VERBATIM)
endfunction()

# Tool bar pictures at 24 pixels, the window's at 64 (Qt scales it down for the title bar).
set(qrc_entries)
set(pngs)
foreach(entry IN ITEMS start:24 stop:24 stop-dark:24 clear:24 settings:24 settings-dark:24
    quillmere:64)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 size)
  math(EXPR size2x "${size} * 2")
  render_picture(${name} ${size} ${name}.png)
  render_picture(${name} ${size2x} ${name}@2x.png)
  # By name, as in the Linux build's resource file; QIcon finds "<name>@2x" by itself.
  string(APPEND qrc_entries "    <file alias=\"${name}\">${name}.png</file>\n"
    "    <file alias=\"${name}@2x\">${name}@2x.png</file>\n")
  list(APPEND pngs ${png_dir}/${name}.png ${png_dir}/${name}@2x.png)
endforeach()

# Named as the Linux build's resource file, so the look registers it the same way.
set(qrc ${png_dir}/pictures.qrc)
file(CONFIGURE OUTPUT ${qrc} CONTENT
  "<RCC>\n  <qresource prefix=\"/icons\">\n${qrc_entries}  </qresource>\n</RCC>\n")
# Format 1 stores no file times, so the same pictures give the same program.
qt_add_resources(look_pictures ${qrc} OPTIONS --format-version 1)
target_sources(look PRIVATE ${look_pictures})

# The program file's icon, several sizes in one .ico.
set(ico_pngs)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  render_picture(quillmere ${size} quillmere-${size}.png)
  list(APPEND ico_pngs ${png_dir}/quillmere-${size}.png)
endforeach()
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(QUILLMERE_PROGRAM_ICO ${png_dir}/quillmere.ico CACHE INTERNAL "")
add_custom_command(OUTPUT ${QUILLMERE_PROGRAM_ICO}
  COMMAND ${IMAGEMAGICK_CONVERT} ${ico_pngs} ${QUILLMERE_PROGRAM_ICO}
  DEPENDS ${ico_pngs}
  COMMENT "Packing the program icon"
  VERBATIM)

# The program (program/) and the installer (packaging/windows) wait for it by this target.
add_custom_target(program_icon DEPENDS ${QUILLMERE_PROGRAM_ICO})
