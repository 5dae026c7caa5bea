# 32-bit ARM with VFP (hard-float), Debian's armhf, with g++-arm-linux-gnueabihf; the tests run under
# qemu-arm.
set(NUMBER_DEMO_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(NUMBER_DEMO_CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
