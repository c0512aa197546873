// The language of the programs' own texts (their help, their usage errors, the converter's
// messages), chosen from the environment as gettext chooses it: German for a German locale,
// English otherwise. The texts of the programs' screens are German whatever the locale.
#pragma once

#include <string_view>

namespace console {

enum class Language { kEnglish, kGerman };

// The language for these variables' values (null or empty: unset). The locale is the first set
// of LC_ALL, LC_MESSAGES and LANG; unset, "C" or "POSIX", it gives English and LANGUAGE does not
// count. Otherwise the first language of the list in LANGUAGE that there are texts for (de or
// en, each with or without a country, codeset or modifier) decides, and without one the
// locale's own language does.
Language LanguageOf(const char* language, const char* lc_all, const char* lc_messages,
                    const char* lang);

// The language of this process's environment, read once.
Language MessageLanguage();

// `english` or `german`, as the environment's language asks.
inline std::string_view InLanguage(std::string_view english, std::string_view german) {
  return MessageLanguage() == Language::kGerman ? german : english;
}

}  // namespace console
