# The page-side bridge script of one host: the shared core
# (page/bridge_core.js) followed by the host's transport (transport_script:
# window/bridge_webkit.js or page/bridge_webview2.js), inside one function so
# that only what they define on window reaches the page. Written when CMake
# configures; an edit of either file configures again. The WebKit window embeds
# the WebKit script, the WebView2 window the WebView2 one, which the Chromium
# tests load too, so it is built on every system.
function(shelvora_bridge_script transport_script output)
  set(core_script ${PROJECT_SOURCE_DIR}/app/host/page/bridge_core.js)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${core_script} ${transport_script})
  file(READ ${core_script} core)
  file(READ ${transport_script} transport_text)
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
