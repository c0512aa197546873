// The fuzzers' files: a private directory per fuzzing process, on a memory file system where
// one is at hand (so that the flushes of saves cost nothing). It is HOME while the process runs
// and the working directory while an input runs, and it is removed when the process ends by
// exit() (a crash leaves it, beside the finding).
#pragma once

#include <map>
#include <string>

#include "tests/support/temporary_directory.h"

namespace fuzz {

class ScratchDirectory {
 public:
  // The process's directory, made on first use.
  static ScratchDirectory& Get();

  // Empties the directory, so that each input starts afresh, and makes it the working directory.
  void Enter();
  // Goes back to the working directory that the process started in (where libFuzzer keeps its
  // corpus and findings).
  void Leave();
  void Write(const std::string& name, const std::string& bytes);
  // Every entry by name with its contents.
  std::map<std::string, std::string> Files() const;
  const std::string& Path() const { return path_; }

 private:
  ScratchDirectory();
  zktest::TemporaryDirectory directory_;  // removed by the destructor of the static at exit()
  std::string path_;
  std::string start_;
};

// libFuzzer writes a crashing input into its working directory, which the scratch directory
// replaces: unless the command line says where, this adds -artifact_prefix= with the directory
// the fuzzer was started in. For LLVMFuzzerInitialize.
void KeepArtifactsInStartDirectory(int* argc, char*** argv);

}  // namespace fuzz
