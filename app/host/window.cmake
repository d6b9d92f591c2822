# Shelvora's window: GTK 3 + WebKitGTK 4.1, the only code that knows either.
# Included from app/host/CMakeLists.txt. Defines the shipped program `shelvora`
# and the test-only `shelvora-automation` (the same window, open to WebDriver).
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0 webkit2gtk-4.1)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

set(SHELVORA_PAGE_DIR "${PROJECT_SOURCE_DIR}/ui/dist" CACHE PATH
  "The built page embedded in the window: a folder holding index.html and its assets")
if(NOT EXISTS "${SHELVORA_PAGE_DIR}/index.html")
  message(WARNING "Shelvora's page is missing (${SHELVORA_PAGE_DIR}/index.html): building the window will fail "
                  "until it is built (cd ui && npm run build) or SHELVORA_PAGE_DIR names another folder.")
endif()

set(window_dir ${CMAKE_CURRENT_LIST_DIR}/window)

# The built page, embedded as a GResource. The script writes a depfile naming
# every page file and folder, so a rebuilt page is embedded again.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/page_resource.c
  COMMAND ${CMAKE_COMMAND}
          -DPAGE_DIR=${SHELVORA_PAGE_DIR}
          -DOUTPUT_C=${CMAKE_CURRENT_BINARY_DIR}/page_resource.c
          -DDEPFILE=${CMAKE_CURRENT_BINARY_DIR}/page_resource.d
          -DGLIB_COMPILE_RESOURCES=${GLIB_COMPILE_RESOURCES}
          -P ${window_dir}/embed_page.cmake
  DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/page_resource.d
  DEPENDS ${window_dir}/embed_page.cmake ${CMAKE_CURRENT_LIST_DIR}/page/page_folder.cmake
  COMMENT "Embedding the page from ${SHELVORA_PAGE_DIR}"
  VERBATIM)

# The window's own files (the bridge script), never served to the page.
shelvora_bridge_script(${window_dir}/bridge_webkit.js ${CMAKE_CURRENT_BINARY_DIR}/host/bridge.js)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/host_resource.c
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register --c-name shelvora_host
          --sourcedir=${CMAKE_CURRENT_BINARY_DIR}/host --target=${CMAKE_CURRENT_BINARY_DIR}/host_resource.c
          ${window_dir}/host.gresource.xml
  DEPENDS ${window_dir}/host.gresource.xml ${CMAKE_CURRENT_BINARY_DIR}/host/bridge.js
  VERBATIM)

# The window's icon: some of the PNG renderings made by packaging/icons.cmake.
set(window_icon_sizes 16 32 48 64 128)
set(icon_files)
set(icon_pngs)
foreach(size IN LISTS window_icon_sizes)
  string(APPEND icon_files "    <file>${size}.png</file>\n")
  list(APPEND icon_pngs ${SHELVORA_ICON_DIR}/${size}.png)
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/icon.gresource.xml CONTENT
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/shelvora/app/icons\">\n${icon_files}  </gresource>\n</gresources>\n")
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/icon_resource.c
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register --c-name shelvora_icon
          --sourcedir=${SHELVORA_ICON_DIR} --target=${CMAKE_CURRENT_BINARY_DIR}/icon_resource.c
          ${CMAKE_CURRENT_BINARY_DIR}/icon.gresource.xml
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/icon.gresource.xml ${icon_pngs} shelvora-icons
  VERBATIM)

# Generated data: built without our warning flags.
add_library(shelvora_window_resources OBJECT
  ${CMAKE_CURRENT_BINARY_DIR}/page_resource.c
  ${CMAKE_CURRENT_BINARY_DIR}/host_resource.c
  ${CMAKE_CURRENT_BINARY_DIR}/icon_resource.c)
target_link_libraries(shelvora_window_resources PRIVATE PkgConfig::WEBKIT)

# Window parts that know no WebKit: the GPU check, over the page's side that
# both windows share (shelvora_page).
add_library(shelvora_window_logic STATIC ${window_dir}/gpu_presence.cc)
target_include_directories(shelvora_window_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(shelvora_window_logic PUBLIC shelvora_page PRIVATE shelvora_warnings PkgConfig::GIO)

add_library(shelvora_window STATIC
  ${window_dir}/embedded_files.cc
  ${window_dir}/page_scheme.cc
  ${window_dir}/bridge.cc
  ${window_dir}/window_event_sink.cc
  ${window_dir}/drop_target.cc
  ${window_dir}/page_confinement.cc
  ${window_dir}/window_desktop.cc
  ${window_dir}/context_menu.cc
  ${window_dir}/window_icon.cc
  ${window_dir}/main_window.cc)
target_include_directories(shelvora_window PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(shelvora_window PUBLIC
  SHELVORA_APP_ID="${SHELVORA_APP_ID}" SHELVORA_VERSION="${PROJECT_VERSION}")
target_link_libraries(shelvora_window
  PUBLIC shelvora_window_logic shelvora_app shelvora_desktop_gio PkgConfig::WEBKIT Threads::Threads
  PRIVATE shelvora_warnings)

add_executable(shelvora ${window_dir}/main.cc)
target_link_libraries(shelvora PRIVATE shelvora_window shelvora_window_resources shelvora_warnings)

# Test-only: never installed, never started by scripts/run.
add_executable(shelvora-automation ${window_dir}/main.cc ${window_dir}/automation.cc)
target_compile_definitions(shelvora-automation PRIVATE SHELVORA_AUTOMATION)
target_link_libraries(shelvora-automation PRIVATE shelvora_window shelvora_window_resources shelvora_warnings)
