/*
 * Turns the locale variables and TERM into one character set by comparing strings only. The TERM
 * test comes first and settles the matter alone; otherwise a codeset name, from the system or cut
 * out of the locale's name, is normalised and looked up in the tables. needs_system_codeset()
 * repeats the early steps of choose_character_set(), so a change to the order or tests of one has
 * to be matched in the other.
 */
#include "screen/character_set.h"

#include <array>
#include <cctype>
#include <string_view>

namespace hof {
namespace {

// Terminal types of PC ANSI terminals: the exact names, then the prefixes of families.
constexpr std::array<std::string_view, 2> kPcAnsiTerminals = {"ansi", "ansi-bbs"};
// "ansi" must not move here: as a prefix it would also catch "ansi-m", which is to follow its
// locale.
constexpr std::array<std::string_view, 3> kPcAnsiFamilies = {"ansi.sys", "pcansi", "syncterm"};

// Codeset names as compare_form() leaves them.
constexpr std::array<std::string_view, 2> kCp437Names = {"cp437", "ibm437"};
constexpr std::string_view kUtf8Name = "utf8";
// Only "-" and "_" are dropped, so "ANSI_X3.4-1968" keeps its dot and becomes "ansix3.41968".
constexpr std::array<std::string_view, 5> kAsciiNames = {"ansix3.41968", "ascii", "usascii",
                                                         "iso646us", "646"};

bool names_pc_ansi_terminal(std::string_view term) {
  for (std::string_view name : kPcAnsiTerminals) {
    if (term == name) return true;
  }
  for (std::string_view family : kPcAnsiFamilies) {
    if (term.starts_with(family)) return true;
  }
  return false;
}

// Lower case, without the "-" and "_" that spellings of one codeset differ in.
std::string compare_form(std::string_view codeset) {
  std::string form;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    // The cast keeps bytes above 127 from reaching tolower() as negative values, which is
    // undefined.
    form += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return form;
}

// The codeset written in a locale's name: between the "." and the "@" or the end.
std::string_view codeset_in_name(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = locale.substr(dot + 1);
  // Without "@", find() gives npos and substr() keeps the rest. The result views the caller's
  // string, which must outlive it.
  return codeset.substr(0, codeset.find('@'));
}

template <std::size_t N>
bool is_one_of(const std::string& form, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    if (form == name) return true;
  }
  return false;
}

}  // namespace

std::string character_type_locale(const TerminalEnvironment& environment) {
  for (const std::string* variable :
       {&environment.lc_all, &environment.lc_ctype, &environment.lang}) {
    if (!variable->empty()) return *variable;
  }
  return "C";
}

CharacterSetChoice choose_character_set(const TerminalEnvironment& environment) {
  if (names_pc_ansi_terminal(environment.term)) return {CharacterSet::cp437, ""};
  const std::string locale = character_type_locale(environment);
  const std::string codeset = !environment.system_codeset.empty()
                                  ? environment.system_codeset
                                  : std::string(codeset_in_name(locale));
  const std::string form = compare_form(codeset);
  // "C", "POSIX" and "en_US" have no dot, so without a system codeset they arrive here empty.
  if (form.empty() || is_one_of(form, kAsciiNames)) return {CharacterSet::ascii, ""};
  if (is_one_of(form, kCp437Names)) return {CharacterSet::cp437, ""};
  if (form == kUtf8Name) return {CharacterSet::utf8, ""};
  // The codeset goes out in its original spelling, "ISO-8859-15" rather than "iso885915".
  return {CharacterSet::eight_bit, codeset};
}

bool needs_system_codeset(const TerminalEnvironment& environment) {
  if (names_pc_ansi_terminal(environment.term)) return false;
  const std::string locale = character_type_locale(environment);
  if (locale == "C" || locale == "POSIX") return false;
  return compare_form(codeset_in_name(locale)) != kUtf8Name;
}

}  // namespace hof
