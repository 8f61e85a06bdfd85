// Tests of the terminfo reader: compiled entries made by hand in both formats, malformed ones,
// the system's own xterm entries, the search path, the capability's parameter and the cursor
// shapes that come of it.
#include "host/posix/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/visible_bytes.h"

namespace hof::terminfo {
namespace {

using Strings = std::map<std::string, std::string>;

constexpr const char* kXtermSetShape = "\x1b[%p1%d q";
constexpr const char* kXtermOwnShape = "\x1b[2 q";

struct ExtendedString {
  std::string name;
  std::optional<std::string> value;  // nullopt: absent
  bool cancelled = false;
};

// A compiled entry laid out by hand as term(5) describes it, so that every padding byte and
// every number width is placed by this test and not by the code under test.
struct HandMadeEntry {
  bool wide_numbers = false;
  std::string names = "hof|a terminal made by hand";
  int booleans = 3;
  // The booleans' bytes, where a test sets them (1 set, 0 absent, -2 cancelled); else each set.
  std::vector<char> boolean_values;
  int numbers = 2;
  std::vector<std::optional<std::string>> strings = {"\x1b[H", std::nullopt, "\x1b[2J"};
  bool extended = true;
  std::vector<std::string> extended_booleans = {"AX"};
  std::vector<std::string> extended_numbers;
  std::vector<ExtendedString> extended_strings = {{"Se", kXtermOwnShape}, {"Ss", kXtermSetShape}};
};

void put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put_number(std::string& out, int value, bool wide) {
  put16(out, value);
  if (wide) put16(out, value >> 16);
}

void pad_to_even(std::string& out) {
  if (out.size() % 2 != 0) out += '\0';
}

int size_of(const std::string& text) { return static_cast<int>(text.size()); }

std::string compiled(const HandMadeEntry& entry) {
  const std::string names = entry.names + '\0';
  std::string table;
  std::vector<int> offsets;
  for (const auto& value : entry.strings) {
    offsets.push_back(value ? size_of(table) : -1);
    if (value) table += *value + '\0';
  }
  std::string out;
  const std::string booleans =
      entry.boolean_values.empty()
          ? std::string(static_cast<std::size_t>(entry.booleans), '\1')
          : std::string(entry.boolean_values.begin(), entry.boolean_values.end());
  put16(out, entry.wide_numbers ? 01036 : 0432);
  put16(out, size_of(names));
  put16(out, size_of(booleans));
  put16(out, entry.numbers);
  put16(out, static_cast<int>(offsets.size()));
  put16(out, size_of(table));
  out += names;
  out += booleans;
  pad_to_even(out);
  // Numbers that need the 32 bits where the format has them.
  const int number_base = entry.wide_numbers ? 70000 : 80;
  for (int i = 0; i < entry.numbers; ++i) put_number(out, number_base + i, entry.wide_numbers);
  for (int offset : offsets) put16(out, offset);
  out += table;
  if (!entry.extended) return out;

  pad_to_even(out);
  std::string values;
  std::vector<int> value_offsets;
  for (const ExtendedString& string : entry.extended_strings) {
    if (string.cancelled) {
      value_offsets.push_back(-2);
    } else if (!string.value) {
      value_offsets.push_back(-1);
    } else {
      value_offsets.push_back(size_of(values));
      values += *string.value + '\0';
    }
  }
  std::string name_table;
  std::vector<int> name_offsets;
  const auto add_name = [&](const std::string& name) {
    name_offsets.push_back(size_of(name_table));
    name_table += name + '\0';
  };
  for (const std::string& name : entry.extended_booleans) add_name(name);
  for (const std::string& name : entry.extended_numbers) add_name(name);
  for (const ExtendedString& string : entry.extended_strings) add_name(string.name);
  int items = static_cast<int>(name_offsets.size());
  for (int offset : value_offsets) items += offset >= 0 ? 1 : 0;
  put16(out, static_cast<int>(entry.extended_booleans.size()));
  put16(out, static_cast<int>(entry.extended_numbers.size()));
  put16(out, static_cast<int>(entry.extended_strings.size()));
  put16(out, items);
  put16(out, size_of(values) + size_of(name_table));
  out += std::string(entry.extended_booleans.size(), '\1');
  pad_to_even(out);
  for (std::size_t i = 0; i < entry.extended_numbers.size(); ++i) {
    put_number(out, number_base + static_cast<int>(i), entry.wide_numbers);
  }
  for (int offset : value_offsets) put16(out, offset);
  for (int offset : name_offsets) put16(out, offset);
  out += values + name_table;
  return out;
}

// Both formats, with and without the padding bytes, extended numbers of the format's width,
// absent and cancelled capabilities, and an entry without extended ones.
TEST(Terminfo, ExtendedStringsOfHandMadeEntries) {
  struct Case {
    const char* story;
    HandMadeEntry entry;
    Strings strings;
  };
  const Strings xterm_shapes = {{"Se", kXtermOwnShape}, {"Ss", kXtermSetShape}};
  std::vector<Case> cases;
  cases.push_back({"legacy: odd names and booleans, so padded", {}, xterm_shapes});
  {
    HandMadeEntry even;
    even.names = "hof|an even name";  // 17 bytes with the NUL, and 3 booleans: 20
    even.extended_booleans = {"AX", "XT"};
    cases.push_back({"legacy: nothing padded", even, xterm_shapes});
  }
  {
    HandMadeEntry wide;
    wide.wide_numbers = true;
    wide.extended_numbers = {"RGB", "U8"};
    cases.push_back({"32-bit numbers, extended ones too", wide, xterm_shapes});
  }
  {
    HandMadeEntry odd_table;
    odd_table.strings = {"\x1b[H", "ab"};  // a table of 7 bytes: a pad before the extended part
    odd_table.extended_numbers = {"U8"};
    cases.push_back({"an odd string table", odd_table, xterm_shapes});
  }
  {
    HandMadeEntry gaps;
    gaps.extended_strings = {{"Cr", "\x1b]112\x07"},
                             {"Se", std::nullopt},
                             {"Ss", std::nullopt, true},
                             {"Cs", "\x1b]12;%p1%s\x07"}};
    cases.push_back({"absent and cancelled ones left out",
                     gaps,
                     {{"Cr", "\x1b]112\x07"}, {"Cs", "\x1b]12;%p1%s\x07"}}});
  }
  {
    HandMadeEntry plain;
    plain.extended = false;
    cases.push_back({"no extended capabilities", plain, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const auto strings = extended_strings(compiled(c.entry));
    ASSERT_TRUE(strings.has_value());
    EXPECT_EQ(*strings, c.strings);
  }
}

// A malformed entry is refused, whatever is wrong with it; no entry, however cut or scrambled,
// is read beyond its end (the sanitizer build sees every read).
TEST(Terminfo, MalformedEntriesAreRefused) {
  const std::string good = compiled(HandMadeEntry{});
  // The offsets in the good entry: a 12-byte header, 28 bytes of names, 3 booleans and a pad, 2
  // numbers, 3 string offsets, a 9-byte table, a pad; then the extended header at 64.
  ASSERT_EQ(good.substr(64, 2), std::string("\x01\x00", 2));
  // The entry with the 16-bit number at the offset changed.
  const auto with = [&good](std::size_t at, int value) {
    std::string changed = good;
    changed[at] = static_cast<char>(value & 0xFF);
    changed[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    return changed;
  };
  struct Case {
    const char* story;
    std::string bytes;
  };
  const Case cases[] = {
      {"another magic number", with(0, 0x21B)},
      {"a negative count of names", with(2, -1)},
      {"names beyond the end", with(2, 0x7F00)},
      {"a string table beyond the end", with(10, 0x7F00)},
      {"a negative count of extended strings", with(68, -2)},
      {"an extended table beyond the end", with(72, 0x4000)},
      {"a value beyond the extended table", with(76, 0x4000)},
      {"a name beyond the extended table", with(84, 0x4000)},
      {"a negative name offset", with(84, -1)},
      {"a name without its NUL", good.substr(0, good.size() - 1)},
      {"nothing but the magic number", good.substr(0, 2)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extended_strings(c.bytes), std::nullopt) << c.story;
  }

  // Every cut: before the extended part the entry holds none; from the end of its 10-byte
  // header on, which counts capabilities that are not there, it is malformed.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const auto strings = extended_strings(good.substr(0, size));
    if (size >= 64 + 10) {
      EXPECT_EQ(strings, std::nullopt) << "cut at " << size;
    } else if (strings) {
      EXPECT_TRUE(strings->empty()) << "cut at " << size;
    }
  }
  std::mt19937 random(18);
  for (int round = 0; round < 5000; ++round) {
    std::string scrambled = good;
    for (int flip = 0; flip < 3; ++flip) {
      scrambled[random() % scrambled.size()] = static_cast<char>(random() % 256);
    }
    extended_strings(scrambled);
  }
}

// The system's own xterm entries give xterm's cursor shapes. Debian's ncurses-base holds both, one
// in the legacy format and one with 32-bit numbers.
TEST(Terminfo, SystemEntriesOfXterm) {
  for (const char* type : {"xterm", "xterm-256color"}) {
    SCOPED_TRACE(type);
    const Strings strings = entry_strings(type, SearchPlaces{});
    ASSERT_FALSE(strings.empty()) << "no entry for " << type << " on this system";
    EXPECT_EQ(visible(strings.at("Ss")), visible(kXtermSetShape));
    EXPECT_EQ(visible(strings.at("Se")), visible(kXtermOwnShape));
    const CursorShapes shapes = cursor_shapes(strings.at("Ss"), strings.at("Se"));
    EXPECT_EQ(visible(shapes.underline), visible("\x1b[3 q"));
    EXPECT_EQ(visible(shapes.own), visible("\x1b[2 q"));
  }
}

// bce is the 29th boolean and ech the 38th string: set, absent, cancelled, or beyond the entry's
// counts; in either format. The system's xterm-256color has both, screen neither (GNU screen
// erases in its own colours unless told otherwise), vt220 ech alone.
TEST(Terminfo, ErasingOfTheEntry) {
  struct Case {
    const char* story;
    std::vector<char> booleans;
    std::size_t strings;  // how many strings the entry has; ech is the 38th
    bool ech_present;
    Erasing erasing;
  };
  const auto booleans_with = [](char bce, std::size_t count = 40) {
    std::vector<char> values(count, '\0');
    if (count > 28) values[28] = bce;
    return values;
  };
  const Case cases[] = {
      {"both", booleans_with(1), 40, true, {true, true}},
      {"bce alone", booleans_with(1), 40, false, {true, false}},
      {"ech alone", booleans_with(0), 40, true, {false, true}},
      {"bce cancelled", booleans_with(-2), 40, true, {false, true}},
      {"too few booleans and strings for either", booleans_with(1, 28), 37, true, {false, false}},
  };
  for (const bool wide : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.story) + (wide ? ", 32-bit numbers" : ""));
      HandMadeEntry entry;
      entry.wide_numbers = wide;
      entry.boolean_values = c.booleans;
      entry.strings.assign(c.strings, std::nullopt);
      if (c.ech_present && c.strings > 37) entry.strings[37] = "\x1b[%p1%dX";
      entry.strings[0] = "\x1b[Z";
      EXPECT_EQ(erasing_of(compiled(entry)), c.erasing);
    }
  }
  EXPECT_EQ(erasing_of("not an entry"), Erasing{});
  for (const auto& [type, erasing] :
       {std::pair{"xterm-256color", Erasing{true, true}},
        std::pair{"screen", Erasing{false, false}}, std::pair{"vt220", Erasing{false, true}}}) {
    SCOPED_TRACE(type);
    const std::optional<std::string> bytes = entry_bytes(type, SearchPlaces{});
    ASSERT_TRUE(bytes.has_value()) << "no entry for " << type << " on this system";
    EXPECT_EQ(erasing_of(*bytes), erasing);
  }
}

// The places in terminfo(5)'s order, each folder once, under the letter and the hex code; none
// for a type that would name a file elsewhere.
TEST(Terminfo, EntryFilesInSearchOrder) {
  const std::vector<std::string> fixed = {"/etc/terminfo/x/xt",       "/etc/terminfo/78/xt",
                                          "/lib/terminfo/x/xt",       "/lib/terminfo/78/xt",
                                          "/usr/share/terminfo/x/xt", "/usr/share/terminfo/78/xt"};
  const auto then_fixed = [&fixed](std::vector<std::string> first) {
    first.insert(first.end(), fixed.begin(), fixed.end());
    return first;
  };
  const std::string longest(255, 'x');
  struct Case {
    const char* story;
    std::string type;
    SearchPlaces places;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"nothing set", "xt", {}, fixed},
      {"every variable",
       "xt",
       {"/ti", "/home/u", "/a:/b"},
       then_fixed({"/ti/x/xt", "/ti/78/xt", "/home/u/.terminfo/x/xt", "/home/u/.terminfo/78/xt",
                   "/a/x/xt", "/a/78/xt", "/b/x/xt", "/b/78/xt"})},
      {"an empty folder in the list is the system's, which comes once",
       "xt",
       {std::nullopt, "", ":/a"},
       {"/usr/share/terminfo/x/xt", "/usr/share/terminfo/78/xt", "/a/x/xt", "/a/78/xt",
        "/etc/terminfo/x/xt", "/etc/terminfo/78/xt", "/lib/terminfo/x/xt", "/lib/terminfo/78/xt"}},
      {"an empty TERMINFO is no folder", "xt", {"", std::nullopt, std::nullopt}, fixed},
      {"a type with a slash", "../x/xt", {}, {}},
      {"a type of dots", "..", {}, {}},
      {"no type", "", {}, {}},
      {"a type as long as a file name may be",
       longest,
       {},
       {"/etc/terminfo/x/" + longest, "/etc/terminfo/78/" + longest, "/lib/terminfo/x/" + longest,
        "/lib/terminfo/78/" + longest, "/usr/share/terminfo/x/" + longest,
        "/usr/share/terminfo/78/" + longest}},
      {"a type longer than a file name", std::string(256, 'x'), {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_files(c.type, c.places), c.files) << c.story;
  }
}

// The first readable, well-formed entry on the path is taken: an earlier place wins, and a
// malformed file, a folder, a FIFO or an oversized file in an entry's place is passed over (the
// FIFO without waiting for a writer).
TEST(Terminfo, FirstReadableEntryOnThePath) {
  const ScratchFolder scratch;
  const std::filesystem::path& root = scratch.path();
  const auto put = [&root](const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories((root / path).parent_path());
    std::ofstream(root / path, std::ios::binary) << bytes;
  };
  const auto entry_with_own_shape = [](const std::string& own) {
    HandMadeEntry entry;
    entry.extended_strings = {{"Se", own}};
    return compiled(entry);
  };
  put("first/h/hof", "not an entry");
  std::filesystem::create_directories(root / "first/68/hof");  // a folder in an entry's place
  put("second/68/hof", entry_with_own_shape("second"));
  put("third/h/hof", entry_with_own_shape("third"));
  put("home/.terminfo/h/hof", entry_with_own_shape("home"));
  put("big/h/hof", entry_with_own_shape("big") + std::string(kMaxEntryBytes, '\0'));
  std::filesystem::create_directories(root / "fifo/h");
  ASSERT_EQ(mkfifo((root / "fifo/h/hof").c_str(), 0600), 0);

  const auto own_shape = [](const Strings& strings) {
    const auto found = strings.find("Se");
    return found == strings.end() ? std::string("(none)") : found->second;
  };
  const std::string dirs = (root / "fifo").string() + ":" + (root / "big").string() + ":" +
                           (root / "first").string() + ":" + (root / "second").string() + ":" +
                           (root / "third").string();
  EXPECT_EQ(own_shape(entry_strings("hof", {std::nullopt, std::nullopt, dirs})), "second");
  EXPECT_EQ(own_shape(entry_strings("hof", {(root / "third").string(), std::nullopt, dirs})),
            "third");
  EXPECT_EQ(own_shape(entry_strings("hof", {std::nullopt, (root / "home").string(), dirs})),
            "home");
  EXPECT_EQ(own_shape(entry_strings("hof", {(root / "first").string(), std::nullopt, ""})),
            "(none)");
}

// Only "%p1", "%d" and "%%" are taken, and padding is left out wherever it stands; anything
// else gives nothing.
TEST(Terminfo, ExpandedCapabilities) {
  struct Case {
    std::string capability;
    std::optional<int> parameter;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {kXtermSetShape, 3, "\x1b[3 q"},
      {kXtermSetShape, 12, "\x1b[12 q"},
      {kXtermOwnShape, std::nullopt, kXtermOwnShape},
      {"\x1b[2 q$<5>", std::nullopt, "\x1b[2 q"},
      {"\x1b[2 q$<2.5*/>", std::nullopt, "\x1b[2 q"},
      // Padding in the middle: every byte after it is kept, a parameter's code included.
      {"\x1b[$<5>2 q", std::nullopt, "\x1b[2 q"},
      {"\x1b[%p1$<2*>%d q", 3, "\x1b[3 q"},
      {"\x1b[$<1>$<2/>2 q", std::nullopt, "\x1b[2 q"},
      {"a$<x>b", std::nullopt, "a$<x>b"},
      {"100%%", std::nullopt, "100%"},
      {"%p1%d%p1%d", 4, "44"},
      {kXtermSetShape, std::nullopt, std::nullopt},
      {"\x1b[%d q", 3, std::nullopt},
      {"\x1b[%p2%d q", 3, std::nullopt},
      {"\x1b[%i%p1%d q", 3, std::nullopt},
      {"\x1b[%p1%{1}%+%d q", 3, std::nullopt},
      {"\x1b[%", std::nullopt, std::nullopt},
      {std::string(kMaxCapabilityBytes + 1, 'x'), std::nullopt, std::nullopt},
      {std::string(kMaxCapabilityBytes, 'x'), std::nullopt, std::string(kMaxCapabilityBytes, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expanded(c.capability, c.parameter), c.bytes) << visible(c.capability);
  }
}

// Only DECSCUSR itself counts as a cursor shape: no other sequence, nothing before or after it.
TEST(Terminfo, CursorShapeSequences) {
  struct Case {
    std::string bytes;
    bool shape;
  };
  const Case cases[] = {
      {"\x1b[2 q", true},
      {"\x1b[ q", true},
      {"\x1b[12 q", true},
      {"\x1b[2q", false},
      {"\x1b[2;3 q", false},
      {"\x1b]2 q", false},
      {"x\x1b[2 q", false},
      {"\x1b[2 q\x1b[c", false},
      {"\x1b[a q", false},
      {"\x1b[?12l", false},
      {"\x1b]0;title\x07", false},
      {"\x1b[", false},
      {" q", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_cursor_shape(c.bytes), c.shape) << visible(c.bytes);
  }
}

// The underline only through an Ss that shapes the cursor; the own shape through an Se that
// does, else DECSCUSR 0 where the underline is set, else nothing: a capability that cannot be
// expanded, or sends anything but a shape (a title, a query), counts as absent.
TEST(Terminfo, CursorShapesFromTheCapabilities) {
  struct Case {
    std::optional<std::string> set_shape;
    std::optional<std::string> own_shape;
    std::string underline;
    std::string own;
  };
  const std::string title = "\x1b]0;%p1%d\x07";
  const Case cases[] = {
      {kXtermSetShape, kXtermOwnShape, "\x1b[3 q", "\x1b[2 q"},
      {kXtermSetShape, std::nullopt, "\x1b[3 q", "\x1b[0 q"},
      {std::nullopt, kXtermOwnShape, "", "\x1b[2 q"},
      {std::nullopt, std::nullopt, "", ""},
      {"\x1b[%p2%d q", "\x1b[%p1%d q", "", ""},
      {kXtermSetShape, "", "\x1b[3 q", "\x1b[0 q"},
      {title, std::nullopt, "", ""},
      {title, kXtermOwnShape, "", "\x1b[2 q"},
      {std::nullopt, "\x1b[?12l", "", ""},
      {kXtermSetShape, "\x1b[c", "\x1b[3 q", "\x1b[0 q"},
      {"\x1b[%p1%d q\x1b]2;x\x07", "\x1b]2;x\x07", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.set_shape.value_or("(none)")) + " " +
                 visible(c.own_shape.value_or("(none)")));
    const CursorShapes shapes = cursor_shapes(c.set_shape, c.own_shape);
    EXPECT_EQ(visible(shapes.underline), visible(c.underline));
    EXPECT_EQ(visible(shapes.own), visible(c.own));
  }
}

}  // namespace
}  // namespace hof::terminfo
