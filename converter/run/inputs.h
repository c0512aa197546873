// The inputs of a run, one at a time as the run takes them: the pictures named on the command
// line, the files in a directory named there (and, with -r, below it), and names read from a
// list (--files0-from). Only the directories being walked are held, never the whole list, so
// that a run of a million pictures holds no more than a run of ten.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace converter {

// One input: a path to convert, or what went wrong in finding inputs (a directory that cannot
// be read, an empty name in the list), which the run tells in the input's place.
struct InputItem {
  std::string path;
  std::string failure;
  bool may_be_link = true;  // false where the path is known to name no symbolic link
  // For a picture found below a directory named as an input (-r): the directories between
  // them, each followed by a slash ("2023/mai/"); empty for any other.
  std::string below;
};

struct InputSources {
  std::vector<std::string> operands;  // the command line's inputs
  std::string list;                   // --files0-from: a file of NUL-separated names, - for
                                      // standard input; empty: none
  bool recursive = false;             // -r: directories below a directory too
  bool counted = true;                // whether KnownCount is wanted (it looks at every operand)
  // Whether a directory's entry of this file name is an input of the run.
  std::function<bool(std::string_view name)> takes;
  // Whether a path names a directory; the operands' answers may be known already.
  std::function<bool(const std::string& path, std::size_t operand)> is_directory;
  // Whether an operand may be a symbolic link (unset: any may be).
  std::function<bool(std::size_t operand)> operand_may_be_link;
};

class InputSource {
 public:
  explicit InputSource(InputSources sources);
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource();

  // The next input; false when there are no more.
  bool Next(InputItem& item);

  // The number of inputs, when the command line alone gives them (no directory, no list).
  std::optional<std::size_t> KnownCount() const { return known_count_; }

 private:
  struct Directory;
  class List;

  // The next name of the command line or the list, with its operand number (none for the list).
  bool NextName(std::string& name, std::optional<std::size_t>& operand, std::string& failure);
  // Starts walking a directory named as an input; gives a failure when it cannot be read.
  std::string Enter(const std::string& path, bool named);
  // The next input of the directories being walked, if any.
  bool NextInDirectories(InputItem& item);

  InputSources sources_;
  std::optional<std::size_t> known_count_;
  std::size_t next_operand_ = 0;
  std::unique_ptr<List> list_;
  std::vector<std::unique_ptr<Directory>> walk_;  // the directory named, then those below it
};

}  // namespace converter
