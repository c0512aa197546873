#include "console/info_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/message_language.h"

namespace console {

std::string_view ErrorText(int errno_value) {
  return ErrorText(errno_value, MessageLanguage());
}

std::string_view ErrorText(int errno_value, Language language) {
  if (language == Language::kGerman) {
    switch (errno_value) {
      case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
      case EACCES:
        return "Keine Berechtigung";
      case EPERM:
        return "Nicht erlaubt";
      case EISDIR:
        return "Ist ein Verzeichnis";
      case ENOTDIR:
        return "Ist kein Verzeichnis";
      case ENAMETOOLONG:
        return "Dateiname zu lang";
      case ELOOP:
        return "Zu viele Ebenen symbolischer Links";
      case EIO:
        return "Ein-/Ausgabefehler";
      case ENOSPC:
        return "Kein Platz mehr auf dem Gerät";
      case EDQUOT:
        return "Platzkontingent überschritten";
      case EFBIG:
        return "Datei zu groß";
      case EMFILE:
      case ENFILE:
        return "Zu viele offene Dateien";
      case ENOMEM:
        return "Nicht genug Speicher";
      case EROFS:
        return "Dateisystem nur lesbar";
      case EPIPE:
        return "Gegenseite geschlossen (broken pipe)";
      case EBADF:
        return "Ungültiger Deskriptor";
      case ENXIO:
        return "Kein solches Gerät oder keine solche Adresse";
      case ETXTBSY:
        return "Programmdatei in Benutzung";
      default:
        break;
    }
  }
  return std::strerror(errno_value);
}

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
  const int failure = errno;
  const std::string message =
      std::string(program) +
      std::string(InLanguage(": cannot write to standard output: ",
                             ": kann nicht auf die Standardausgabe schreiben: ")) +
      std::string(ErrorText(failure)) + "\n";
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
