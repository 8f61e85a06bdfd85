# The install folders, under the prefix:
#   bin/                     hofrepair
#   libexec/hofrepair/       hofcmd, the helper: not on every user's PATH
# hofrepair finds hofcmd from its own place, so the lookup (host/posix/interpreter_path.cc) is
# handed the way from the program's folder to the helper folder and, for a program that cannot
# tell its own place, the helper folder of the configured install.
#
# A build folder is marked as one: the build writes the file named by hof_build_folder_mark
# beside the programs it makes, and the install never copies it. A hofrepair whose own folder
# holds that file runs from its build folder and takes the hofcmd built beside it; an installed
# one never looks beside itself, so a hofcmd from elsewhere in its bin/ folder is not taken.
include(GNUInstallDirs)

set(hof_helper_dir "${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME}")
set(hof_configured_helper_folder "${CMAKE_INSTALL_FULL_LIBEXECDIR}/${PROJECT_NAME}")
file(RELATIVE_PATH hof_helper_from_program "${CMAKE_INSTALL_FULL_BINDIR}"
  "${hof_configured_helper_folder}")

set(hof_build_folder_mark "hofrepair-build-folder")
file(CONFIGURE OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${hof_build_folder_mark}" CONTENT
  "This folder is a build folder of hofrepair: the hofrepair here runs the hofcmd beside it.\n")
