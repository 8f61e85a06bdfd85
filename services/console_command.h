// The console's command run: a command run through the command interpreter, with the console
// given back around its run.
//
// The interpreter is the one that COMSPEC names by an absolute path, or else the host's own
// (hofcmd). Its output reaches the screen through the console driver while standard output is
// the console, and goes to standard output unchanged when it is redirected to a file or a pipe;
// a redirected standard output that is a terminal gets it as the console's text.
#pragma once

#include <cstddef>
#include <string_view>

#include "services/run_error.h"

namespace hof {

class ConsoleScreen;
class Display;
class Keyboard;
class ProcessStarter;
class SystemState;

inline constexpr std::size_t kMaxCommandLength = 124;

class ConsoleCommand {
 public:
  ConsoleCommand(ProcessStarter& processes, Keyboard& keyboard, SystemState& system,
                 Display& display, ConsoleScreen& screen);

  // Runs the command and returns when the interpreter has ended; its exit status is not looked
  // at. Fault 5 "Illegal function call" for a command of more than kMaxCommandLength characters,
  // before anything else; once the console is back, fault 7 "Out of memory" when the system had
  // too little memory to start the interpreter, or the run too little around it (for its
  // environment, or to draw the screen), and fault 5 for any other failure to start it.
  void run_command(std::string_view command, Place place);

 private:
  // run_command's work, whose lack of memory run_command reports as its own fault.
  void run_interpreter(std::string_view command, Place place);

  ProcessStarter& processes_;
  Keyboard& keyboard_;
  SystemState& system_;
  Display& display_;
  ConsoleScreen& screen_;
};

}  // namespace hof
