# What `cmake --install` lays out, and what the Debian package holds, under the prefix:
#   bin/hofrepair
#   libexec/hofrepair/hofcmd            the helper folder: not on every user's PATH
#   share/man/man1/hofrepair.1.gz
#   share/doc/hofrepair/copyright       debian/copyright (else LICENSE): the licence
#   share/doc/hofrepair/changelog.gz    debian/changelog, where the tree has one
#   share/doc/hofrepair/README.md.gz    the operator's guide
#   share/doc/hofrepair/examples/ZUZAVU.VUZ    the example bulletin
#
# Every folder that the install makes is rwxr-xr-x, every file rw-r--r-- and each program
# rwxr-xr-x, whatever the umask of the one who installs: an ordinary user runs what root
# installed under umask 077. (CMake makes folders with mkdir(2), which the umask cuts down, so
# the install sets the modes of the folders it made itself; a folder that stood before keeps
# its mode.)
#
# The manual page carries the project's version, the date of its latest release, the
# configured helper folder and the fault addresses of the program's call sites
# (repair/call_sites.cmake); it, the changelog and the README are compressed as Debian's rules
# ask (gzip -9n: best compression, no time stamp, so that the same sources give the same bytes).
# Without gzip they are installed as they are.
#
# The Debian package build (debian/rules) turns HOF_INSTALL_DOC_FILES off: debhelper installs
# the copyright, the changelog, the README (debian/hofrepair.docs) and the example
# (debian/hofrepair.examples) of a package itself, to the same places.

option(HOF_INSTALL_DOC_FILES
  "Install the copyright, the changelog, the README and the example into the doc folder" ON)
find_program(HOF_GZIP gzip)

# The date of the latest release (HOF_RELEASE_DATE, beside the version in CMakeLists.txt), as the
# manual page shows it; a build that sets SOURCE_DATE_EPOCH (as Debian's does, from
# debian/changelog) takes that day instead. scripts/check-package checks that the release date
# and debian/changelog's latest entry agree.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds")
  endif()
  string(TIMESTAMP hof_release_date "%Y-%m-%d" UTC)
else()
  set(hof_release_date "${HOF_RELEASE_DATE}")
endif()
if(NOT hof_release_date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "the release date '${hof_release_date}' is not of the form YYYY-MM-DD")
endif()
set(hof_changelog "${PROJECT_SOURCE_DIR}/debian/changelog")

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

# The folders that the install may make, from the prefix down to each destination; those that
# do not stand yet are noted before the first file is installed and made rwxr-xr-x after the
# last.
set(hof_destinations "${CMAKE_INSTALL_BINDIR}" "${hof_helper_dir}" "${CMAKE_INSTALL_MANDIR}/man1")
if(HOF_INSTALL_DOC_FILES)
  list(APPEND hof_destinations "${CMAKE_INSTALL_DOCDIR}/examples")
endif()
install(CODE "
  set(hof_made_folders)
  foreach(destination IN ITEMS ${hof_destinations})
    if(IS_ABSOLUTE \"\${destination}\")
      set(folder \"\$ENV{DESTDIR}\${destination}\")
    else()
      set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${destination}\")
    endif()
    while(NOT folder STREQUAL \"\" AND NOT IS_DIRECTORY \"\${folder}\")
      list(APPEND hof_made_folders \"\${folder}\")
      get_filename_component(folder \"\${folder}\" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES hof_made_folders)
")

include(repair/call_sites.cmake)

install(TARGETS hofrepair RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS hofcmd RUNTIME DESTINATION "${hof_helper_dir}")
hof_install_document(doc/hofrepair.1 hofrepair.1 "${CMAKE_INSTALL_MANDIR}/man1" SUBSTITUTE)
if(HOF_INSTALL_DOC_FILES)
  if(EXISTS "${hof_changelog}")
    hof_install_document(debian/changelog changelog "${CMAKE_INSTALL_DOCDIR}")
  endif()
  # The licence: the Debian copyright file where the tree has it, else the licence itself.
  if(EXISTS "${PROJECT_SOURCE_DIR}/debian/copyright")
    install(FILES debian/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  else()
    install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright)
  endif()
  hof_install_document(README.md README.md "${CMAKE_INSTALL_DOCDIR}")
  install(FILES examples/ZUZAVU.VUZ DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")
endif()

install(CODE "
  foreach(folder IN LISTS hof_made_folders)
    file(CHMOD \"\${folder}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
")
