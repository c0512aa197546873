// The files of one run, told apart by what they are on disk rather than by how their paths are
// spelt: `a/X.ans`, `a//X.ans` and `./a/X.ans` are one file. No picture of the run is replaced
// by an output, and no output by another; a picture read while the output it is replaced by is
// still being made waits for that output. Each member may be called from several threads at
// once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace converter {

// What a path named on disk when it was looked at, after its symbolic links.
struct FileStatus {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  bool link = false;  // the path itself is a symbolic link
};

// The status of a path; none where the path names nothing that can be looked at.
std::optional<FileStatus> StatusOf(const std::string& path);
// The status of each path, each looked at once.
std::vector<std::optional<FileStatus>> StatusesOf(const std::vector<std::string>& paths);

// A file's identity: its device and inode.
using Identity = std::pair<dev_t, ino_t>;

// A set of files by identity that stays small for many files: a file system's inode numbers are
// kept in blocks of 65536, each a sorted list while it holds few of them and a bitmap once it
// holds many, so that the files of an archive, whose numbers lie close together, take a few
// bits each.
class IdentitySet {
 public:
  void Insert(Identity identity);
  bool Contains(Identity identity) const;

 private:
  struct Block {
    std::vector<std::uint16_t> sorted;  // while it holds at most kListed numbers
    std::vector<std::uint64_t> bits;    // then: one bit for each number
  };
  static constexpr std::size_t kListed = 4096;
  std::map<std::pair<dev_t, std::uint64_t>, Block> blocks_;
};

// A place for a file: its directory's identity and the name in it.
using Place = std::tuple<dev_t, ino_t, std::string>;

class RunFiles {
 public:
  // The pictures named on the command line, looked at once an output is to replace a file: as
  // they were before the run replaced any.
  explicit RunFiles(const std::vector<std::string>& operands);

  // Notes pictures read as the run goes on, and the files that successful writes left; the
  // lists are emptied.
  void Note(std::vector<Identity>& read, std::vector<Identity>& written);

  // Why `path` must not be written: the picture it is converted from (`own`), another picture
  // of the run (one on the command line, or one noted as read), or the output of another
  // picture; nullopt when it may. Asked in the pictures' order, each once the pictures before it
  // are noted as read and their outputs as written.
  std::optional<std::string> Refusal(const std::string& path, Identity own);

  // What a picture taken depends on among the outputs being made.
  struct Dependence {
    // An earlier picture whose output is being made where the picture's input is (its path, or
    // where its symbolic links lead): the picture is read only once that output has its name.
    std::optional<std::size_t> read_after;
  };
  // Notes an output being made, from when its picture is taken (in the pictures' order) until
  // its file has its name or none is written; `index` is the picture's place in the run. Only
  // an input that `may_be_link` is looked at on disk; the output is not.
  Dependence Taken(std::size_t index, const std::string& input, bool may_be_link,
                   const std::string& output);
  // The outputs of the pictures before `end` have their names, or none will be written.
  void SettledBefore(std::size_t end);

 private:
  // The place a path names, when its directory exists; the last few directories found are
  // remembered.
  std::optional<Place> PlaceOf(const std::string& path);

  mutable std::mutex mutex_;
  const std::vector<std::string>& operands_;
  bool operands_noted_ = false;
  IdentitySet inputs_;
  IdentitySet outputs_;
  // The outputs being made, by place, with their pictures.
  std::map<Place, std::size_t> making_;
  std::map<std::size_t, Place> made_by_;
  std::vector<std::pair<std::string, Identity>> directories_;
};

}  // namespace converter
