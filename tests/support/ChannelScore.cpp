/*
 * Makes a recording from a seed, decodes it and counts how the result compares with the tape.
 * ScoreSeed draws tape and channel from the same seed, DecodeChannelRecording feeds the frames in
 * chunks, and Score matches the bytes of blocks reported good against the blocks of the tape.
 */
#include "ChannelScore.h"

#include <algorithm>
#include <span>

#include "M5Format.h"
#include "RecordingDecoder.h"

namespace testing_support {

namespace {

// Frames fed at once, as a file reader hands them on.
constexpr std::size_t kChunkFrames = 4096;

}  // namespace

ChannelScore Score(const Bytes& tape, const ChannelDecoding& decoding) {
  const std::vector<decode::DecodedBlock>& decoded = decoding.blocks;
  ChannelScore s;
  const std::vector<tape::BlockView> blocks = tape::SplitBlocks(tape);
  std::vector<bool> claimed(blocks.size(), false);
  s.blocks = blocks.size();
  s.found = decoded.size();
  for (const decode::DecodedBlock& d : decoded) {
    if (!d.Ok()) continue;
    bool matched = false;
    for (std::size_t i = 0; i < blocks.size() && !matched; ++i) {
      const auto& b = blocks[i].bytes;
      // A tape block can be claimed once, so a block listed good twice but recorded once counts
      // once as good and once as falseGood.
      if (!claimed[i] && std::equal(b.begin(), b.end(), d.bytes.begin(), d.bytes.end())) {
        claimed[i] = true;
        matched = true;
      }
    }
    if (matched) {
      ++s.good;
    } else {
      ++s.falseGood;
    }
  }
  const bool allListedGood = std::all_of(decoded.begin(), decoded.end(),
                                         [](const decode::DecodedBlock& d) { return d.Ok(); });
  // One listed block that is not good, or one unread stretch, is warning enough and leaves silent
  // at 0. An empty list passes as all good, so finding nothing and reporting nothing makes every
  // block silent.
  if (allListedGood && decoding.unread.empty()) s.silent = s.blocks - s.good;
  return s;
}

ChannelDecoding DecodeChannelRecording(const ChannelRecording& recording) {
  decode::DecoderOptions options;
  options.sampleRate = recording.sampleRate;
  options.channels = recording.channels;
  decode::RecordingDecoder decoder(options);
  const std::span<const float> all(recording.frames);
  // A whole number of frames, so that the channels of a frame are never split between two calls.
  const std::size_t chunk = kChunkFrames * static_cast<std::size_t>(recording.channels);
  for (std::size_t at = 0; at < all.size(); at += chunk) {
    decoder.Feed(all.subspan(at, std::min(chunk, all.size() - at)));
  }
  decoder.Finish();
  return {decoder.TakeBlocks(), decoder.TakeUnread()};
}

ChannelScore ScoreSeed(std::uint64_t seed, Strength strength, const std::string& castool) {
  const Bytes tape = ChannelTape(seed);
  const ChannelParameters p = DrawChannel(seed, strength);
  return Score(tape, DecodeChannelRecording(RecordThroughChannel(tape, p, castool)));
}

}  // namespace testing_support
