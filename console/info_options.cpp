#include "console/info_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {

InfoOption InfoOptionOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return InfoOption::kHelp;
  if (argument == "--version" || argument == "-V") return InfoOption::kVersion;
  return InfoOption::kNone;
}

std::string VersionText(std::string_view name) {
  return std::string(name) + " " ZK_VERSION "\n";
}

int WriteToStandardOutput(std::string_view program, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const std::string message = std::string(program) + ": cannot write to standard output: " +
                                  std::strerror(put < 0 ? errno : EIO) + "\n";
      if (::write(STDERR_FILENO, message.data(), message.size()) < 0) {
        // Nothing is left to tell the user with.
      }
      return 1;
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::string_view program,
                                    std::string_view usage) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  switch (InfoOptionOf(argv[1])) {
    case InfoOption::kHelp:
      return WriteToStandardOutput(program, usage);
    case InfoOption::kVersion:
      return WriteToStandardOutput(program, VersionText(program));
    case InfoOption::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace console
