// The terminal's own description, read from its compiled terminfo entry without a terminal
// library: the entry of TERM, looked for where terminfo(5) says, in the compiled format of
// term(5) (the legacy one, with 16-bit numbers, and the one with 32-bit numbers). The run takes
// the cursor's shapes from it, two of the extended string capabilities: Ss, which sets a
// shape by its DECSCUSR number, and Se, which gives the terminal its own shape back; and how
// it erases (bce and ech, see screen/frame_painter.h). A type without a readable, well-formed
// entry has none of them: its cursor's shape is never touched, and only blanks in its own
// colours are erased, a row's tail or the screen at a time.
//
// The entry is read once, at the start, and the bytes it gives are kept: the hand-back that the
// stop and crash handlers send is built from them beforehand.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/renderer.h"

namespace hof::terminfo {

// A compiled entry larger than this is not read (the format's own limit for an entry with
// extended capabilities).
inline constexpr std::size_t kMaxEntryBytes = 32768;
// A capability whose bytes would be longer than this is taken as absent: a shape takes a few.
inline constexpr std::size_t kMaxCapabilityBytes = 32;

// The environment variables that tell where the entries stand; nullopt for one not set.
struct SearchPlaces {
  std::optional<std::string> terminfo;       // TERMINFO
  std::optional<std::string> home;           // HOME
  std::optional<std::string> terminfo_dirs;  // TERMINFO_DIRS
};

// The variables as the process received them.
SearchPlaces search_places();

// The files that may hold the entry of the terminal type, in the order searched: in $TERMINFO,
// in ~/.terminfo, in each folder of $TERMINFO_DIRS (an empty one standing for
// /usr/share/terminfo), in /etc/terminfo, /lib/terminfo and /usr/share/terminfo; each folder
// once, and in each the file under the type's first character, then under that character's
// two hexadecimal digits. None for a type that is empty, "." or "..", holds a "/" (it would name
// a file elsewhere) or is longer than a file name can be.
std::vector<std::string> entry_files(std::string_view terminal_type, const SearchPlaces& places);

// The extended string capabilities of a compiled entry, by name; absent and cancelled ones are
// left out. nullopt when the bytes are not a well-formed entry: every count, offset and string
// is checked against the bytes, so that no entry, however made, is read beyond its end.
std::optional<std::map<std::string, std::string>> extended_strings(std::string_view entry);

// The bytes that a capability sends, with one numeric parameter or none. Of the parameter
// language only what a cursor shape needs is taken: "%p1" pushes the parameter, "%d" writes the
// number pushed last in decimal, "%%" writes a "%". Padding ("$<5>", "$<2.5*/>": "$<", then
// only digits, ".", "*" and "/", then ">") is left out, as a terminal that needs no delays takes
// it; a "$<" without such an end is sent as it stands. nullopt for any other code, a "%p1"
// without a parameter, a "%d" with nothing pushed, or more than kMaxCapabilityBytes bytes.
std::optional<std::string> expanded(std::string_view capability, std::optional<int> parameter);

// Whether the bytes set the cursor's shape, and do nothing else: DECSCUSR, "ESC [ Ps SP q",
// its number of decimal digits only (none standing for 0).
bool is_cursor_shape(std::string_view bytes);

// The cursor's shapes as the two capabilities give them. A capability counts only when it
// expands to a cursor shape (is_cursor_shape); anything else in it (a title string, a query)
// counts as absent and never reaches the terminal. The underline through Ss, none without it;
// the terminal's own shape through Se, used without a parameter; without Se, DECSCUSR 0 where
// the run sets the underline, and nothing where it never touches the shape.
CursorShapes cursor_shapes(const std::optional<std::string>& set_shape,
                           const std::optional<std::string>& own_shape);

// What a compiled entry says of erasing: its boolean bce ("back_color_erase", the 29th) and
// whether it holds the string ech ("erase_chars", the 38th). Neither for an entry that is not
// well formed.
Erasing erasing_of(std::string_view entry);

// The bytes of the first of the type's entry files that is a readable, well-formed entry (a
// regular file, read without waiting); nullopt when none is.
std::optional<std::string> entry_bytes(std::string_view terminal_type, const SearchPlaces& places);

// The extended string capabilities of that entry; empty when there is none.
std::map<std::string, std::string> entry_strings(std::string_view terminal_type,
                                                 const SearchPlaces& places);

// What the run takes from the description of the terminal that TERM names, read once.
struct Description {
  CursorShapes shapes;
  Erasing erasing;
};
Description terminal_description();

}  // namespace hof::terminfo
