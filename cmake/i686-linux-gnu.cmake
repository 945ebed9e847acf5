# Cross-builds for i386 with Debian's i686-linux-gnu toolchain.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BRISQUEN_TRIPLE i686-linux-gnu)
set(BRISQUEN_QEMU_CPU i386)
set(BRISQUEN_LOADER ld-linux.so.2)
set(BRISQUEN_NATIVE ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
