# 64-bit POWER, little-endian (ELFv2), Debian's ppc64el, with g++-powerpc64le-linux-gnu; the tests run
# under qemu-ppc64le.
set(NUMBER_DEMO_CROSS_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(NUMBER_DEMO_CROSS_QEMU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
