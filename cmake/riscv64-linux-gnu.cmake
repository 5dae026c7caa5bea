# 64-bit RISC-V (lp64d), Debian's riscv64, with g++-riscv64-linux-gnu; the tests run under
# qemu-riscv64.
set(NUMBER_DEMO_CROSS_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(NUMBER_DEMO_CROSS_QEMU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
