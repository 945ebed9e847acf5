# Cross-builds the 32-bit Raspberry Pi program, for the armhf package, with
# Debian's armel toolchain: its libraries are ARMv5TE, so with -march=armv6
# -marm every instruction runs on the ARMv6 core of the Pi 1 and the Pi Zero
# as well as on every later Pi, where Debian's armhf toolchain needs ARMv7. The
# program is linked statically, so that it needs none of the board's own
# libraries, whatever they are built for; it runs under qemu as a Pi Zero's
# core (arm1176).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -marm")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(BRISQUEN_FULLY_STATIC ON)
find_program(BRISQUEN_QEMU qemu-arm)
if(BRISQUEN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRISQUEN_QEMU} -cpu arm1176)
endif()
