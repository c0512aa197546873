// zk_sample_archive DIR COUNT [FAILING]: writes the benchmark's archive, COUNT pictures
// DIR/P00000.ZKR ... made by ArchivePicture, and with FAILING > 0 every FAILING-th file cut to
// 1234 bytes, a file that is not a picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/archive_pictures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zk_sample_archive DIR COUNT [FAILING]\n");
    return 2;
  }
  const std::string directory = argv[1];
  const int count = std::atoi(argv[2]);
  const int failing = argc > 3 ? std::atoi(argv[3]) : 0;
  for (int index = 0; index < count; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "/P%05d.ZKR", index);
    std::string bytes = bench::ArchivePicture(index);
    if (failing > 0 && index % failing == failing - 1) bytes.resize(1234);
    std::ofstream file(directory + name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "zk_sample_archive: cannot write %s%s\n", directory.c_str(), name);
      return 1;
    }
  }
  return 0;
}
