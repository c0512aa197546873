// Pictures handed on in batches: a batch ends at its count of pictures or at its size in bytes,
// a batch that no further picture joins is flushed, named and settled all the same, and a wait
// for a picture that the run will never add ends when the run is closed. Every wait for the
// batches' thread ends at a deadline far beyond what any machine needs; one that reaches it fails
// the test.
#include "converter/run/output_batches.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using converter::Batch;
using converter::BatchItem;
using converter::OutputBatches;

constexpr auto kDeadline = std::chrono::seconds(30);

// The pictures of each batch as the flushing thread took them: their bytes flushed (`written`),
// or their names flushed and their messages written (settled).
class Settled {
 public:
  void Add(const std::vector<BatchItem>& batch) {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::size_t> indexes;
    for (const BatchItem& item : batch) indexes.push_back(item.index);
    batches_.push_back(std::move(indexes));
    changed_.notify_all();
  }
  // True once `count` batches are here.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return batches_.size() >= count; });
  }
  // True once picture `index` is here.
  bool WaitForPicture(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] {
      return !batches_.empty() && !batches_.back().empty() && batches_.back().back() >= index;
    });
  }
  std::vector<std::vector<std::size_t>> Batches() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return batches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::size_t>> batches_;
};

// The batches' steps for a test: nothing to name; the bytes flushed go to `written`, the batches
// settled to `settled`.
OutputBatches::Flush Noting(Settled* written, Settled& settled) {
  return [written, &settled](Batch* bytes, std::vector<Batch>& named) {
    if (written != nullptr && bytes != nullptr) written->Add(bytes->items);
    for (const Batch& batch : named) settled.Add(batch.items);
  };
}

OutputBatches::Name Unnamed() {
  return [](Batch&) {};
}

BatchItem ItemOf(std::size_t index, std::size_t bytes) {
  BatchItem item;
  item.index = index;
  item.bytes = bytes;
  return item;
}

// A batch that has waited long enough may end sooner, never later: at most 128 pictures, and a
// picture that brings its batch to 16 MB is its last.
TEST(OutputBatches, ABatchEndsAtItsCountOfPicturesOrItsSize) {
  constexpr std::size_t kLarge = 200;  // the picture of 16 MB
  Settled written;
  Settled settled;
  {
    OutputBatches batches(Noting(&written, settled), Unnamed());
    for (std::size_t index = 0; index < 300; ++index) {
      batches.Add(ItemOf(index, index == kLarge ? std::size_t{16} << 20 : 1000));
      // Batches that wait for the flush of the one before are flushed together: each is let
      // through before the next can end.
      if (index == 127 || index == kLarge) {
        ASSERT_TRUE(written.WaitForPicture(index))
            << "picture " << index << "'s batch was not flushed within " << kDeadline.count()
            << " s";
      }
    }
  }
  std::vector<std::size_t> in_order;
  for (const std::vector<std::size_t>& batch : settled.Batches()) {
    in_order.insert(in_order.end(), batch.begin(), batch.end());
  }
  EXPECT_EQ(in_order.size(), 300u);
  for (std::size_t at = 0; at < in_order.size(); ++at) {
    EXPECT_EQ(in_order[at], at) << "every picture settled, in the pictures' order";
  }
  std::size_t next = 0;
  for (const std::vector<std::size_t>& batch : written.Batches()) {
    ASSERT_FALSE(batch.empty());
    EXPECT_LE(batch.size(), 128u);
    EXPECT_EQ(batch.front(), next) << "in the pictures' order";
    next = batch.back() + 1;
    const bool holds_large = batch.front() <= kLarge && kLarge <= batch.back();
    if (holds_large) {
      EXPECT_EQ(batch.back(), kLarge) << "a batch of 16 MB takes no more";
    }
  }
  EXPECT_EQ(next, 300u);
}

// A slow run's outputs get their names and its messages come out while it runs.
TEST(OutputBatches, ABatchThatNoPictureJoinsIsSettledAllTheSame) {
  Settled settled;
  OutputBatches batches(Noting(nullptr, settled), Unnamed());
  batches.Add(ItemOf(0, 1000));
  EXPECT_TRUE(settled.WaitFor(1)) << "a lone picture's batch was not settled within "
                                  << kDeadline.count() << " s while no picture came";
  batches.Finish();
  EXPECT_EQ(settled.Batches(), (std::vector<std::vector<std::size_t>>{{0}}));
}

// A picture that waits for an earlier one to be settled (it reads that one's output) is let go
// when the run ends before that one is added: the run does not hang.
TEST(OutputBatches, AWaitForAPictureNeverAddedEndsWhenTheRunIsClosed) {
  Settled settled;
  auto batches = std::make_unique<OutputBatches>(Noting(nullptr, settled), Unnamed());
  batches->Add(ItemOf(0, 1000));
  std::promise<void> ended;
  std::future<void> waited = ended.get_future();
  std::thread waiter([&batches, &ended] {
    batches->WaitSettled(1);
    ended.set_value();
  });
  batches->Close();
  if (waited.wait_for(kDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "the wait for picture 1 did not end within " << kDeadline.count()
                  << " s of the close";
    waiter.detach();
    (void)batches.release();  // the waiter still uses them
    return;
  }
  waiter.join();
  batches->Finish();
  EXPECT_EQ(settled.Batches(), (std::vector<std::vector<std::size_t>>{{0}}));
}

}  // namespace
