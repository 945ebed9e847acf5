# Cross-builds for arm64 with Debian's aarch64-linux-gnu toolchain.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BRISQUEN_TRIPLE aarch64-linux-gnu)
set(BRISQUEN_QEMU_CPU aarch64)
set(BRISQUEN_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
