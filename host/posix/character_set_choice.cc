#include "host/posix/character_set_choice.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "screen/cp437_glyphs.h"

namespace hof {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The codeset that the system gives for the locale of the environment, or "" when it does not
// know that locale. The process's own locale is put back as it was, so no other code sees a
// change.
std::string system_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

constexpr std::size_t kLongestCharacter = 16;  // bytes of one character in any codeset

}  // namespace

TerminalEnvironment terminal_environment() {
  TerminalEnvironment environment{variable("LC_ALL"), variable("LC_CTYPE"), variable("LANG"),
                                  variable("TERM"), ""};
  if (needs_system_codeset(environment)) environment.system_codeset = system_codeset();
  return environment;
}

std::optional<CodesetEncoder> codeset_encoder(const std::string& codeset) {
  const iconv_t opened = iconv_open(codeset.c_str(), "UTF-8");
  if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const std::shared_ptr<void> converter(opened, [](void* handle) { iconv_close(handle); });
  return CodesetEncoder([converter](char32_t character) -> std::string {
    std::string in = utf8_of(character);
    char out[kLongestCharacter];
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out;
    std::size_t out_left = sizeof out;
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    // A count above 0 is of characters that were replaced by a stand-in of the converter's own.
    const std::size_t replaced = iconv(converter.get(), &in_at, &in_left, &out_at, &out_left);
    if (replaced != 0 || in_left != 0) return "";
    return std::string(out, static_cast<std::size_t>(out_at - out));
  });
}

GlyphTable terminal_glyph_table() {
  const CharacterSetChoice choice = choose_character_set(terminal_environment());
  if (choice.set != CharacterSet::eight_bit) return GlyphTable(choice.set);
  if (auto encoder = codeset_encoder(choice.codeset)) {
    return GlyphTable(CharacterSet::eight_bit, *encoder);
  }
  return GlyphTable(CharacterSet::ascii);
}

}  // namespace hof
