# Opening and showing files through GIO and the session bus (no GTK), shared by
# the window and the headless bridge. Included from app/CMakeLists.txt.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)

add_library(shelvora_desktop_gio STATIC ${CMAKE_CURRENT_LIST_DIR}/gio_desktop.cc)
target_include_directories(shelvora_desktop_gio PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(shelvora_desktop_gio PUBLIC shelvora_base PRIVATE PkgConfig::GIO shelvora_warnings)
