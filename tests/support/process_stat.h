// Test support: what Linux tells of a process in /proc/PID/stat, for tests that watch the
// processes they started (their state, their group and session, the processor time used).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hof {

struct ProcessStat {
  char state = '?';  // R, S, D, T (stopped), Z (a zombie not yet reaped), ...
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  long cpu_ticks = 0;  // user and system time, in clock ticks
};

// The process's line of /proc, read now; nullopt when there is no such process.
inline std::optional<ProcessStat> process_stat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name, in parentheses, may hold anything: the fields follow its last ")".
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  ProcessStat stat;
  long skipped = 0;
  long user = 0;
  long system = 0;
  fields >> stat.state >> stat.parent >> stat.group >> stat.session;
  for (int field = 7; field <= 13; ++field) fields >> skipped;  // tty ... cmajflt
  fields >> user >> system;
  if (!fields) return std::nullopt;
  stat.cpu_ticks = user + system;
  return stat;
}

// Every process that the system shows now.
inline std::vector<pid_t> all_processes() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

}  // namespace hof
