/*
 * Turns a DOS file name into a host path in two steps. Parsing works on the text alone: it checks
 * the drive and characters, resolves dot parts, cuts names to 8.3 in upper case and yields either
 * a path or a fault number. Locating then walks the parts from the host's current directory,
 * listing one directory at a time to find the real spelling of an entry whose case may differ. No
 * state is kept between calls.
 */
#include "services/dos_name.h"

#include "host/file_system.h"

namespace hof {
namespace {

constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|*?";

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_refused(char c) {
  // Without the cast, a signed char from 128 up would be negative and be refused as a control
  // code.
  return static_cast<unsigned char>(c) < 32 || kRefusedCharacters.find(c) != std::string_view::npos;
}

// A ninth character before any dot gets a dot in front of it; behind the first dot at most
// three characters stay.
std::string fit_to_8_3(std::string part) {
  // LONGFILENAME becomes LONGFILE.NAME and is then cut to LONGFILE.NAM.
  auto dot = part.find('.');
  if ((dot == std::string::npos && part.size() > 8) || (dot != std::string::npos && dot > 8)) {
    part.insert(8, 1, '.');
    dot = 8;
  }
  if (dot != std::string::npos && part.size() > dot + 4) part.resize(dot + 4);
  return part;
}

// The entry that stands for a DOS part: one spelled exactly so, else the first in byte order.
const std::string* matching_entry(const std::vector<std::string>& names, const std::string& part) {
  // The result points into names, so the listing must outlive its use.
  const std::string* best = nullptr;
  for (const auto& name : names) {
    if (name == part) return &name;
    if (same_ignoring_case(name, part) && (best == nullptr || name < *best)) best = &name;
  }
  return best;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "." ? name : directory + "/" + name;
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::variant<DosPath, FaultNumber> parse_dos_path(std::string_view name) {
  if (name.empty()) return kBadFileNameOrNumber;
  std::string_view rest = name;
  // The prefix comes off before the character check, which refuses a colon anywhere else.
  if (name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0])) {
    if (upper(name[0]) != kCurrentDrive[0]) return kDeviceUnavailable;
    rest.remove_prefix(2);
  }
  for (const char c : rest) {
    if (is_refused(c)) return kBadFileName;
  }
  // A name with a leading separator and one without give the same path; a second separator leaves
  // an empty part, which is refused.
  if (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);

  DosPath path;
  while (!rest.empty()) {
    std::size_t length = 0;
    while (length < rest.size() && !is_separator(rest[length])) ++length;
    std::string part;
    for (const char c : rest.substr(0, length)) part += upper(c);
    rest.remove_prefix(length);
    if (!rest.empty()) {
      rest.remove_prefix(1);
      if (rest.empty()) return kBadFileName;  // a name that ends in a separator
    }
    if (part.empty()) return kBadFileName;
    if (part == ".") continue;
    if (part == "..") {
      // Resolved on the text alone: A\..\B.TXT gives B.TXT even if no directory A exists.
      if (path.parts.empty()) return kPathNotFound;
      path.parts.pop_back();
      continue;
    }
    path.parts.push_back(fit_to_8_3(std::move(part)));
  }

  path.full = std::string(kCurrentDrive) + "\\";
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) path.full += '\\';
    path.full += path.parts[i];
  }
  // Measured after the dot parts are resolved and the names cut, so a longer spelling can still
  // pass.
  if (path.full.size() > kMaxDosPathLength) return kBadFileName;
  return path;
}

DosPath make_dos_path(std::string_view name, Place place) {
  auto parsed = parse_dos_path(name);
  // This relies on raise_fault not returning: std::get would throw on a variant that holds a
  // fault.
  if (const FaultNumber* fault = std::get_if<FaultNumber>(&parsed)) raise_fault(*fault, place);
  return std::get<DosPath>(std::move(parsed));
}

HostFile locate_host_file(FileSystem& files, const DosPath& path) {
  if (path.parts.empty()) return HostFile{".", HostMatch::found};
  std::string directory = ".";
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    const std::string& part = path.parts[i];
    const bool last = i + 1 == path.parts.size();
    const DirectoryListing listing = files.list_directory(directory);
    if (listing.refusal == FileRefusal::not_found ||
        listing.refusal == FileRefusal::path_not_found) {
      return HostFile{"", HostMatch::directory_missing};
    }
    // A listing that failed part way (a read error) holds no names to go by, and the DOS name
    // could miss the file that stands there in other letters: the failure is the answer.
    if (listing.refusal != FileRefusal::none && listing.refusal != FileRefusal::access_denied) {
      return HostFile{"", HostMatch::refused, listing.refusal};
    }
    if (listing.refusal == FileRefusal::access_denied) {
      // The real spellings from here on cannot be looked up, so the remaining parts are appended
      // in their upper-case DOS form.
      for (std::size_t j = i; j < path.parts.size(); ++j) {
        directory = joined(directory, path.parts[j]);
      }
      return HostFile{directory, HostMatch::unlisted};
    }
    const std::string* entry = matching_entry(listing.names, part);
    if (last) {
      return entry != nullptr ? HostFile{joined(directory, *entry), HostMatch::found}
                              : HostFile{joined(directory, part), HostMatch::missing};
    }
    // A missing entry before the last part is a missing directory; for the last part the path is
    // still returned, with the DOS spelling.
    if (entry == nullptr) return HostFile{"", HostMatch::directory_missing};
    directory = joined(directory, *entry);
  }
  return HostFile{directory, HostMatch::found};  // not reached: the last part returns above
}

std::optional<std::string> find_host_file(FileSystem& files, std::string_view name) {
  const auto parsed = parse_dos_path(name);
  const DosPath* path = std::get_if<DosPath>(&parsed);
  if (path == nullptr) return std::nullopt;
  HostFile file = locate_host_file(files, *path);
  // An unlisted path counts as well, so a result does not prove that the file exists.
  if (file.match == HostMatch::found || file.match == HostMatch::unlisted) {
    return std::move(file.path);
  }
  return std::nullopt;
}

}  // namespace hof
