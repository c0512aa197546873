// Counts that the machine's load does not move: the instructions a program executes
// (valgrind's callgrind) and the system calls it makes (strace -c), per mouse motion for the
// editor and the echo, and from exec to the end for the viewer, cat and the static floor.
// A per-motion count is the difference of two runs that differ only in their number of motions.
#pragma once

#include <map>
#include <string>

namespace bench {

// System calls by name and in all.
struct CallCounts {
  double total = 0;
  std::map<std::string, double> by_name;
};

struct Counts {
  double instructions = 0;
  CallCounts calls;
};

// What one counted editor run needs to know.
struct CountedEditor {
  std::string binary;
  std::string term;
  std::string colorterm;
  int layout = 50;
};

// Per mouse motion (back and forth between two canvas cells, each answered before the next).
Counts CountEditorMotions(const CountedEditor& editor);
// Per mouse motion report written back.
Counts CountEchoMotions(const std::string& echo_binary);

struct StartCounts {
  Counts viewer;  // the viewer on ZUFALL25.ZKR, its key pressed once the picture is drawn
  Counts cat;     // cat of the bytes the viewer wrote
  Counts floor;   // the static floor, the same bytes
};

// `picture_file` holds the bytes the viewer writes; `directory` its pictures.
StartCounts CountStarts(const std::string& viewer_binary, const std::string& floor_binary,
                        const std::string& directory, const std::string& picture_file);

// Whether valgrind and strace are there; without them the counts are left out.
bool CountersAvailable();

// "3.00 (poll 1.00, read 1.00, write 1.00)": the calls in all and the most frequent by name.
std::string CallsText(const CallCounts& calls, int decimals);

}  // namespace bench
