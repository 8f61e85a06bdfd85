// The run sequence: the whole program from its information screen to its end.
#pragma once

namespace hof {

class ChannelTable;
class ConsoleServices;

struct RunServices {
  ChannelTable& channels;
  ConsoleServices& console;
};

// Shows the information screen, waits for a key, writes NEWHOF.ASC and NEWHOF.ANS from
// ZUZAVU.VUZ, shows both through the command interpreter and ends the run with exit status 0.
// Never returns: the run ends through end_run, or a RunError leaves it.
[[noreturn]] void run_repair(RunServices& services);

}  // namespace hof
