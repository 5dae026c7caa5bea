# 32-bit x86, Debian's i386, with g++-i686-linux-gnu. An x86-64 kernel runs its programs itself,
# with the i386 C library (libc6-i386, whose loader is /lib/ld-linux.so.2): no emulator. That
# library comes without the C++ one, so libstdc++ and libgcc are linked into each program and
# module. (Debian's g++-multilib, the other way to i386, cannot be installed beside any cross
# compiler.)
set(NUMBER_DEMO_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NUMBER_DEMO_CROSS_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
