// The threads of work that a run allows at once (-j), shared by everything it computes: each
// picture that computes holds one, and a computation that can use more (the eye's matcher) borrows
// those that are idle for a while, without waiting for them, and gives them back.
#pragma once

#include <semaphore>

namespace converter {

class WorkThreads {
 public:
  // `threads` at least 1.
  explicit WorkThreads(int threads) : idle_(threads) {}
  WorkThreads(const WorkThreads&) = delete;
  WorkThreads& operator=(const WorkThreads&) = delete;
  WorkThreads(WorkThreads&&) = delete;
  WorkThreads& operator=(WorkThreads&&) = delete;
  ~WorkThreads() = default;

  // One thread, once one is idle.
  void Take() { idle_.acquire(); }
  // As many as are idle now, up to `most`: 0 to `most`.
  int Borrow(int most) {
    int taken = 0;
    while (taken < most && idle_.try_acquire()) ++taken;
    return taken;
  }
  void Give(int count = 1) {
    if (count > 0) idle_.release(count);
  }

 private:
  std::counting_semaphore<> idle_;
};

}  // namespace converter
