// Where the project's own command interpreter, hofcmd, is found when the environment names no
// interpreter. In the order of the lookup:
//   1. a build folder: the hofcmd beside hofrepair, and only that one. The build marks each
//      build folder with a file beside the programs it makes, which the install never copies:
//      a hofrepair whose own folder holds that mark runs from its build folder.
//   2. an install: the helper folder found from hofrepair's own place
//      (<prefix>/bin/hofrepair -> <prefix>/libexec/hofrepair/hofcmd), so that a tree installed
//      under another prefix, or moved whole, finds its own helper.
//   3. the helper folder of the configured install, an absolute path: for a copy of hofrepair
//      elsewhere, and for a program that cannot tell its own place.
// An installed hofrepair never takes a hofcmd beside itself (say /usr/bin/hofcmd from another
// package). The helper folder is the one that the build installs hofcmd to; the build hands it
// over, so the two cannot disagree.
#pragma once

#include <string>

namespace hof {

// The interpreter that belongs to the program at `program` (a host path, symbolic links
// resolved): the first of the lookup above that applies. In a build folder that is the hofcmd
// beside the program even when it cannot be run; else the helper folder relative to the program
// when it holds a program file there, else the configured one, whether or not it is there (a
// missing interpreter then fails to start).
std::string interpreter_for_program(const std::string& program);

// Whether the path names its file from the root of the host's file system: a path that COMSPEC
// may give. A relative one, a DOS-style one ("C:\COMMAND.COM") and the empty one do not.
bool is_absolute_host_path(const std::string& path);

// hofcmd in the helper folder of the configured install.
std::string configured_interpreter();

// The same for the running program. When the system cannot tell where the running program is,
// the configured one: never a file of the current folder.
std::string interpreter_for_running_program();

}  // namespace hof
