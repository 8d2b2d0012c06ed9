// Whether the streams' edges are found on the decoder's own thread or on the caller's, and in
// whatever chunks the input comes, a recording decodes to the same blocks and the same unread
// stretches: hard recordings of the tape-channel model, on which the decoder follows one stream,
// wakes them all, rests and reads blocks again from its history.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "RecordingDecoder.h"
#include "TapeChannel.h"
#include "TestTools.h"

namespace {

using decode::SliceWorker;
using testing_support::Strength;

void Unread(std::ostream& out, const decode::UnreadStretch& s) {
  out << "unread " << s.startSample << ' ' << s.endSample << '\n';
}

// Everything a report shows of the blocks and stretches, exactly.
std::string Decoded(const testing_support::ChannelRecording& recording, SliceWorker::Where where,
                    std::size_t chunkFrames) {
  decode::DecoderOptions options;
  options.sampleRate = recording.sampleRate;
  options.channels = recording.channels;
  options.edgeWork = where;
  decode::RecordingDecoder decoder(options);
  const std::span<const float> all(recording.frames);
  const std::size_t chunk = chunkFrames * static_cast<std::size_t>(recording.channels);
  std::ostringstream out;
  out.precision(17);
  for (std::size_t at = 0; at < all.size(); at += chunk) {
    decoder.Feed(all.subspan(at, std::min(chunk, all.size() - at)));
    // Taken as they come, as a caller writing them out does.
    for (const auto& s : decoder.TakeUnread()) Unread(out, s);
  }
  decoder.Finish();
  for (const auto& s : decoder.TakeUnread()) Unread(out, s);
  for (const auto& b : decoder.TakeBlocks()) {
    out << b.index << ' ' << decode::StatusText(b.status) << ' ' << b.startSample << ' '
        << b.endSample << ' ' << decode::ChannelText(b.channel) << ' '
        << decode::PolarityText(b.polarity) << ' ' << b.minConfidence << ' ' << b.speedPercent
        << ' ' << b.bytesRead << ' ' << b.unknownBytes.size() << ' ' << b.repairs.size() << ':';
    for (const std::uint8_t byte : b.bytes) out << ' ' << int(byte);
    out << '\n';
  }
  return out.str();
}

TEST(DecoderThreads, TheSameWhereverTheEdgesAreFoundAndHoweverTheInputIsCut) {
  ASSERT_TRUE(testing_support::ToolInstalled("castool"));
  // Of the tuning set: mono and stereo, 11025 to 48000 Hz, blocks good, bad and missed.
  for (const std::uint64_t seed : {2u, 5u, 9u, 22u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto recording = testing_support::RecordThroughChannel(
        testing_support::ChannelTape(seed), testing_support::DrawChannel(seed, Strength::Hard));
    const std::string once = Decoded(recording, SliceWorker::Where::OnCaller, 4096);
    ASSERT_NE(once.find(" good "), std::string::npos) << once;
    // Whole; in the decoder's own slices; cut across them; a frame at a time.
    for (const std::size_t chunk :
         {recording.frames.size(), std::size_t(4096), std::size_t(1000), std::size_t(1)}) {
      for (const auto where : {SliceWorker::Where::Alongside, SliceWorker::Where::OnCaller}) {
        SCOPED_TRACE(testing::Message()
                     << "chunks of " << chunk
                     << (where == SliceWorker::Where::Alongside ? " alongside" : " on the caller"));
        EXPECT_EQ(Decoded(recording, where, chunk), once);
      }
    }
  }
}

}  // namespace
