// A recording read on a thread of its own, a few chunks ahead of its consumer: the kernel's
// copy of the file and the conversion of its samples to floats overlap the decoding, which
// otherwise waits for them chunk by chunk. The chunks come in order, each exactly as the reading
// gave it; an error the reading met reaches the consumer as the very exception, once the chunks
// read before it have come. No thread outlives the reader.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace convert {

class ReadAheadReader {
 public:
  // Fills out with up to out.size() values and returns how many it wrote, 0 at the end; it
  // throws on a read error. Called on the reading thread only, one call at a time.
  using Read = std::function<std::size_t(std::span<float> out)>;
  // Sees each chunk on the reading thread, in order, before the consumer does: work that needs
  // only the samples (a summary of their level) done there is off the consumer's thread too.
  // What it throws ends the reading as a read error does.
  using Alongside = std::function<void(std::span<const float> chunk)>;

  // Starts reading chunks of chunkValues values (a whole number of frames) at once.
  ReadAheadReader(Read read, std::size_t chunkValues, Alongside alongside = {});
  // Stops the reading, if it has not ended, and waits for its thread.
  ~ReadAheadReader();
  ReadAheadReader(const ReadAheadReader&) = delete;
  ReadAheadReader& operator=(const ReadAheadReader&) = delete;

  // The next chunk, valid until the next call; empty once the recording has ended, and after
  // every chunk alongside has seen. Rethrows what the reading threw, where it threw it.
  std::span<const float> Next();

 private:
  // Chunks in flight: one the consumer holds, one being filled, one ready between them.
  static constexpr std::size_t kChunks = 3;

  void Run();

  Read read_;
  Alongside alongside_;
  std::vector<std::vector<float>> chunks_;
  std::vector<std::size_t> sizes_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_: chunks ready from first_ on (the one the consumer holds among them),
  // whether it holds the first, and how the reading ended.
  std::size_t first_ = 0;
  std::size_t ready_ = 0;
  bool held_ = false;
  bool ended_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;

  std::thread thread_;  // last, so that it starts once everything above is in place
};

}  // namespace convert
