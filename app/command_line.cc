/*
 * Matches the arguments against two exact option names and writes the text that belongs to the
 * match. command_line_answer returns a view of a constant with static lifetime, so nothing is
 * copied or freed; main hands that view to give_answer and exits with its result. The two
 * functions share no state.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace hof {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

constexpr std::string_view kUsage =
    "Usage: hofrepair [OPTION]\n"
    "Realign the hall-of-fame bulletin ZUZAVU.VUZ of the game doors.\n"
    "\n"
    "Run it without arguments in the folder that holds ZUZAVU.VUZ. It shows an\n"
    "information screen, waits for a key, and writes two realigned replacements\n"
    "beside the bulletin, replacing files of those names:\n"
    "  NEWHOF.ASC  the plain table\n"
    "  NEWHOF.ANS  the same table in ANSI colours\n"
    "Then it shows both, with a key wait between them. ZUZAVU.VUZ is only read.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The new files are shown through the command interpreter that COMSPEC names;\n"
    "without COMSPEC, through hofcmd, installed with hofrepair.\n"
    "\n"
    "Exit status:\n"
    " 0    the new files were written and shown\n"
    " 255  a fault ended the run; its report line is on standard output\n"
    "\n"
    "Full documentation: man hofrepair\n";

// The name and version, the copyright, the licence in one line, and no warranty.
constexpr std::string_view kVersion =
    "hofrepair " HOF_VERSION
    "\n"
    "Copyright (C) 2026 the hofrepair authors\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::optional<std::string_view> command_line_answer(int count, const char* const* arguments) {
  // The first match from the left wins: "x --version --help" gives the version text. A count of 0
  // skips the loop.
  for (int i = 0; i < count; ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kHelpOption) return kUsage;
    if (argument == kVersionOption) return kVersion;
  }
  return std::nullopt;
}

int give_answer(std::string_view answer) {
  // Cleared so that an older error cannot be reported as the cause of this one.
  errno = 0;
  const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
  // Buffered output may fail only when flushed, so a full fwrite alone does not prove success. The
  // flush comes first in the test and so runs even after a short write.
  if (std::fflush(stdout) == 0 && written) return 0;
  // Saved before the string work and fputs below, which may change errno.
  const int error = errno;
  std::string message = "hofrepair: write error";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  message += "\n";
  std::fputs(message.c_str(), stderr);
  return kAnswerNotWritten;
}

}  // namespace hof
