# 64-bit ARM, Debian's arm64, with g++-aarch64-linux-gnu; the tests run under qemu-aarch64.
set(NUMBER_DEMO_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NUMBER_DEMO_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
