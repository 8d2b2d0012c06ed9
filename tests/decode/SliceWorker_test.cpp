// The decoder's worker thread: its job runs between Start and Wait, what it throws reaches the
// caller, and a job begun when the worker goes is finished first. On the caller or alongside,
// the same.
#include "feed/SliceWorker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using decode::SliceWorker;

class SliceWorkerTest : public testing::TestWithParam<SliceWorker::Where> {};

TEST_P(SliceWorkerTest, EachStartRunsTheJobOnceBeforeWaitReturns) {
  std::vector<int> done;
  int next = 0;
  SliceWorker worker(GetParam(), [&] {
    // Slow enough that a Wait which did not wait would see it unfinished.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    done.push_back(next);
  });
  for (int i = 0; i < 50; ++i) {
    next = i;
    worker.Start();
    worker.Wait();
    ASSERT_EQ(done.size(), std::size_t(i + 1));
    ASSERT_EQ(done.back(), i);
  }
  // Waiting with no job begun returns at once, and a second Start before Wait is refused.
  worker.Wait();
  worker.Start();
  EXPECT_THROW(worker.Start(), std::logic_error);
  worker.Wait();
  EXPECT_EQ(done.size(), 51u);
}

TEST_P(SliceWorkerTest, WhatTheJobThrowsReachesTheCallerAtWait) {
  bool fail = true;
  SliceWorker worker(GetParam(), [&] {
    if (fail) throw std::runtime_error("no room");
  });
  worker.Start();
  EXPECT_THROW(
      {
        try {
          worker.Wait();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "no room");
          throw;
        }
      },
      std::runtime_error);
  // ... once: the worker goes on.
  fail = false;
  worker.Start();
  EXPECT_NO_THROW(worker.Wait());
}

TEST_P(SliceWorkerTest, AJobBegunIsFinishedBeforeTheWorkerGoes) {
  int finished = 0;
  {
    SliceWorker worker(GetParam(), [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    worker.Start();
  }
  EXPECT_EQ(finished, 1);
}

INSTANTIATE_TEST_SUITE_P(Places, SliceWorkerTest,
                         testing::Values(SliceWorker::Where::Alongside,
                                         SliceWorker::Where::OnCaller),
                         [](const auto& info) {
                           return info.param == SliceWorker::Where::Alongside ? "Alongside"
                                                                              : "OnCaller";
                         });

}  // namespace
