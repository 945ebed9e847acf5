# The Debian package, made with CPack: `make deb` (ARCH=arm64 or armhf to
# cross-build). The files a Debian package carries besides the program are
# made here: the copyright file, the compressed changelog, the example board
# with its unattended-run examples.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisquen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The brisquen developers")
set(CPACK_PACKAGE_CONTACT "The brisquen developers <brisquen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last callers bulletin writer for dial-up bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION "brisquen reads the end of a bulletin board system's (BBS) caller log, turns
every complete caller record into one entry line and writes a last-callers
bulletin for the board to show its callers: as plain text with the board's
control bytes, and as an ANSI colour screen. It runs from a shell, a cron job
or a systemd timer, never stops early on bad input (each failure is one
error line on the screen), never writes the caller log, and always exits 0.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/brisquen")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
if(BRISQUEN_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BRISQUEN_DEB_ARCHITECTURE})
endif()
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows only this machine's own libraries: for another one
  # the C library version the program needs is read from the program itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_BRISQUEN_PROGRAM ${CMAKE_BINARY_DIR}/brisquen)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/crossdepends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/brisquen)
# The copyright, changelog and lintian files belong to the package alone;
# make install leaves them out.
install(FILES packaging/copyright DESTINATION ${docdir} COMPONENT package)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  COMMAND ${BRISQUEN_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${docdir} COMPONENT package)
# The sysop's guide, compressed as Debian wants documents of its size.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/README.md.gz
  COMMAND ${BRISQUEN_GZIP} -9nc ${PROJECT_SOURCE_DIR}/README.md > ${CMAKE_BINARY_DIR}/README.md.gz
  DEPENDS README.md VERBATIM)
add_custom_target(readme ALL DEPENDS ${CMAKE_BINARY_DIR}/README.md.gz)
install(FILES ${CMAKE_BINARY_DIR}/README.md.gz DESTINATION ${docdir} COMPONENT package)
install(FILES examples/board.cfg examples/callers.log examples/brisquen.service examples/brisquen.timer
  examples/brisquen.path
  DESTINATION ${docdir}/examples)
# The overrides, and for a statically linked program the one that says why.
file(READ packaging/lintian-overrides overrides)
if(BRISQUEN_STATIC_PIE)
  file(READ packaging/lintian-overrides-static-pie static)
  string(APPEND overrides "${static}")
elseif(BRISQUEN_FULLY_STATIC)
  file(READ packaging/lintian-overrides-static static)
  string(APPEND overrides "${static}")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/lintian-overrides "${overrides}")
install(FILES ${CMAKE_BINARY_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME brisquen COMPONENT package)

include(CPack)
