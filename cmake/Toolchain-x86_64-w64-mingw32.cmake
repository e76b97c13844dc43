# Cross build for Windows x64 with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which std::thread and std::mutex need).
#   cmake -S . -B build-windows --toolchain cmake/Toolchain-x86_64-w64-mingw32.cmake \
#         -DVARNOCK_WINDOWS_DEPS=<prefix of scripts/build-windows-deps.sh> \
#         -DVARNOCK_NATIVE_BDFGEN=<bdfgen built for this machine>
# The test programs run under wine64 (ctest uses it as the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VARNOCK_WINE wine64 PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(VARNOCK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNOCK_WINE})
endif()
# Test programs are asked for their cases when ctest runs, not at build time,
# so that building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
