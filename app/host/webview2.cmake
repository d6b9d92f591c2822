# Shelvora's window on Windows: Win32 + WebView2, the only code that knows either.
# Included from app/host/CMakeLists.txt in the Windows build. Defines shelvora.exe,
# with WebView2Loader.dll copied beside it (it is loaded at run time, never linked).
set(SHELVORA_WEBVIEW2_VERSION 1.0.4314.35)
set(SHELVORA_WEBVIEW2_DIR ${PROJECT_SOURCE_DIR}/third_party/webview2/${SHELVORA_WEBVIEW2_VERSION} CACHE INTERNAL "")
set(SHELVORA_PAGE_DIR "${PROJECT_SOURCE_DIR}/ui/dist" CACHE PATH
  "The built page embedded in the window: a folder holding index.html and its assets")
set(webview2_dir ${CMAKE_CURRENT_LIST_DIR}/webview2)

# The page and the bridge script, as byte arrays.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/embedded_page_files.cc
  COMMAND ${CMAKE_COMMAND}
          -DPAGE_DIR=${SHELVORA_PAGE_DIR}
          -DBRIDGE_SCRIPT=${SHELVORA_WEBVIEW2_BRIDGE_SCRIPT}
          -DOUTPUT_CC=${CMAKE_CURRENT_BINARY_DIR}/embedded_page_files.cc
          -DDEPFILE=${CMAKE_CURRENT_BINARY_DIR}/embedded_page_files.d
          -P ${webview2_dir}/embed_page.cmake
  DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/embedded_page_files.d
  DEPENDS ${webview2_dir}/embed_page.cmake ${CMAKE_CURRENT_LIST_DIR}/page/page_folder.cmake
          ${SHELVORA_WEBVIEW2_BRIDGE_SCRIPT}
  COMMENT "Embedding the page from ${SHELVORA_PAGE_DIR}"
  VERBATIM)

# The icon, drawn from the same SVG as on Linux at the sizes Windows asks for.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(SHELVORA_WINDOWS_ICON ${CMAKE_CURRENT_BINARY_DIR}/shelvora.ico CACHE INTERNAL "")
set(icon_pngs)
set(icon_commands)
foreach(size 16 24 32 48 64 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png)
  list(APPEND icon_pngs ${png})
  list(APPEND icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/packaging/shelvora.svg)
endforeach()
add_custom_command(
  OUTPUT ${SHELVORA_WINDOWS_ICON}
  ${icon_commands}
  COMMAND ${IMAGEMAGICK_CONVERT} ${icon_pngs} ${SHELVORA_WINDOWS_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/shelvora.svg
  VERBATIM)
configure_file(${webview2_dir}/shelvora.rc.in ${CMAKE_CURRENT_BINARY_DIR}/shelvora.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/shelvora.rc PROPERTIES
  OBJECT_DEPENDS "${SHELVORA_WINDOWS_ICON};${webview2_dir}/shelvora.manifest")

# The window's parts, a library of their own so that the wine tests reach them.
add_library(shelvora_webview2 STATIC
  ${webview2_dir}/main_window.cc
  ${webview2_dir}/webview2_loader.cc
  ${webview2_dir}/embedded_page.cc
  ${webview2_dir}/page_server.cc
  ${webview2_dir}/page_confinement.cc
  ${webview2_dir}/process_failures.cc
  ${webview2_dir}/webview_bridge.cc
  ${webview2_dir}/webview_event_sink.cc
  ${CMAKE_CURRENT_BINARY_DIR}/embedded_page_files.cc)
# The SDK's header is not ours: no warnings from it. EventToken.h is our shim.
target_include_directories(shelvora_webview2 PUBLIC ${webview2_dir}/include)
target_include_directories(shelvora_webview2 SYSTEM PUBLIC ${SHELVORA_WEBVIEW2_DIR}/include)
target_link_libraries(shelvora_webview2 PUBLIC shelvora_page shelvora_app shlwapi ole32 shell32 user32 gdi32
  PRIVATE shelvora_warnings)

add_executable(shelvora WIN32 ${webview2_dir}/main.cc ${CMAKE_CURRENT_BINARY_DIR}/shelvora.rc)
# wWinMain, the UTF-16 entry point.
target_link_options(shelvora PRIVATE -municode)
target_link_libraries(shelvora PRIVATE shelvora_webview2 shelvora_warnings)
# The loader beside the program, where it is looked for.
add_custom_command(TARGET shelvora POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SHELVORA_WEBVIEW2_DIR}/x64/WebView2Loader.dll
          $<TARGET_FILE_DIR:shelvora>/WebView2Loader.dll
  VERBATIM)

include(${PROJECT_SOURCE_DIR}/packaging/windows/installer.cmake)

# The wine tests of the window and the installer. ctest takes tests only from
# folders below one that enabled testing; the top folder does so after this one,
# so they join it at its end.
if(SHELVORA_BUILD_TESTS)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL include ${PROJECT_SOURCE_DIR}/tests/windows/windows_tests.cmake)
endif()
