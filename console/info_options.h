// The two questions every program answers without starting: --help (-h) and --version (-V).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/message_language.h"

namespace console {

enum class InfoOption { kNone, kHelp, kVersion };

// Which of the two an argument asks, by its exact text.
InfoOption InfoOptionOf(std::string_view argument);

// The version line: "NAME VERSION" and a line end.
std::string VersionText(std::string_view name);

// What an errno value means, in `language`, or in the language of the programs' own texts.
std::string_view ErrorText(int errno_value, Language language);
std::string_view ErrorText(int errno_value);

// Writes all of `bytes` to `fd`, again after a signal or a partial write; false when the
// descriptor takes no more (errno says why).
bool WriteWhole(int fd, std::string_view bytes);

// Writes text to standard output; gives 0, or 1 after a line on standard error when the text
// could not be written whole.
int WriteToStandardOutput(std::string_view program, std::string_view text);

// When the first argument is exactly one of the four, writes the usage or the version line to
// standard output and gives the exit code; otherwise nothing, and the program runs as usual.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::string_view program,
                                    std::string_view usage);

}  // namespace console
