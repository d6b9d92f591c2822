# Cross-building Shelvora for Windows x64 with Debian's mingw-w64 compilers (the
# -posix flavour, whose std::thread works) and a static C and C++ runtime, so the
# programs need only Windows' own DLLs beside what we ship.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_AR ${mingw}-gcc-ar-posix)
set(CMAKE_RANLIB ${mingw}-gcc-ranlib-posix)

# The cross-built libraries (scripts/windows-deps) and mingw's own; never the
# build machine's.
set(SHELVORA_WINDOWS_DEPS "" CACHE PATH "Where scripts/windows-deps installed the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${SHELVORA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(SHELVORA_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${SHELVORA_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# Programs built here run under wine in the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE FILEPATH "")
