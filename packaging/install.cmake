# What `cmake --install` lays out, and what the Debian package holds, under the prefix:
#   bin/hofrepair
#   libexec/hofrepair/hofcmd            the helper folder: not on every user's PATH
#   share/man/man1/hofrepair.1.gz
#   share/doc/hofrepair/copyright       debian/copyright: the licence
#   share/doc/hofrepair/changelog.gz    debian/changelog
#
# The manual page carries the project's version, the date of its latest release, the
# configured helper folder and the fault addresses of the program's call sites
# (repair/call_sites.cmake); it and the changelog are compressed as Debian's rules ask (gzip -9n:
# best compression, no time stamp, so that the same sources give the same bytes). Without gzip
# they are installed as they are.
#
# The Debian package build (debian/rules) turns HOF_INSTALL_DOC_FILES off: debhelper installs
# the copyright and the changelog of a package itself.

option(HOF_INSTALL_DOC_FILES "Install the copyright and the changelog into the doc folder" ON)
find_program(HOF_GZIP gzip)

# The date of the latest release, from the trailer line of the latest entry of debian/changelog
# (" -- NAME <ADDRESS>  Thu, 24 Dec 2026 04:00:00 +0000"), as the manual page shows it:
# 2026-12-24.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS debian/changelog)
file(STRINGS debian/changelog hof_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT hof_changelog_trailer MATCHES ", +([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: its latest entry's trailer line holds no date")
endif()
set(hof_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND hof_months "${CMAKE_MATCH_2}" hof_month)
if(hof_month EQUAL -1)
  message(FATAL_ERROR "debian/changelog: '${CMAKE_MATCH_2}' is no month")
endif()
math(EXPR hof_month "${hof_month} + 1")
string(LENGTH "${CMAKE_MATCH_1}" hof_day_digits)
set(hof_day "${CMAKE_MATCH_1}")
if(hof_day_digits EQUAL 1)
  set(hof_day "0${hof_day}")
endif()
if(hof_month LESS 10)
  set(hof_month "0${hof_month}")
endif()
set(hof_release_date "${CMAKE_MATCH_3}-${hof_month}-${hof_day}")

# Installs the file `source` into `destination` under the name `name`, compressed when gzip is
# there; with SUBSTITUTE, each @VARIABLE@ in it becomes that variable's value. The copy and the
# compression are made when the build is configured; `configure_file` makes a change of the
# source configure the build again.
function(hof_install_document source name destination)
  set(copy "${PROJECT_BINARY_DIR}/documents/${name}")
  if("SUBSTITUTE" IN_LIST ARGN)
    configure_file("${source}" "${copy}" @ONLY)
  else()
    configure_file("${source}" "${copy}" COPYONLY)
  endif()
  if(HOF_GZIP)
    execute_process(COMMAND "${HOF_GZIP}" -9nc "${copy}" OUTPUT_FILE "${copy}.gz"
      RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${copy}")
    endif()
    set(copy "${copy}.gz")
  endif()
  install(FILES "${copy}" DESTINATION "${destination}")
endfunction()

# Directories that the install makes are rwxr-xr-x whatever the umask: the package's too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(repair/call_sites.cmake)

install(TARGETS hofrepair RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS hofcmd RUNTIME DESTINATION "${hof_helper_dir}")
hof_install_document(doc/hofrepair.1 hofrepair.1 "${CMAKE_INSTALL_MANDIR}/man1" SUBSTITUTE)
if(HOF_INSTALL_DOC_FILES)
  hof_install_document(debian/changelog changelog "${CMAKE_INSTALL_DOCDIR}")
  install(FILES debian/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()
