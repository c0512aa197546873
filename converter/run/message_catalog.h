// The converter's messages in the language of its own texts (console/message_language.h). The
// messages are made in English, where they arise, in the run and in the formats alike; the
// catalog holds their German forms as patterns, each hole standing for a name (kept as it is),
// a number, or a text that is itself looked up. A message the catalog does not know stays
// English.
#pragma once

#include <string>
#include <string_view>

#include "console/message_language.h"

namespace converter {

// `message` in `language`.
std::string Localized(std::string_view message, console::Language language);

// `message` in the language of the environment.
inline std::string Localized(std::string_view message) {
  return Localized(message, console::MessageLanguage());
}

}  // namespace converter
