// The memory that the pictures converted at once may take together, so that a run's memory is
// bounded whatever the number of pictures at a time (-j).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace converter {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t bytes) : total_(bytes) {}

  // Bytes held until it is destroyed.
  class Hold {
   public:
    Hold(MemoryBudget& budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { budget_.Give(bytes_); }

    // Gives back what it holds, then waits as Take does until `bytes` fit, holding nothing
    // meanwhile: two holds that both want more never wait for each other.
    void Renew(std::size_t bytes) {
      budget_.Give(bytes_);
      bytes_ = 0;
      budget_.Wait(bytes);
      bytes_ = bytes;
    }

   private:
    MemoryBudget& budget_;
    std::size_t bytes_;
  };

  // Waits until `bytes` fit beside what the others hold (or nothing else is held: a picture
  // larger than the whole budget goes alone), then holds them.
  [[nodiscard]] Hold Take(std::size_t bytes) {
    Wait(bytes);
    return Hold(*this, bytes);
  }

 private:
  void Wait(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= total_; });
    used_ += bytes;
  }

  void Give(std::size_t bytes) {
    {
      const std::lock_guard lock(mutex_);
      used_ -= bytes;
    }
    freed_.notify_all();
  }

  std::size_t total_;
  std::size_t used_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace converter
