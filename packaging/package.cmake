# The Debian package, made with CMake's own packaging: in a Release build, `cpack -G DEB` gives
# hofrepair_<version>_<arch>.deb (Debian's naming, the architecture as dpkg names it) holding
# the install tree of install.cmake under /usr, its binaries stripped, and its dependencies on
# the C and C++ runtime libraries worked out by dpkg-shlibdeps (from Debian's dpkg-dev).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT
  "hofrepair maintainers <maintainers@users.noreply.c-seed-8ba744fe.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "realign the hall-of-fame bulletin of BBS game doors")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The game doors of a bulletin-board system keep their high scores in a\n"
  "plain-text bulletin, ZUZAVU.VUZ, whose columns drift out of line over time.\n"
  "Run in the folder that holds it, hofrepair shows an information screen,\n"
  "reads the bulletin and writes two realigned replacements beside it:\n"
  "NEWHOF.ASC in plain text and NEWHOF.ANS in ANSI colours. Then it shows both\n"
  "so that the sysop can judge them. The old bulletin is never changed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
