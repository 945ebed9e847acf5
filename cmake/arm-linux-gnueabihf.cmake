# Cross-builds for armhf with Debian's arm-linux-gnueabihf toolchain.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BRISQUEN_TRIPLE arm-linux-gnueabihf)
set(BRISQUEN_QEMU_CPU arm)
set(BRISQUEN_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
