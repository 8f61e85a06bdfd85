// The hall of fame's entries: one HofEntry per entry line of the bulletin, kept in the run's
// EntryTable in file order. The read phase fills the table, the write phase lays it out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hof {

inline constexpr int kMaxEntries = 50;
// Every date that the read phase completes has this many characters.
inline constexpr int kDateWidth = 5;

struct HofEntry {
  std::string date;   // the first five characters of the trimmed entry line
  std::string name;   // from position 8 up to the first "..", trailing blanks removed
  std::string score;  // a blank, then what stands after the line's last blank or dot
  friend bool operator==(const HofEntry&, const HofEntry&) = default;
};

// Entry n (1 <= n <= count) is slot n of the three arrays; slot 0 is never used.
struct EntryTable {
  std::int16_t count = 0;
  std::array<std::string, kMaxEntries + 1> date;
  std::array<std::string, kMaxEntries + 1> name;
  std::array<std::string, kMaxEntries + 1> score;

  // The index of entry n (0 <= n <= kMaxEntries) in each of the three arrays.
  static std::size_t slot(int n) { return static_cast<std::size_t>(n); }
};

}  // namespace hof
