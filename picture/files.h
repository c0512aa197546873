// Picture files on disk: names, reading, the safe save, the rescue's new file; the error numbers
// and the halting rule come with them (io_errors.h).
#pragma once

#include <sys/stat.h>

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

inline constexpr std::string_view kExtension = ".ZKR";
// File names, extension included, are used up to this many characters.
inline constexpr std::size_t kMaxFileName = 79;

// The picture's file name: name + ".ZKR" (always appended), cut at its 79th character.
// Code page 437 text, like every name inside the programs.
std::string PictureFileName(std::string_view picture_name);

// Code page 437 name as the file system sees it (UTF-8).
std::string DiskName(std::string_view cp437_name);

// True when the named file exists and can be opened for reading; never ends the program and
// leaves no failure pending. False for an empty name.
bool FileExists(std::string_view file_name);

// The file's length in bytes; a failed step ends the program.
std::uint32_t QueryFileSize(std::string_view file_name);

// Fills `grid` with the file's first `record_size` bytes in one transfer; a file that ends before
// that fails with 100. A failed step ends the program.
void ReadPictureFile(std::string_view file_name, std::uint8_t* grid, std::size_t record_size);

// Opens a file without waiting (so that a FIFO or a device cannot hold the caller up) and takes
// its status; only a plain file is then read, whole up to `limit` bytes (at least 1), into
// `bytes` (empty for any other file). Gives 0 or the errno of the failed open, status or read.
// For the converter, which reads every kind of picture and judges the file itself.
int ReadPlainFile(const std::string& disk_path, std::size_t limit, struct stat& status,
                  std::vector<std::uint8_t>& bytes);

// FileExists and ReadPictureFile for a path as the file system sees it (UTF-8), used whole: no
// extension appended, no cut.
bool DiskFileExists(const std::string& disk_path);
void ReadDiskFile(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size);
// Both with one open of the file: false, with nothing read, where DiskFileExists would say
// false; else `opened` is called, then the record is read and the file closed, each step
// halting as ReadDiskFile's steps do.
bool ReadDiskFileIfExists(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size,
                          void (*opened)());

// Stores `record_size` bytes of `grid` as the file in one transfer, replacing a file of that
// name; a short write fails with 101. A failed step ends the program, and leaves a file that was
// there before untouched. Removes what killed saves left in the file's directory.
void WritePictureFile(std::string_view file_name, const std::uint8_t* grid,
                      std::size_t record_size);

// Whether saves use an unnamed temporary file where the file system offers one (the default).
// When off, every save takes the named temporary file of the other file systems (for tests).
void UseUnnamedTemporaryFiles(bool use);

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
  // As ReplaceDiskFile: gives 0, or the error number of the failed step.
  int Replace(const std::string& disk_path, const std::uint8_t* data, std::size_t size);
  // Flushes the entries of every directory that got a file since the last call; gives the
  // directories whose flush failed, each with its error number.
  std::vector<std::pair<std::string, int>> Finish();

  // For the writing steps: true the first time a directory is named.
  bool FirstVisit(const std::string& directory);
  // For the writing steps: a file took its name in the directory.
  void Written(const std::string& directory);

 private:
  std::mutex mutex_;
  std::set<std::string> visited_;
  std::set<std::string> to_flush_;
};

// Creates `disk_path` (a name as the file system sees it) as a new file, never over an existing
// one, holding `record_size` bytes of `grid`, flushed to disk. Never ends the program: gives 0,
// the errno of a failed create (EEXIST when the name is taken), or EIO when the bytes could not
// all be written, in which case the file is removed again. For writing a picture on the way out.
int WriteNewPictureFile(const std::string& disk_path, const std::uint8_t* grid,
                        std::size_t record_size);

// The steps themselves, which give their outcome and never end the program: the file's length
// in `size`; the file's first `record_size` bytes into `grid` (left whole when the read fails);
// a save as WriteDiskFile makes it, alone (batch null) or as one of a FileReplacer's files.
IoFailure QueryDiskFileSize(const std::string& disk_path, std::uint32_t& size);
IoFailure ReadDiskRecord(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size);
IoFailure SaveDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                       std::size_t record_size, FileReplacer* batch);

// The error number for an errno value of a failed file step (see the table in io_errors.cpp).
int ErrorNumberOf(int errno_value, std::string_view file_name);

}  // namespace picture
