# The install folders, under the prefix:
#   bin/                     hofrepair
#   libexec/hofrepair/       hofcmd, the helper: not on every user's PATH
# hofrepair finds hofcmd from its own place, so the lookup (host/posix/interpreter_path.cc) is
# handed the way from the program's folder to the helper folder and, for a program that cannot
# tell its own place, the helper folder of the configured install.
include(GNUInstallDirs)

set(hof_helper_dir "${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME}")
set(hof_configured_helper_folder "${CMAKE_INSTALL_FULL_LIBEXECDIR}/${PROJECT_NAME}")
file(RELATIVE_PATH hof_helper_from_program "${CMAKE_INSTALL_FULL_BINDIR}"
  "${hof_configured_helper_folder}")
