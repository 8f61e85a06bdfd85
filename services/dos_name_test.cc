#include "services/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "host/fake/file_system.h"
#include "tests/support/callers_place.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

struct NameCase {
  std::string name;
  std::string full;  // the expected DOS path, or empty when a fault is expected
  int fault = 0;
};

std::string describe(const std::variant<DosPath, FaultNumber>& parsed) {
  if (const auto* path = std::get_if<DosPath>(&parsed)) return path->full;
  return "fault " + std::to_string(std::get<FaultNumber>(parsed));
}

std::string repeated_parts(int count, const std::string& part) {
  std::string name;
  for (int i = 0; i < count; ++i) name += part + "\\";
  return name;
}

// Names match without regard to ASCII case, letters alone: "@" is not "`", nor "[" "{", nor an
// 8-bit letter its neighbour 32 codes away; names of different lengths never match.
TEST(DosNameTest, SameIgnoringCaseFoldsAsciiLettersOnly) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"ZUzavu.vuz", "zuzavu.VUZ", true},
      {"/C", "/c", true},
      {"", "", true},
      {"type", "typ", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC9", "\xE9", false},
      {"A.B", "a,b", false},
      {"az", "AZ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

// Names become upper-case 8.3 DOS paths on the current drive, or the fault they break.
TEST(DosNameTest, NamesGiveTheirDosPathOrFault) {
  const std::string deep = repeated_parts(13, "ABCDEFGH");  // "C:\" plus these is 120 characters
  const NameCase cases[] = {
      {"ZUzavu.vuz", "C:\\ZUZAVU.VUZ"},
      {"newhof.asc", "C:\\NEWHOF.ASC"},
      {"c:newhof.asc", "C:\\NEWHOF.ASC"},
      {"C:\\newhof.asc", "C:\\NEWHOF.ASC"},
      {"/newhof.asc", "C:\\NEWHOF.ASC"},
      {"sub/../.\\newhof.asc", "C:\\NEWHOF.ASC"},
      {"sub/inner\\file", "C:\\SUB\\INNER\\FILE"},
      {"abcdefghij", "C:\\ABCDEFGH.IJ"},
      {"bulletin.txt", "C:\\BULLETIN.TXT"},  // a full eight before the dot stays as it is
      {"abcdefghijklm.txt", "C:\\ABCDEFGH.IJK"},
      {"name.text", "C:\\NAME.TEX"},
      {"my file.t t", "C:\\MY FILE.T T"},
      {"\xe4\xf6x.\x81", "C:\\\xe4\xf6X.\x81"},  // only a to z change
      {"C:", "C:\\"},
      {"\\", "C:\\"},
      {"con", "C:\\CON"},                                 // device names are ordinary names here
      {std::string(300, 'a'), "C:\\AAAAAAAA.AAA"},        // the limit is on the DOS form
      {deep + "abcde.fgh", "C:\\" + deep + "ABCDE.FGH"},  // 129 characters
      {deep + "abcdef.ghi", "", kBadFileName},            // 130 characters
      {"", "", kBadFileNameOrNumber},
      {"D:newhof.asc", "", kDeviceUnavailable},
      {"z:\\x<y", "", kDeviceUnavailable},
      {"..", "", kPathNotFound},
      {"sub\\..\\..\\x", "", kPathNotFound},
      {"a\\\\b", "", kBadFileName},
      {"sub\\", "", kBadFileName},
      {"1:x", "", kBadFileName},
      {"a:b:c", "", kDeviceUnavailable},
      {"c:b:c", "", kBadFileName},
      {"a\x01", "", kBadFileName},
      {"a\tb", "", kBadFileName},
      {std::string("a\0b", 3), "", kBadFileName},
  };
  for (const auto& row : cases) {
    const auto parsed = parse_dos_path(row.name);
    const std::string expected = row.fault == 0 ? row.full : "fault " + std::to_string(row.fault);
    EXPECT_EQ(describe(parsed), expected) << "name: " << row.name;
  }
}

// Every refused character is fault 64, wherever it stands.
TEST(DosNameTest, RefusedCharactersAreBadFileName) {
  for (const char c : std::string("\"+,:;<=>[]|*?\x1f")) {
    const std::string name = std::string("ab") + c + "c.txt";
    EXPECT_EQ(describe(parse_dos_path(name)), "fault 64") << "character " << int(c);
  }
}

// make_dos_path raises the fault at the caller's place.
TEST(DosNameTest, MakeDosPathRaisesAtTheSite) {
  EXPECT_TRUE(
      raises_at_callers_place(kBadFileName, [](Place place) { make_dos_path("a*b", place); }));
}

struct LocateCase {
  std::vector<std::string> host_files;
  std::string name;
  std::string path;
  HostMatch match;
};

// Parts match host entries without regard to case; a part that matches nothing keeps its DOS name.
TEST(DosNameTest, LocatesHostFilesIgnoringCase) {
  const LocateCase cases[] = {
      {{"zuzavu.vuz"}, "ZUzavu.vuz", "zuzavu.vuz", HostMatch::found},
      {{"ZUZAVU.VUZ"}, "ZUzavu.vuz", "ZUZAVU.VUZ", HostMatch::found},
      {{"ZuZaVu.VuZ"}, "ZUzavu.vuz", "ZuZaVu.VuZ", HostMatch::found},
      {{"zuzavu.vuz", "ZUZAVU.VUZ"}, "zuzavu.vuz", "ZUZAVU.VUZ", HostMatch::found},
      {{"zuzavu.vuz", "Zuzavu.vuz"}, "ZUZAVU.VUZ", "Zuzavu.vuz", HostMatch::found},
      {{"zuzavu.vuz"}, "newhof.asc", "NEWHOF.ASC", HostMatch::missing},
      {{"Boards/Old/zuzavu.vuz"},
       "boards\\old\\ZUZAVU.VUZ",
       "Boards/Old/zuzavu.vuz",
       HostMatch::found},
      {{"Boards/x"}, "BOARDS/newhof.asc", "Boards/NEWHOF.ASC", HostMatch::missing},
      {{"Bulletins/x"}, "bulletins/x", "", HostMatch::directory_missing},  // BULLETIN.S
      {{"zuzavu.vuz"}, "nowhere\\zuzavu.vuz", "", HostMatch::directory_missing},
      {{"zuzavu.vuz"}, "zuzavu.vuz\\x", "", HostMatch::directory_missing},
      {{"zuzavu.vuz"}, "C:\\", ".", HostMatch::found},
      {{"zuzavu.vuzzz"},
       "zuzavu.vuzzz",
       "ZUZAVU.VUZ",
       HostMatch::missing},  // no 8.3 fitting of host names
  };
  for (const auto& row : cases) {
    FakeFileSystem files;
    for (const auto& file : row.host_files) files.add_file(file, "x");
    const HostFile host = locate_host_file(files, make_dos_path(row.name, kTestPlace));
    EXPECT_EQ(host.path, row.path) << "name: " << row.name;
    EXPECT_EQ(host.match, row.match) << "name: " << row.name;
  }
}

// A directory that cannot be listed is taken to hold the file under its DOS name.
TEST(DosNameTest, UnlistedDirectoryFallsBackToDosName) {
  FakeFileSystem files;
  files.add_file("sub/zuzavu.vuz", "x");
  files.refuse(".", FakeFileSystem::Call::list, FileRefusal::access_denied);
  const HostFile host = locate_host_file(files, make_dos_path("sub\\zuzavu.vuz", kTestPlace));
  EXPECT_EQ(host.path, "SUB/ZUZAVU.VUZ");
  EXPECT_EQ(host.match, HostMatch::unlisted);
}

// find_host_file finds an existing file as the line files do, and nothing else.
TEST(DosNameTest, FindHostFileFindsOnlyExistingFiles) {
  FakeFileSystem files;
  files.add_file("NewHof.Asc", "x");
  EXPECT_EQ(find_host_file(files, "newhof.asc"), "NewHof.Asc");
  EXPECT_EQ(find_host_file(files, "newhof.ans"), std::nullopt);
  EXPECT_EQ(find_host_file(files, "new*.asc"), std::nullopt);
  EXPECT_EQ(find_host_file(files, "d:newhof.asc"), std::nullopt);
  EXPECT_EQ(find_host_file(files, "sub\\newhof.asc"), std::nullopt);
  EXPECT_TRUE(files.record().created.empty());
}

}  // namespace
}  // namespace hof
