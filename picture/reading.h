// Reading picture files: whether one exists, its length, its record; and the converter's whole
// read of a plain file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/io_errors.h"

namespace picture {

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
// `opened`, if given, is told the status before anything is read. For the converter, which reads
// every kind of picture and judges the file itself.
int ReadPlainFile(const std::string& disk_path, std::size_t limit, struct stat& status,
                  std::vector<std::uint8_t>& bytes,
                  const std::function<void(const struct stat&)>& opened = {});

// FileExists and ReadPictureFile for a path as the file system sees it (UTF-8), used whole: no
// extension appended, no cut.
bool DiskFileExists(const std::string& disk_path);
void ReadDiskFile(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size);
// Both with one open of the file: false, with nothing read, where DiskFileExists would say
// false; else `opened` is called, then the record is read and the file closed, each step
// halting as ReadDiskFile's steps do.
bool ReadDiskFileIfExists(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size,
                          void (*opened)());

// The steps themselves, which give their outcome and never end the program: the file's length
// in `size`; the file's first `record_size` bytes into `grid` (left whole when the read fails).
IoFailure QueryDiskFileSize(const std::string& disk_path, std::uint32_t& size);
IoFailure ReadDiskRecord(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size);

}  // namespace picture
