// Saving picture files safely: one save that ends the program when it fails, files replaced
// whole or not at all, and many files replaced in one run from several threads (FileReplacer).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What becomes of the file that a replacement takes the name from: left as it was to whoever
// still has it open, or given the new bytes as well once no name leads to it any more, for a
// reader that opened it before and reads it through that descriptor afterwards.
enum class OldFile { kLeft, kFilled };

// A file of a FileReplacer: its bytes written beside the name it is to take, or the failure of
// that write; it has no name yet (an unnamed file, or a temporary name), and is removed unless
// the FileReplacer gives it its name.
class PendingFile {
 public:
  PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&&) noexcept;
  PendingFile& operator=(PendingFile&&) noexcept;
  ~PendingFile();

  // 0 while the steps so far have gone well, else the error number of the step that failed.
  int Failure() const;
  // The path it was written for.
  const std::string& Path() const;
  // The device and inode of the new file, once it has been written.
  std::pair<dev_t, ino_t> Identity() const;
  // The directory in which it took its name, to be flushed; empty while it has none.
  const std::string& NamedIn() const;

 private:
  friend class FileReplacer;
  struct State;
  std::unique_ptr<State> state_;
};

// When the name a file is to take is looked at: before its bytes are written, as a save does,
// or only when it is to take the name (then it takes the name at once where no file has it, and
// the caller decides about a file that has).
enum class NameLookup { kBeforeWrite, kWhenNamed };

// The outcome of naming a batch: each file's (0, or the error number of the step that failed),
// in the batch's order, and the directories whose flush failed, each with its error number.
struct NamedBatch {
  std::vector<int> files;
  std::vector<std::pair<dev_t, ino_t>> identities;  // the device and inode of each file named
  std::vector<std::pair<std::string, int>> directories;
};

class IgnoredFileSizeSignal;

// Replaces many files in one run, each whole or not at all, as ReplaceDiskFile does, at the
// cost of a few flushes for many files: Write puts each file's bytes beside its name without a
// flush (from several threads at once); Name then flushes the bytes of a whole batch, once for
// each file system (a lone file, or one on a network file system, flushes only itself), and
// only then gives the files their names, and flushes each of their directories once. So no file
// takes its name before its bytes are on the disk, and a crash at any moment leaves under each
// name the old file or the new one. What killed saves to a name left is removed as for a save.
// A caller may take these steps one by one instead (Flush, TakeFreeName or Give, and
// SyncDirectories), so that it can look at a name's file before it is replaced.
class FileReplacer {
 public:
  // Takes the process's file mode mask for the new files of the run: made before the threads
  // that write files start, as reading the mask sets it for a moment. While it lives, a file
  // size limit fails a write instead of ending the program, as for a save.
  FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer();

  // Writes the new file for `disk_path` (a name as the file system sees it); may be called from
  // several threads at once.
  PendingFile Write(const std::string& disk_path, const std::uint8_t* data, std::size_t size,
                    OldFile old_file = OldFile::kLeft,
                    NameLookup lookup = NameLookup::kBeforeWrite) const;
  // Gives the written files of `batch` their names, in its order, as described above; files
  // whose write failed keep their failure. Afterwards the batch is empty.
  static NamedBatch Name(std::vector<PendingFile>& batch);

  // The steps of Name. Flush puts the bytes of the files on the disk, once for each file system
  // that several of them are on; a file whose flush fails keeps that failure. Gives the file
  // systems (devices) flushed whole, names and all: a name given on one of them before the
  // flush is on the disk too.
  static std::vector<dev_t> Flush(const std::vector<PendingFile*>& files);
  // After its flush, gives a file written with NameLookup::kWhenNamed its name, if no file has
  // it: true when the file's step is done (it has its name, or its failure; its descriptor is
  // closed by Close); false when the name has a file, or the file was written otherwise, for
  // Give.
  static bool TakeFreeName(PendingFile& file);
  // Closes the descriptor of a file that has taken its name, at any time after.
  static void Close(PendingFile& file);
  // After its flush, gives a file its name, replacing the file that has it. Files in one
  // directory take their names in the order of these calls.
  static void Give(PendingFile& file);
  // Flushes each directory once, after its files have their names; gives those whose flush
  // failed, each with its error number.
  static std::vector<std::pair<std::string, int>> SyncDirectories(
      const std::vector<std::string>& directories);

  // Write and Name of one file: gives 0, or the error number of the failed step.
  int Replace(const std::string& disk_path, const std::uint8_t* data, std::size_t size) const;

 private:
  // For a file written without a look at its name, now that the name is taken: looks at what
  // the name stands for, as a save does before it writes. False when that settles the file.
  static bool LookAtTakenName(PendingFile& file);

  const mode_t file_mode_mask_;
  std::unique_ptr<IgnoredFileSizeSignal> ignored_signal_;
};

// How a save makes its new file: unnamed where the file system offers that, as the programs
// save, or under a temporary name from the start, as on a file system that offers none.
enum class NewFile { kUnnamedWhereOffered, kNamed };

// The step itself, which gives its outcome and never ends the program: a save as WriteDiskFile
// makes it.
IoFailure SaveDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                       std::size_t record_size, NewFile new_file = NewFile::kUnnamedWhereOffered);

}  // namespace picture
