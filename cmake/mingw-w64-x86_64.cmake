# Cross-building for 64-bit Windows from Linux with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The -posix compiler is the one whose C++ library has std::thread and the rest of <thread>,
# <mutex> and <atomic> waits on top of winpthreads; the win32 one lacks them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)

# Headers and libraries from the MinGW-w64 tree only; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime (libstdc++, libgcc and winpthreads) linked into the program, so that the .exe
# runs on a Windows machine that has none of MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
