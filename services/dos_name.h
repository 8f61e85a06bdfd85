// File names as the program knows them: the DOS form of a name (drive, upper-case 8.3 parts)
// and the host file that it stands for.
//
// The working directory plays the root of the one drive there is, "C:". A name is upper-cased
// (a to z only), split at "\" and "/", and each part fitted to 8.3; its DOS path, such as
// "C:\ZUZAVU.VUZ", is what tells two channels that they hold the same file. The host file is
// then found by matching each part against the entries of its directory without regard to
// ASCII case, so "ZUzavu.vuz" opens zuzavu.vuz, ZUZAVU.VUZ or ZuZaVu.VuZ; a part that matches
// nothing stands for its upper-case DOS name, under which a new file is made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/file_system.h"
#include "services/run_error.h"

namespace hof {

inline constexpr std::string_view kCurrentDrive = "C:";
inline constexpr std::size_t kMaxDosPathLength = 129;

struct DosPath {
  std::string full;                // "C:\SUB\ZUZAVU.VUZ"; "C:\" for the root itself
  std::vector<std::string> parts;  // {"SUB", "ZUZAVU.VUZ"}: the parts below the root
  friend bool operator==(const DosPath&, const DosPath&) = default;
};

// Whether two names are equal without regard to ASCII case (a to z and A to Z alone).
bool same_ignoring_case(std::string_view a, std::string_view b);

// The DOS path of a name, or the fault that the name raises at an open:
// 52 an empty name; 68 a drive other than the current one; 64 a refused character (a control
// character, one of "+,;<=>[]|*? and a colon other than after the drive letter), an empty part
// ("A\\B", "SUB\") or a DOS path longer than 129 characters; 76 a ".." that would climb above
// the root.
std::variant<DosPath, FaultNumber> parse_dos_path(std::string_view name);

// parse_dos_path, raising its fault at the place.
DosPath make_dos_path(std::string_view name, Place place);

// How the last part of a DOS path was found among the entries of its directory.
enum class HostMatch {
  found,              // an entry matched
  missing,            // no entry matched: path holds the part's DOS name
  unlisted,           // a directory may not be listed (no read access): path holds the DOS names
  refused,            // a directory's listing failed otherwise; refusal says why, path is empty
  directory_missing,  // a directory part matched no entry; path is empty
};

// The host file of a DOS path, relative to the working directory.
struct HostFile {
  std::string path;  // "sub/ZuZaVu.vuz"; "." for the root
  HostMatch match = HostMatch::missing;
  FileRefusal refusal = FileRefusal::none;  // refused only
};

// Matches the parts of the path against the directory entries. Where several entries match a
// part, one spelled exactly as the part wins, else the first in byte order. A directory that
// may not be listed (no read permission) is taken to hold the part under its DOS name; one whose
// listing fails otherwise (a read error part way) is refused, with the listing's refusal.
HostFile locate_host_file(FileSystem& files, const DosPath& path);

// The host path of an existing file of the given name, found as the line files find a file to
// read: nullopt when the name breaks the name rules, a part of it matches no entry or a
// directory's listing fails. The file may still turn out not to open (a directory, no
// permission, a directory that is not listed).
std::optional<std::string> find_host_file(FileSystem& files, std::string_view name);

}  // namespace hof
