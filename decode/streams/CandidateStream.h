// One candidate stream of a recording: a channel, the mix of all or the difference of two, read
// at the reading rate or, folded, at a fraction of it (every fold samples averaged into one):
// conditioned, its edges found, and read for blocks with one polarity or both. The first part,
// samples to edges, may run for the next slice on another thread while the readers read the
// edges of this one: the readers never feed back into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "DecodeReport.h"
#include "feed/FrameHistory.h"
#include "readings/CandidateBlock.h"
#include "stages/BlockReader.h"
#include "stages/Conditioner.h"
#include "stages/EdgeDetector.h"
#include "stages/Upsampler.h"

namespace decode {

struct StreamSetup {
  double sampleRate = 44100;  // of the recording
  int step = 1;               // samples of the recording in each reduced one
  std::size_t width = 1;      // channels in a reduced frame
  std::size_t slice = 4096;   // the most reduced frames read at once
  bool normal = true;         // read with normal polarity
  bool inverted = true;       // ... and with inverted
  // The conditioner's band: DC and hum out below, hiss above.
  Band band{30, 2, 4000, 2};
  // The band is narrow: the readings' polarity is less sure, as its own phase moves the tones'
  // edges apart.
  bool narrow = false;
  // What the stream's readings are, at the full rate.
  ReadStep readBy = ReadStep::First;
};

class CandidateStream {
 public:
  // Begins reading at reduced frame from (a multiple of fold); readings go to out, marked as
  // read by stream number id.
  CandidateStream(const StreamSetup& setup, ChannelUsed channel, std::size_t id, int fold,
                  std::uint64_t from, std::vector<CandidateBlock>* out);

  // The next n reduced frames, interleaved, and their peaks alike (null where each reduced
  // sample is one sample of the recording).
  void Read(const float* reduced, const float* peaks, std::size_t n);
  // What history holds from reduced frame from on, a slice at a time.
  void ReadFrom(const FrameHistory& history, std::uint64_t from);
  // The input ended at sample now of the recording.
  void Finish(double now);

  // Read in parts, which together do what Read does for n frames (at most a slice) that begin
  // at reduced frame at. FindEdges finds the frames' edges ahead: it touches nothing that
  // ReadReady or the calls above it touch, so that it may run on another thread while they do.
  // Ready makes the edges of those frames the ones to read, found ahead or, where they were not,
  // found now; ReadReady reads them.
  void FindEdges(const float* reduced, const float* peaks, std::size_t n, std::uint64_t at);
  void Ready(const float* reduced, const float* peaks, std::size_t n, std::uint64_t at);
  void ReadReady();

  // The same stream as far as it has read, reading on as another channel: for a channel whose
  // samples were, up to here, those of this one.
  CandidateStream Twin(ChannelUsed channel, std::size_t id) const;

  int Fold() const { return fold_; }
  // Where this stream began to read, in samples of the recording.
  double Since() const { return since_; }
  // No reader is in a block.
  bool Searching() const;
  // No reading to come can begin before this sample; nothing without readers.
  std::optional<double> EarliestOpen() const;
  // While no reader is in a block: the earliest leader that its readers gave up on at least
  // minAge samples ago without a block coming of it.
  std::optional<double> TakeMissed(double minAge);

 private:
  // The edges of some frames, and where the readers are then idle to, in samples of the
  // recording.
  struct FoundEdges {
    std::vector<Edge> edges;
    double now = 0;
    std::optional<std::uint64_t> at;  // the reduced frame they begin at, where found ahead
  };
  // The first half of reading n frames, at most a slice.
  void Find(const float* reduced, const float* peaks, std::size_t n, FoundEdges& found);
  void Edges(const float* values, const float* peaks, std::size_t n, FoundEdges& found);
  // ... of values each passed through condition on its way in.
  template <typename Condition>
  void Edges(const float* values, const float* peaks, std::size_t n, Condition& condition,
             FoundEdges& found);
  // The second half: the readers read them.
  void Deliver(const FoundEdges& found);
  void Mark(std::size_t from);

  StreamSetup setup_;
  ChannelUsed channel_;
  std::size_t id_;
  int fold_;
  double since_;
  std::uint64_t read_;  // samples read so far, each of fold reduced ones
  std::vector<CandidateBlock>* out_;
  Conditioner conditioner_;
  Upsampler upsampler_;
  EdgeDetector edges_;
  std::vector<BlockReader> readers_;
  std::vector<float> values_;
  std::vector<float> peaks_;
  std::vector<float> conditioned_;
  // What the edge detector is fed where the stream is upsampled.
  std::vector<float> upValues_;
  std::vector<float> upPeaks_;
  std::uint64_t fed_ = 0;  // samples fed to the edge detector so far
  // Reduced samples of a fold not yet complete.
  int held_ = 0;
  float heldSum_ = 0;
  float heldPeak_ = 0;
  // The edges being read, and those found ahead of them.
  FoundEdges found_;
  FoundEdges ahead_;
};

}  // namespace decode
