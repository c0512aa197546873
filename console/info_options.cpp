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

bool WriteWhole(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

int WriteToStandardOutput(std::string_view program, std::string_view text) {
  if (WriteWhole(STDOUT_FILENO, text)) return 0;
  const std::string message =
      std::string(program) + ": cannot write to standard output: " + std::strerror(errno) + "\n";
  if (!WriteWhole(STDERR_FILENO, message)) {
    // Nothing is left to tell the user with.
  }
  return 1;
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
