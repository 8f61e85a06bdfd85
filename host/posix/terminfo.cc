#include "host/posix/terminfo.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "screen/sequences.h"

namespace hof::terminfo {
namespace {

// The two formats of a compiled entry, by the number in its first two bytes.
constexpr int kLegacyMagic = 0432;       // numbers of 16 bits
constexpr int kWideNumberMagic = 01036;  // numbers of 32 bits
constexpr std::string_view kSystemFolder = "/usr/share/terminfo";
// The places of two standard capabilities, in term(5)'s order: the boolean bce and the string
// ech.
constexpr std::size_t kBackColourErase = 28;
constexpr std::size_t kEraseCharacters = 37;
constexpr std::string_view kFixedFolders[] = {"/etc/terminfo", "/lib/terminfo", kSystemFolder};

// Reads a compiled entry front to back; any step beyond its end, or a negative count, makes it
// malformed, after which every step does nothing.
class EntryReader {
 public:
  explicit EntryReader(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t left() const { return bytes_.size() - at_; }

  // A little-endian 16-bit number, signed as the format stores it.
  int number() {
    if (!ok_ || left() < 2) return fail();
    const auto low = static_cast<unsigned char>(bytes_[at_]);
    const auto high = static_cast<unsigned char>(bytes_[at_ + 1]);
    at_ += 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }

  // A count or a size, never negative.
  std::size_t count() {
    const int value = number();
    if (value < 0) return static_cast<std::size_t>(fail());
    return static_cast<std::size_t>(value);
  }

  void skip(std::size_t size) {
    if (!ok_ || size > left()) {
      fail();
      return;
    }
    at_ += size;
  }

  // Sections begin at an even offset; a byte of padding comes before one that would not.
  void skip_to_even() {
    if (at_ % 2 != 0) skip(1);
  }

  std::string_view take(std::size_t size) {
    if (!ok_ || size > left()) {
      fail();
      return {};
    }
    const std::string_view taken = bytes_.substr(at_, size);
    at_ += size;
    return taken;
  }

 private:
  int fail() {
    ok_ = false;
    return 0;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The string at the offset of the table, up to its NUL; nullopt when it does not end in the
// table.
std::optional<std::string_view> string_at(std::string_view table, std::size_t offset) {
  if (offset >= table.size()) return std::nullopt;
  const std::size_t end = table.find('\0', offset);
  if (end == std::string_view::npos) return std::nullopt;
  return table.substr(offset, end - offset);
}

// The standard part of a compiled entry, which the reader steps over: its booleans, its string
// offsets and its string table; nullopt when it does not lie within the bytes.
struct StandardPart {
  std::size_t number_size;  // 2 in the legacy format, 4 in the one with 32-bit numbers
  std::string_view booleans;
  std::vector<int> string_offsets;
  std::string_view string_table;
};

std::optional<StandardPart> standard_part(EntryReader& reader) {
  const int magic = reader.number();
  if (magic != kLegacyMagic && magic != kWideNumberMagic) return std::nullopt;
  StandardPart part;
  part.number_size = magic == kLegacyMagic ? 2 : 4;
  const std::size_t names_size = reader.count();
  const std::size_t booleans = reader.count();
  const std::size_t numbers = reader.count();
  const std::size_t strings = reader.count();
  const std::size_t table_size = reader.count();
  reader.skip(names_size);
  part.booleans = reader.take(booleans);
  reader.skip_to_even();
  reader.skip(numbers * part.number_size);
  // More offsets than the entry has bytes for fail the reader before they are made.
  if (!reader.ok() || strings * 2 > reader.left()) return std::nullopt;
  part.string_offsets.resize(strings);
  for (int& offset : part.string_offsets) offset = reader.number();
  part.string_table = reader.take(table_size);
  if (!reader.ok()) return std::nullopt;
  return part;
}

// A type that names a file of its folder and nothing else.
bool is_plain_name(std::string_view terminal_type) {
  return !terminal_type.empty() && terminal_type != "." && terminal_type != ".." &&
         terminal_type.find('/') == std::string_view::npos &&
         terminal_type.find('\0') == std::string_view::npos && terminal_type.size() <= NAME_MAX;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The file's bytes, when it is a regular file of at most kMaxEntryBytes; opened without waiting,
// so that a FIFO in the entry's place cannot hold the start.
std::optional<std::string> read_entry_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat about {};
  if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size >= 0 &&
      static_cast<std::uintmax_t>(about.st_size) <= kMaxEntryBytes) {
    std::string read_so_far;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      if (got == 0) {
        bytes = std::move(read_so_far);
        break;
      }
      read_so_far.append(buffer, static_cast<std::size_t>(got));
      if (read_so_far.size() > kMaxEntryBytes) break;  // grew while it was read
    }
  }
  close(fd);
  return bytes;
}

}  // namespace

SearchPlaces search_places() {
  return SearchPlaces{variable("TERMINFO"), variable("HOME"), variable("TERMINFO_DIRS")};
}

std::vector<std::string> entry_files(std::string_view terminal_type, const SearchPlaces& places) {
  if (!is_plain_name(terminal_type)) return {};
  std::vector<std::string> folders;
  const auto add = [&folders](std::string_view folder) {
    if (folder.empty()) return;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.emplace_back(folder);
    }
  };
  if (places.terminfo) add(*places.terminfo);
  if (places.home && !places.home->empty()) add(*places.home + "/.terminfo");
  if (places.terminfo_dirs) {
    std::string_view list = *places.terminfo_dirs;
    for (;;) {
      const std::size_t colon = list.find(':');
      const std::string_view folder = list.substr(0, colon);
      add(folder.empty() ? kSystemFolder : folder);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  for (std::string_view folder : kFixedFolders) add(folder);

  constexpr char kHexDigits[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(terminal_type[0]);
  const std::string by_letter(1, terminal_type[0]);
  const std::string by_code{kHexDigits[first >> 4], kHexDigits[first & 0x0F]};
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    files.push_back(folder + "/" + by_letter + "/" + std::string(terminal_type));
    files.push_back(folder + "/" + by_code + "/" + std::string(terminal_type));
  }
  return files;
}

std::optional<std::map<std::string, std::string>> extended_strings(std::string_view entry) {
  EntryReader reader(entry);
  const std::optional<StandardPart> standard = standard_part(reader);
  if (!standard) return std::nullopt;
  const std::size_t number_size = standard->number_size;
  reader.skip_to_even();
  std::map<std::string, std::string> found;
  // An entry without extended capabilities ends here.
  if (!reader.ok() || reader.left() < 10) return found;

  const std::size_t extended_booleans = reader.count();
  const std::size_t extended_numbers = reader.count();
  const std::size_t extended_string_count = reader.count();
  reader.count();  // the count of the table's items: the values and the names
  const std::size_t extended_table_size = reader.count();
  reader.skip(extended_booleans);
  reader.skip_to_even();
  reader.skip(extended_numbers * number_size);
  std::vector<int> value_offsets(extended_string_count);
  for (int& offset : value_offsets) offset = reader.number();
  // Every extended capability has a name: the booleans', the numbers', then the strings'.
  std::vector<int> name_offsets(extended_booleans + extended_numbers + extended_string_count);
  for (int& offset : name_offsets) offset = reader.number();
  const std::string_view table = reader.take(extended_table_size);
  if (!reader.ok()) return std::nullopt;

  // The names follow the values in the table, which stand there one after the other.
  std::vector<std::optional<std::string_view>> values;
  std::size_t names_start = 0;
  for (const int offset : value_offsets) {
    if (offset < 0) {  // absent (-1) or cancelled (-2)
      values.emplace_back();
      continue;
    }
    const auto value = string_at(table, static_cast<std::size_t>(offset));
    if (!value) return std::nullopt;
    values.push_back(value);
    names_start += value->size() + 1;
  }
  if (names_start > table.size()) return std::nullopt;
  const std::string_view name_table = table.substr(names_start);
  for (std::size_t i = 0; i < extended_string_count; ++i) {
    const int offset = name_offsets[extended_booleans + extended_numbers + i];
    if (offset < 0) return std::nullopt;
    const auto name = string_at(name_table, static_cast<std::size_t>(offset));
    if (!name) return std::nullopt;
    if (values[i]) found.emplace(std::string(*name), std::string(*values[i]));
  }
  return found;
}

std::optional<std::string> expanded(std::string_view capability, std::optional<int> parameter) {
  std::string bytes;
  std::vector<int> stack;
  for (std::size_t at = 0; at < capability.size(); ++at) {
    const char c = capability[at];
    if (c == '$' && at + 1 < capability.size() && capability[at + 1] == '<') {
      // Padding: "$<", then only digits, ".", "*" and "/", then ">"; any other "$<" is sent.
      const std::size_t end = capability.find('>', at + 2);
      if (end != std::string_view::npos &&
          capability.substr(at + 2, end - at - 2).find_first_not_of("0123456789.*/") ==
              std::string_view::npos) {
        at = end;
        continue;
      }
    }
    if (c != '%') {
      bytes += c;
    } else if (at + 1 >= capability.size()) {
      return std::nullopt;
    } else if (const char code = capability[++at]; code == '%') {
      bytes += '%';
    } else if (code == 'p' && at + 1 < capability.size() && capability[at + 1] == '1' &&
               parameter) {
      ++at;
      stack.push_back(*parameter);
    } else if (code == 'd' && !stack.empty()) {
      bytes += std::to_string(stack.back());
      stack.pop_back();
    } else {
      return std::nullopt;
    }
    if (bytes.size() > kMaxCapabilityBytes) return std::nullopt;
  }
  return bytes;
}

bool is_cursor_shape(std::string_view bytes) {
  constexpr std::string_view kIntroducer = "\x1b[";
  constexpr std::string_view kFinal = " q";
  if (!bytes.starts_with(kIntroducer) || !bytes.ends_with(kFinal)) return false;
  if (bytes.size() < kIntroducer.size() + kFinal.size()) return false;
  const std::string_view number =
      bytes.substr(kIntroducer.size(), bytes.size() - kIntroducer.size() - kFinal.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CursorShapes cursor_shapes(const std::optional<std::string>& set_shape,
                           const std::optional<std::string>& own_shape) {
  // The bytes of a capability when they shape the cursor, else nothing.
  const auto shape = [](const std::optional<std::string>& capability,
                        std::optional<int> parameter) -> std::string {
    if (!capability) return "";
    std::optional<std::string> bytes = expanded(*capability, parameter);
    return bytes && is_cursor_shape(*bytes) ? std::move(*bytes) : "";
  };
  CursorShapes shapes;
  shapes.underline = shape(set_shape, sequence::kUnderlineShape);
  shapes.own = shape(own_shape, std::nullopt);
  // A shape that the run sets is given back, by DECSCUSR 0 where the entry tells no other way.
  if (shapes.own.empty() && !shapes.underline.empty()) {
    shapes.own = sequence::kTerminalCursor;
  }
  return shapes;
}

Erasing erasing_of(std::string_view entry) {
  EntryReader reader(entry);
  const std::optional<StandardPart> standard = standard_part(reader);
  if (!standard) return {};
  const std::vector<int>& offsets = standard->string_offsets;
  Erasing erasing;
  // A boolean is 1 when set; 0 absent, and -2 cancelled.
  erasing.in_background =
      standard->booleans.size() > kBackColourErase && standard->booleans[kBackColourErase] == 1;
  erasing.characters =
      offsets.size() > kEraseCharacters && offsets[kEraseCharacters] >= 0 &&
      string_at(standard->string_table, static_cast<std::size_t>(offsets[kEraseCharacters]));
  return erasing;
}

std::optional<std::string> entry_bytes(std::string_view terminal_type, const SearchPlaces& places) {
  for (const std::string& file : entry_files(terminal_type, places)) {
    std::optional<std::string> bytes = read_entry_file(file);
    if (bytes && extended_strings(*bytes)) return bytes;
  }
  return std::nullopt;
}

std::map<std::string, std::string> entry_strings(std::string_view terminal_type,
                                                 const SearchPlaces& places) {
  const std::optional<std::string> bytes = entry_bytes(terminal_type, places);
  if (!bytes) return {};
  return extended_strings(*bytes).value_or(std::map<std::string, std::string>{});
}

Description terminal_description() {
  const std::optional<std::string> bytes =
      entry_bytes(variable("TERM").value_or(""), search_places());
  if (!bytes) return Description{cursor_shapes(std::nullopt, std::nullopt), Erasing{}};
  const std::map<std::string, std::string> strings =
      extended_strings(*bytes).value_or(std::map<std::string, std::string>{});
  const auto capability = [&strings](const char* name) -> std::optional<std::string> {
    const auto found = strings.find(name);
    if (found == strings.end()) return std::nullopt;
    return found->second;
  };
  return Description{cursor_shapes(capability("Ss"), capability("Se")), erasing_of(*bytes)};
}

}  // namespace hof::terminfo
