# The Windows window and installer under wine (see README.md), in the Windows
# build. Each script makes its own wine prefix and display. Included at the end
# of the top folder (app/host/webview2.cmake defers it there).
add_test(NAME windows.missing_runtime
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/with_display.sh
          bash ${CMAKE_CURRENT_LIST_DIR}/missing_runtime_test.sh $<TARGET_FILE:shelvora>)
add_test(NAME windows.installer
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/with_display.sh
          bash ${CMAKE_CURRENT_LIST_DIR}/installer_test.sh ${SHELVORA_INSTALLER} ${PROJECT_VERSION})
add_test(NAME windows.installer_dialogs
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/with_display.sh
          bash ${CMAKE_CURRENT_LIST_DIR}/installer_dialogs_test.sh ${SHELVORA_INSTALLER})
set_tests_properties(windows.missing_runtime windows.installer windows.installer_dialogs PROPERTIES
  TIMEOUT 300 LABELS windows)

# The built programs as a clean Windows machine meets them: only Windows' own DLLs
# imported, WebView2Loader.dll loaded at run time, a manifest declaring long paths
# and a version resource in each. Read from the files; nothing runs.
add_test(NAME windows.built_programs
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/built_programs_test.py ${CMAKE_OBJDUMP} ${PROJECT_VERSION}
          $<TARGET_FILE:shelvora> $<TARGET_FILE:shelvora-bridge>)
set_tests_properties(windows.built_programs PROPERTIES TIMEOUT 60 LABELS windows)
