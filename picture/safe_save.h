// Saving picture files safely: one save that ends the program when it fails, files replaced
// whole or not at all, and many files replaced in one run from several threads (FileReplacer).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "picture/io_errors.h"

namespace picture {

// Stores `record_size` bytes of `grid` as the file in one transfer, replacing a file of that
// name; a short write fails with 101. A failed step ends the program, and leaves a file that was
// there before untouched. Removes what killed saves to the same name left.
void WritePictureFile(std::string_view file_name, const std::uint8_t* grid,
                      std::size_t record_size);

// WritePictureFile for a name as the file system sees it (UTF-8).
void WriteDiskFile(const std::string& disk_path, const std::uint8_t* grid, std::size_t record_size);

// Replaces `disk_path` (a name as the file system sees it) with `size` bytes in the same safe
// way as a save: afterwards the file holds either all of them or what it held before. Never ends
// the program: gives 0, or the error number of the failed step as the report would give it.
int ReplaceDiskFile(const std::string& disk_path, const std::uint8_t* data, std::size_t size);

// Replaces many files in one run, each whole or not at all as ReplaceDiskFile does, at a cost
// that does not grow with the directories' sizes: a directory is looked through for what killed
// saves left only before the first file that goes into it, and the directories' entries are
// flushed to disk once each by Finish instead of after every file. (Each file's bytes are still
// flushed before it takes its name: only so can a crash not leave the name on a file whose
// bytes never reached the disk.) Replace may be called from several threads at once.
class FileReplacer {
 public:
  // Takes the process's file mode mask for the new files of the run: made before the threads
  // that replace files start, as reading the mask sets it for a moment.
  FileReplacer();

  // As ReplaceDiskFile: gives 0, or the error number of the failed step.
  int Replace(const std::string& disk_path, const std::uint8_t* data, std::size_t size);
  // Flushes the entries of every directory that got a file since the last call; gives the
  // directories whose flush failed, each with its error number.
  std::vector<std::pair<std::string, int>> Finish();

  // For the writing steps: a file took its name in the directory.
  void Written(const std::string& directory);
  // For the writing steps: the mask of a new file's permission bits.
  mode_t FileModeMask() const { return file_mode_mask_; }

 private:
  const mode_t file_mode_mask_;
  std::mutex mutex_;
  std::set<std::string> to_flush_;
};

// How a save makes its new file: unnamed where the file system offers that, as the programs
// save, or under a temporary name from the start, as on a file system that offers none.
enum class NewFile { kUnnamedWhereOffered, kNamed };

// The step itself, which gives its outcome and never ends the program: a save as WriteDiskFile
// makes it, alone (batch null) or as one of a FileReplacer's files.
IoFailure SaveDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                       std::size_t record_size, FileReplacer* batch,
                       NewFile new_file = NewFile::kUnnamedWhereOffered);

}  // namespace picture
