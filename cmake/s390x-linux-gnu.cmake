# IBM Z, big-endian, Debian's s390x, with g++-s390x-linux-gnu; the tests run under qemu-s390x.
set(NUMBER_DEMO_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(NUMBER_DEMO_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
