// Test support: bytes written out so that a failure message can be read.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace hof {

// The bytes with ESC shown as "\e", CR as "\r", LF as "\n", other controls and bytes above 126
// as "\xNN".
inline std::string visible(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 27) {
      shown += "\\e";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte < 32 || byte > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace hof
