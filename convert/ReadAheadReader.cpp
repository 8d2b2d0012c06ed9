#include "ReadAheadReader.h"

#include <stdexcept>
#include <utility>

namespace convert {

ReadAheadReader::ReadAheadReader(Read read, std::size_t chunkValues, Alongside alongside)
    : read_(std::move(read)),
      alongside_(std::move(alongside)),
      chunks_(kChunks, std::vector<float>(chunkValues)),
      sizes_(kChunks, 0) {
  if (chunkValues == 0) throw std::invalid_argument("ReadAheadReader needs chunks of some size");
  thread_ = std::thread([this] { Run(); });
}

ReadAheadReader::~ReadAheadReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAheadReader::Run() {
  for (std::size_t next = 0;; next = (next + 1) % kChunks) {
    {
      std::unique_lock lock(mutex_);
      // Ready counts the chunk the consumer holds, until it asks for the next.
      changed_.wait(lock, [&] { return stopping_ || ready_ < kChunks; });
      if (stopping_) return;
    }
    // The chunk is this thread's alone until it is counted ready.
    std::size_t got = 0;
    std::exception_ptr error;
    try {
      got = read_(chunks_[next]);
      if (got > 0 && alongside_) alongside_(std::span<const float>(chunks_[next].data(), got));
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      if (got > 0 && !error) {
        sizes_[next] = got;
        ++ready_;
      } else {
        ended_ = true;
        error_ = error;
      }
    }
    changed_.notify_all();
    if (got == 0 || error) return;
  }
}

std::span<const float> ReadAheadReader::Next() {
  std::unique_lock lock(mutex_);
  if (held_) {
    // The consumer is done with the chunk it held: the reading may fill it again.
    held_ = false;
    --ready_;
    first_ = (first_ + 1) % kChunks;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
  }
  changed_.wait(lock, [&] { return ready_ > 0 || ended_; });
  if (ready_ > 0) {
    held_ = true;
    return {chunks_[first_].data(), sizes_[first_]};
  }
  if (error_) std::rethrow_exception(error_);
  return {};
}

}  // namespace convert
