# Read by cpack for a package of another architecture: the package depends on
# the C library version its program needs at least, the newest GLIBC_ symbol
# version the program refers to, as dpkg-shlibdeps would find it on that system.
execute_process(COMMAND readelf --dyn-syms --wide ${CPACK_BRISQUEN_PROGRAM}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the symbols of ${CPACK_BRISQUEN_PROGRAM}")
endif()
string(REGEX MATCHALL "@GLIBC_[0-9]+(\\.[0-9]+)*" versions "${symbols}")
set(newest 0)
foreach(v IN LISTS versions)
  string(REPLACE "@GLIBC_" "" v "${v}")
  if(v VERSION_GREATER newest)
    set(newest ${v})
  endif()
endforeach()
# A program linked statically needs no library of the board's at all.
if(newest VERSION_GREATER 0)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
