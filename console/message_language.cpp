#include "console/message_language.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace console {
namespace {

bool Set(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// The language part of a locale or LANGUAGE entry: "de_AT.UTF-8@euro" gives "de".
std::string_view LanguagePart(std::string_view name) {
  return name.substr(0, name.find_first_of("_.@"));
}

// The language of the texts there are for a language part, if any.
std::optional<Language> KnownLanguage(std::string_view part) {
  if (part == "de") return Language::kGerman;
  if (part == "en") return Language::kEnglish;
  return std::nullopt;
}

}  // namespace

Language LanguageOf(const char* language, const char* lc_all, const char* lc_messages,
                    const char* lang) {
  const char* locale = Set(lc_all) ? lc_all : Set(lc_messages) ? lc_messages : lang;
  if (!Set(locale)) return Language::kEnglish;
  const std::string_view name = locale;
  if (name == "C" || name == "POSIX") return Language::kEnglish;
  if (Set(language)) {
    std::string_view list = language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      if (const auto known = KnownLanguage(LanguagePart(list.substr(0, colon)))) return *known;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
    return Language::kEnglish;  // none of the list has texts: the untranslated ones
  }
  return KnownLanguage(LanguagePart(name)).value_or(Language::kEnglish);
}

Language MessageLanguage() {
  static const Language language = LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                              std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  return language;
}

}  // namespace console
