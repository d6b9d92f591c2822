# The Windows installer, made by NSIS (makensis) from shelvora.nsi: a folder is
# staged with what it installs, then packed into
# <build>/Shelvora-<version>-x64.exe. Included by the Windows build once
# shelvora.exe exists; the version is the project's one version.
find_program(MAKENSIS makensis REQUIRED)

set(installer_stage ${CMAKE_CURRENT_BINARY_DIR}/installer-stage)
set(SHELVORA_INSTALLER ${PROJECT_BINARY_DIR}/Shelvora-${PROJECT_VERSION}-x64.exe CACHE INTERNAL "")
set(installer_icon_option "")
if(SHELVORA_WINDOWS_ICON)
  set(installer_icon_option -DICON=${SHELVORA_WINDOWS_ICON})
endif()

add_custom_command(
  OUTPUT ${SHELVORA_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${installer_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${installer_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:shelvora> $<TARGET_FILE:shelvora-bridge>
          ${SHELVORA_WEBVIEW2_DIR}/x64/WebView2Loader.dll ${installer_stage}/
  # The programs go without their debug information, which the build keeps.
  COMMAND ${CMAKE_STRIP} --strip-debug ${installer_stage}/shelvora.exe ${installer_stage}/shelvora-bridge.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/copyright ${installer_stage}/COPYRIGHT.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${SHELVORA_WEBVIEW2_DIR}/LICENSE.txt ${installer_stage}/WebView2-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${SHELVORA_WEBVIEW2_DIR}/NOTICE.txt ${installer_stage}/WebView2-NOTICE.txt
  COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${installer_stage} -DOUTFILE=${SHELVORA_INSTALLER}
          ${installer_icon_option} ${CMAKE_CURRENT_LIST_DIR}/shelvora.nsi
  DEPENDS shelvora shelvora-bridge ${CMAKE_CURRENT_LIST_DIR}/shelvora.nsi ${PROJECT_SOURCE_DIR}/packaging/copyright
          ${SHELVORA_WEBVIEW2_DIR}/x64/WebView2Loader.dll ${SHELVORA_WINDOWS_ICON}
  COMMENT "Packing the Windows installer ${SHELVORA_INSTALLER}"
  VERBATIM)
add_custom_target(shelvora-installer ALL DEPENDS ${SHELVORA_INSTALLER})

