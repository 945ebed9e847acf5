# Shared by the Linux cross toolchain files: Debian's cross compiler for
# BRISQUEN_TRIPLE, its sysroot, and qemu user emulation to run what it builds
# (the tests, and through them the program), since this machine cannot
# register qemu with the kernel; a 32-bit x86 build runs natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BRISQUEN_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BRISQUEN_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${BRISQUEN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The sysroot's own dynamic loader starts each program, so no path the
# program opens is redirected into the sysroot (as qemu -L would do).
set(loader /usr/${BRISQUEN_TRIPLE}/lib/${BRISQUEN_LOADER} --library-path /usr/${BRISQUEN_TRIPLE}/lib)
if(BRISQUEN_NATIVE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${loader})  # this processor runs it itself
else()
  find_program(BRISQUEN_QEMU qemu-${BRISQUEN_QEMU_CPU})
  if(BRISQUEN_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${BRISQUEN_QEMU} ${loader})
  endif()
endif()
