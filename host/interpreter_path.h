// Where the project's own command interpreter, hofcmd, is found when the environment names no
// interpreter: beside hofrepair in a build folder, and in the install's helper folder, found
// from hofrepair's own place, once installed (<prefix>/bin/hofrepair ->
// <prefix>/libexec/hofrepair/hofcmd). The helper folder is the one that the build installs
// hofcmd to; the build hands it over, so the two cannot disagree.
#pragma once

#include <string>

namespace hof {

// The interpreter that belongs to the program at `program` (a host path): hofcmd beside it when
// that is a program file, else hofcmd in the helper folder relative to the program's folder when
// that one is, else the one beside it (which then fails to start, as a missing interpreter
// does).
std::string interpreter_for_program(const std::string& program);

// The same for the running program. When the system cannot tell where the running program is,
// the helper folder of the configured install: never a file of the current folder.
std::string interpreter_for_running_program();

}  // namespace hof
