// Test rig for the console services: every seam as an in-memory fake, the channel table on a
// fake file system, and the console services on them.
#pragma once

#include "host/fake/display.h"
#include "host/fake/file_system.h"
#include "host/fake/keyboard.h"
#include "host/fake/process_starter.h"
#include "host/fake/standard_streams.h"
#include "host/fake/system_state.h"
#include "host/fake/tick_clock.h"
#include "services/channel_table.h"
#include "services/console.h"

namespace hof {

struct FakeConsoleHost {
  FakeDisplay display;
  FakeTickClock clock;
  FakeKeyboard keyboard{clock};
  FakeProcessStarter processes;
  FakeStandardStreams streams;
  FakeSystemState system;
  FakeFileSystem files;
  ChannelTable channels{files};
  ConsoleServices console{{display, keyboard, clock, processes, streams, system}, channels};
};

}  // namespace hof
