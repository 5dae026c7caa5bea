# What the cross toolchains beside this file share: Debian's cross compiler for the GNU triplet
# NUMBER_DEMO_CROSS_TRIPLET (g++-TRIPLET, which brings its binutils and its C library under
# /usr/TRIPLET), and qemu's user mode, qemu-NUMBER_DEMO_CROSS_QEMU (Debian: qemu-user), to run
# the tests' programs where this kernel cannot run them itself. Each toolchain file sets those two
# and CMAKE_SYSTEM_PROCESSOR, then includes this one. tests/cross/run.sh builds and tests with
# each, GoogleTest built for the target first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${NUMBER_DEMO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NUMBER_DEMO_CROSS_TRIPLET}-g++)

# Headers and libraries from the target's tree only; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${NUMBER_DEMO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NUMBER_DEMO_CROSS_QEMU)
  # -L: where the emulated program's dynamic loader and libraries are, the target's tree.
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${NUMBER_DEMO_CROSS_QEMU} -L /usr/${NUMBER_DEMO_CROSS_TRIPLET})
endif()
