// The physical floor of showing a picture: linked statically, it only reads a file and writes
// its bytes to standard output, with no start-up of a shared C library, no terminal set-up and
// no signal handling.
#include <fcntl.h>
#include <unistd.h>

#include <array>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  static std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) return 1;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put <= 0) return 1;
      done += put;
    }
  }
}
