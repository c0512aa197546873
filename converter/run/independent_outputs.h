// Whether the pictures of a run may be converted in any order: no output is written twice, and
// none is a picture of the run or stands where one is read. Only then does a parallel run give
// what a run one picture after the other gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "converter/run/run_files.h"

namespace converter {

// `statuses` holds the status of each input (StatusesOf), `outputs` the output path of each
// input (none for standard output). False when some
// input is no plain file (a pipe is read in the order it is written), when two outputs name the
// same file or the same place, when an output is, or stands where, an input is, or when an
// output is a symbolic link, whose target is known only when it is written.
bool OutputsIndependent(const std::vector<std::string>& inputs,
                        const std::vector<std::optional<FileStatus>>& statuses,
                        const std::vector<std::string>& outputs);

}  // namespace converter
