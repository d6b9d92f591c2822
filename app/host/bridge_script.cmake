# The page-side bridge script of one host: the shared core
# (window/bridge_core.js) followed by the host's transport
# (window/bridge_<transport>.js), inside one function so that only what they
# define on window reaches the page. Written when CMake configures; an edit of
# either file configures again. The WebKit window embeds the "webkit" script,
# the WebView2 window the "webview2" one, which the Chromium tests load too.
function(shelvora_bridge_script transport output)
  set(dir ${PROJECT_SOURCE_DIR}/app/host/window)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${dir}/bridge_core.js ${dir}/bridge_${transport}.js)
  file(READ ${dir}/bridge_core.js core)
  file(READ ${dir}/bridge_${transport}.js transport_text)
  set(script "(() => {\n'use strict';\n\n${core}\n${transport_text}})();\n")
  # Rewritten only when it changes, so nothing built from it is rebuilt for nothing.
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL script)
    file(WRITE ${output} "${script}")
  endif()
endfunction()
