# What `cmake --install` lays out, and what the Debian package holds, under the prefix:
#   bin/hofrepair
#   libexec/hofrepair/hofcmd            the helper folder: not on every user's PATH
#   share/man/man1/hofrepair.1.gz
#   share/doc/hofrepair/copyright
#   share/doc/hofrepair/changelog.gz
#
# The manual page carries the project's version; both documents are compressed as Debian's
# rules ask (gzip -9n: best compression, no time stamp, so that the same sources give the same
# bytes). Without gzip they are installed as they are.

find_program(HOF_GZIP gzip)

# Installs the file `source` into `destination` under the name `name`, compressed when gzip is
# there; with SUBSTITUTE, @PROJECT_VERSION@ in it becomes the version. The copy and the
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

install(TARGETS hofrepair RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS hofcmd RUNTIME DESTINATION "${hof_helper_dir}")
hof_install_document(doc/hofrepair.1 hofrepair.1 "${CMAKE_INSTALL_MANDIR}/man1" SUBSTITUTE)
hof_install_document(packaging/changelog changelog "${CMAKE_INSTALL_DOCDIR}")
install(FILES packaging/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}")
