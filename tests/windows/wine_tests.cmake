# The Windows build's test programs run under wine (tests/windows/wine_run.sh), in
# a prefix of the build's own, made once before any of them runs. Each program is
# one ctest test: starting wine per test case would cost more than the tests.
set(SHELVORA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(SHELVORA_WINE_RUN bash ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${SHELVORA_WINE_PREFIX})
set(CMAKE_CROSSCOMPILING_EMULATOR ${SHELVORA_WINE_RUN})

add_test(NAME windows.wine_prefix COMMAND ${SHELVORA_WINE_RUN} wineboot --init)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300 LABELS windows)

# The Linux discovery options (timeouts, properties) do not apply to a whole program.
function(shelvora_gtest program)
  add_test(NAME windows.${program} COMMAND ${program} --gtest_brief=1)
  set_tests_properties(windows.${program} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 1800 LABELS windows)
endfunction()

# The folder dialog of pick_folder, driven with xdotool on a display and in a wine
# prefix of its own.
add_test(NAME windows.pick_folder
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/with_display.sh
          bash ${CMAKE_CURRENT_LIST_DIR}/pick_folder_test.sh $<TARGET_FILE:shelvora-bridge>)
set_tests_properties(windows.pick_folder PROPERTIES TIMEOUT 300 LABELS windows)
