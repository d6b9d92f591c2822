# Shelvora's icon: the drawing in shelvora.svg, and PNG renderings of it at the
# usual hicolor sizes, made at build time into <build>/icons/<size>.png. The
# window embeds some of them (so it shows its icon from the build tree too); the
# package installs all of them. Included from the top CMakeLists.txt.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(SHELVORA_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/shelvora.svg)
set(SHELVORA_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(SHELVORA_ICON_SIZES 16 24 32 48 64 128 256 512)
file(MAKE_DIRECTORY ${SHELVORA_ICON_DIR})

set(SHELVORA_ICON_PNGS)
foreach(size IN LISTS SHELVORA_ICON_SIZES)
  add_custom_command(
    OUTPUT ${SHELVORA_ICON_DIR}/${size}.png
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${SHELVORA_ICON_DIR}/${size}.png
            ${SHELVORA_ICON_SVG}
    DEPENDS ${SHELVORA_ICON_SVG}
    VERBATIM)
  list(APPEND SHELVORA_ICON_PNGS ${SHELVORA_ICON_DIR}/${size}.png)
endforeach()
add_custom_target(shelvora-icons ALL DEPENDS ${SHELVORA_ICON_PNGS})
