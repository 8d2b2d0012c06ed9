#include "ReadAheadReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A recording of n values, value i being i, read at most `most` values a call, as a reader of a
// short final chunk or of a pipe does; it throws `failure` at call number failAt.
struct Source {
  Source(std::size_t values, std::size_t atMost) : n(values), most(atMost) {}

  std::size_t n = 0;
  std::size_t most = 0;
  std::optional<std::size_t> failAt;
  std::size_t next = 0;
  std::size_t calls = 0;
  std::thread::id thread;

  std::size_t Read(std::span<float> out) {
    thread = std::this_thread::get_id();
    if (failAt && calls == *failAt) throw std::runtime_error("Cannot read file \"x\". Bad disk");
    ++calls;
    const std::size_t count = std::min({out.size(), most, n - next});
    for (std::size_t i = 0; i < count; ++i) out[i] = float(next + i);
    next += count;
    return count;
  }
};

std::vector<float> Values(std::size_t from, std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = float(from + i);
  return v;
}

TEST(ReadAheadReader, GivesEveryChunkInOrderAsReadAndTheSameToAlongside) {
  const struct {
    const char* name;
    std::size_t values;
    std::size_t chunk;
    std::size_t most;
  } cases[] = {
      {"empty", 0, 8, 8},
      {"less than a chunk", 5, 8, 8},
      {"exactly the chunks in flight", 24, 8, 8},
      {"many, the last short", 1001, 8, 8},
      {"reads shorter than a chunk", 100, 8, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Source source(c.values, c.most);
    std::vector<float> alongside;
    std::thread::id alongsideThread;
    std::vector<float> got;
    std::vector<std::size_t> sizes;
    {
      convert::ReadAheadReader reader(
          [&](std::span<float> out) { return source.Read(out); }, c.chunk,
          [&](std::span<const float> chunk) {
            alongsideThread = std::this_thread::get_id();
            alongside.insert(alongside.end(), chunk.begin(), chunk.end());
          });
      while (true) {
        const std::span<const float> chunk = reader.Next();
        if (chunk.empty()) break;
        sizes.push_back(chunk.size());
        got.insert(got.end(), chunk.begin(), chunk.end());
      }
      // Alongside has seen everything once the end has come, before the reader is gone.
      EXPECT_EQ(alongside, Values(0, c.values));
      // And the end stays the end.
      EXPECT_TRUE(reader.Next().empty());
    }
    EXPECT_EQ(got, Values(0, c.values));
    // Each chunk is one read, as long as that read gave.
    const std::size_t read = std::min(c.chunk, c.most);
    ASSERT_EQ(sizes.size(), (c.values + read - 1) / read);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(sizes[i], std::min(read, c.values - i * read));
    }
    // Reading and the work alongside are off the consumer's thread.
    if (c.values > 0) {
      EXPECT_NE(source.thread, std::this_thread::get_id());
      EXPECT_EQ(alongsideThread, source.thread);
    }
  }
}

// The chunks read before a failure still come, then the failure itself: the same exception, so
// the same message the user would have had from reading on the consumer's thread.
TEST(ReadAheadReader, AFailureComesAfterTheChunksReadBeforeItAsTheSameException) {
  const struct {
    const char* name;
    std::size_t failAt;
    bool inAlongside;
  } cases[] = {
      {"first read", 0, false},
      {"after one chunk", 1, false},
      {"after more chunks than are in flight", 7, false},
      {"alongside, on the third chunk", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Source source(1000, 4);
    if (!c.inAlongside) source.failAt = c.failAt;
    std::size_t seen = 0;
    convert::ReadAheadReader reader([&](std::span<float> out) { return source.Read(out); }, 4,
                                    [&](std::span<const float>) {
                                      if (c.inAlongside && seen == c.failAt)
                                        throw std::invalid_argument("alongside failed");
                                      ++seen;
                                    });
    std::vector<float> got;
    try {
      while (true) {
        const std::span<const float> chunk = reader.Next();
        if (chunk.empty()) break;
        got.insert(got.end(), chunk.begin(), chunk.end());
      }
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.inAlongside);
      EXPECT_STREQ(e.what(), "Cannot read file \"x\". Bad disk");
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(c.inAlongside);
      EXPECT_STREQ(e.what(), "alongside failed");
    }
    EXPECT_EQ(got, Values(0, 4 * c.failAt));
  }
}

// A consumer that gives up (a cancelled decoding) leaves no thread behind, whether the reading
// is waiting for room or in the middle of a read, and the reading stops there.
TEST(ReadAheadReader, AConsumerThatGivesUpStopsTheReading) {
  for (const bool midRead : {false, true}) {
    SCOPED_TRACE(midRead ? "in the middle of a read" : "waiting for room");
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t calls = 0;
    std::atomic<bool> release{!midRead};
    std::thread releaser;
    {
      convert::ReadAheadReader reader(
          [&](std::span<float> out) {
            {
              const std::lock_guard lock(mutex);
              ++calls;
            }
            changed.notify_all();
            // The third read stalls until the consumer has given up.
            while (midRead && calls == 3 && !release) std::this_thread::yield();
            std::fill(out.begin(), out.end(), 1.0f);
            return out.size();
          },
          16);
      EXPECT_EQ(reader.Next().size(), 16u);
      // It reads ahead while the consumer holds a chunk: the two others get filled.
      std::unique_lock lock(mutex);
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls >= 3; }));
      lock.unlock();
      if (midRead) {
        // Let go while the reader below is being stopped.
        releaser = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          release = true;
        });
      }
    }
    if (releaser.joinable()) releaser.join();
    // No more than the chunks in flight were read: the reading waited for room, then stopped.
    EXPECT_EQ(calls, 3u);
  }
}

}  // namespace
