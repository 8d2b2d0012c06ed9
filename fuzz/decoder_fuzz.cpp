// The tolerant decoder fed floats. The first byte chooses the mode: a recording made of the
// input's own 16-bit samples at one of a few rates and channel counts, or a small tape of
// well-formed "H" and "D" blocks rendered by the synthesiser, mono or the same on two channels,
// and spoiled by the input (on two channels, the right one only, from where that begins).
//
// Properties: the blocks are the same fed whole or in chunks of any sizes (values cut inside
// frames too); every block holds the bytes its length byte gives, is good only when read whole
// with its checksum holding, lists its repairs when repaired, has its unknown bytes as zeros and
// the rest read, and lies within the input; the unread stretches are the same whole or in
// chunks, in order, within the input and 50 ms or more; a clean rendering of a tape comes back
// whole, every block good.
#include <cmath>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "M5Format.h"
#include "RecordingDecoder.h"
#include "Synthesiser.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

constexpr double kRates[] = {8000, 11025, 22050, 44100, 48000, 96000};
constexpr std::size_t kMaxValues = 1 << 18;

struct Decoded {
  std::vector<decode::DecodedBlock> blocks;
  std::vector<decode::UnreadStretch> unread;
};

Decoded Decode(const std::vector<float>& values, const decode::DecoderOptions& options,
               fuzz::Chunks* chunks) {
  decode::RecordingDecoder decoder(options);
  Decoded out;
  for (std::size_t at = 0; at < values.size();) {
    const std::size_t n = chunks ? std::min((*chunks)(), values.size() - at) : values.size();
    decoder.Feed(std::span(values).subspan(at, n));
    for (const auto& u : decoder.TakeUnread()) out.unread.push_back(u);
    at += n;
  }
  decoder.Finish();
  for (const auto& u : decoder.TakeUnread()) out.unread.push_back(u);
  Check(decoder.FramesSeen() == values.size() / std::size_t(options.channels), "frames counted");
  out.blocks = decoder.Blocks();
  return out;
}

void CheckUnread(const std::vector<decode::UnreadStretch>& unread, double rate,
                 std::size_t frames) {
  for (std::size_t i = 0; i < unread.size(); ++i) {
    const auto& u = unread[i];
    Check(u.startSample < u.endSample && u.endSample <= frames + 1, "unread within the input");
    Check(u.endSeconds - u.startSeconds >= 0.049, "unread at least 50 ms");
    Check(std::abs(u.startSeconds - double(u.startSample) / rate) < 1e-3, "unread seconds");
    Check(i == 0 || unread[i - 1].endSample <= u.startSample, "unread in order");
  }
}

bool Same(const decode::DecodedBlock& a, const decode::DecodedBlock& b) {
  return a.bytes == b.bytes && a.status == b.status && a.bytesRead == b.bytesRead &&
         a.startSample == b.startSample && a.endSample == b.endSample &&
         a.channel.kind == b.channel.kind && a.channel.index == b.channel.index &&
         a.polarity == b.polarity && a.leaderCycles == b.leaderCycles &&
         a.repairs.size() == b.repairs.size() && a.minConfidence == b.minConfidence;
}

void CheckBlocks(const std::vector<decode::DecodedBlock>& blocks, std::size_t frames) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i];
    Check(b.index == i, "blocks numbered in order");
    Check(b.bytes.size() == tape::BlockSize(b.bytes[1]), "bytes as the length byte gives");
    Check(b.length == tape::DataLength(b.bytes[1]) && b.type == b.bytes[0], "type and length");
    Check(b.bytesRead <= b.bytes.size(), "no more read than the block holds");
    const bool holds = tape::Checksum(std::span(b.bytes).subspan(2, b.length)) == b.bytes.back();
    if (b.status == decode::BlockStatus::Good) {
      Check(holds && b.bytesRead == b.bytes.size() && b.repairs.empty(), "good means whole");
    }
    if (b.status == decode::BlockStatus::Repaired) {
      Check(holds && !b.repairs.empty(), "a repair lists its bits");
    }
    if (b.status == decode::BlockStatus::Truncated) {
      Check(b.bytesRead < b.bytes.size(), "truncated means short");
      Check(!b.unknownBytes.empty() && b.unknownBytes.back().last + 1 == b.bytes.size(),
            "truncated lists its end as unknown");
    }
    // Unknown bytes are zeros (but a lost length byte, which the frames read give), in order,
    // and all that the signal did not give.
    std::size_t unknown = 0;
    for (std::size_t r = 0; r < b.unknownBytes.size(); ++r) {
      const auto& range = b.unknownBytes[r];
      Check(range.first <= range.last && range.last < b.bytes.size(), "unknown within the block");
      Check(r == 0 || b.unknownBytes[r - 1].last < range.first, "unknown in order");
      for (std::size_t k = range.first; k <= range.last; ++k) {
        Check(k == 1 || b.bytes[k] == 0, "unknown bytes zero");
      }
      unknown += range.last - range.first + 1;
    }
    Check(b.bytesRead + unknown == b.bytes.size(), "bytes read are those not unknown");
    if (b.status == decode::BlockStatus::Good || b.status == decode::BlockStatus::Repaired) {
      Check(b.unknownBytes.empty(), "good or repaired means nothing unknown");
    }
    Check(b.startSample <= b.endSample && b.endSample <= frames + 1, "within the input");
    Check(i == 0 || blocks[i - 1].startSample < b.startSample, "in tape order");
    Check(b.minConfidence >= 0 && b.minConfidence <= 1, "confidence 0 to 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  decode::DecoderOptions options;
  options.sampleRate = kRates[(mode >> 1) % std::size(kRates)];
  std::vector<float> values;
  Bytes tape;
  bool spoiled = true;
  if ((mode & 1) == 0) {
    options.channels = 1 + (mode >> 4) % 8;
    const Bytes rest = input.Rest(2 * kMaxValues);
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
      values.push_back(float(static_cast<std::int16_t>(rest[i] | (rest[i + 1] << 8))) / 32768.0f);
    }
    // Beyond what a recording holds: values past full scale, infinities and NaNs.
    if ((mode & 0x80) != 0 && !values.empty()) {
      values[values.size() / 2] = INFINITY;
      values[values.size() / 3] = NAN;
      values[values.size() / 4] = 1e30f;
    }
  } else {
    options.sampleRate = kRates[1 + (mode >> 1) % 3];
    for (int b = 0; b < 2 && !input.Empty(); ++b) {
      const std::uint8_t head = input.Byte();
      Bytes blockData(1 + input.Byte() % 48);
      for (std::size_t i = 0; i < blockData.size(); ++i) blockData[i] = input.Byte();
      const Bytes block = tape::MakeBlock((head & 1) != 0 ? 'H' : 'D', blockData);
      tape.insert(tape.end(), block.begin(), block.end());
    }
    tape::Synthesiser synthesiser(
        static_cast<std::int32_t>(options.sampleRate),
        [&values](const std::uint8_t* d, std::size_t n) {
          for (std::size_t i = 0; i + 1 < n; i += 2) {
            values.push_back(float(static_cast<std::int16_t>(d[i] | (d[i + 1] << 8))) / 32768.0f);
          }
        });
    for (std::size_t at = 0; at < tape.size(); at += tape::BlockSize(tape[at + 1])) {
      synthesiser.Block(tape.data() + at, tape::BlockSize(tape[at + 1]), false);
    }
    synthesiser.Finish();
    // The rest of the input, if any, is added to the rendering as a disturbance; recorded on
    // two channels, to the right one only, so that they are the same until it begins.
    const bool stereo = (mode & 0x80) != 0;
    const Bytes rest = input.Rest(values.size());
    if (stereo) {
      std::vector<float> both;
      for (const float v : values) both.insert(both.end(), {v, v});
      values.swap(both);
      options.channels = 2;
    }
    const std::size_t skip =
        values.size() - std::min(values.size(), rest.size() * (stereo ? 2 : 1));
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const std::size_t at = stereo ? skip + 2 * i + 1 : i;
      if (at < values.size()) values[at] += float(std::int8_t(rest[i])) / 256;
    }
    spoiled = !rest.empty();
  }
  values.resize(values.size() / std::size_t(options.channels) * std::size_t(options.channels));

  const Decoded decodedWhole = Decode(values, options, nullptr);
  const auto& whole = decodedWhole.blocks;
  CheckBlocks(whole, values.size() / std::size_t(options.channels));
  CheckUnread(decodedWhole.unread, options.sampleRate,
              values.size() / std::size_t(options.channels));
  fuzz::Chunks chunks(std::span(data, size), 5000);
  const Decoded decodedCut = Decode(values, options, &chunks);
  const auto& cut = decodedCut.blocks;
  Check(cut.size() == whole.size(), "as many blocks in chunks as whole");
  for (std::size_t i = 0; i < cut.size(); ++i) Check(Same(cut[i], whole[i]), "same blocks");
  Check(decodedCut.unread.size() == decodedWhole.unread.size(), "as many unread in chunks");
  for (std::size_t i = 0; i < decodedCut.unread.size(); ++i) {
    Check(decodedCut.unread[i].startSample == decodedWhole.unread[i].startSample &&
              decodedCut.unread[i].endSample == decodedWhole.unread[i].endSample,
          "same unread");
  }

  if (!spoiled) {
    std::vector<std::uint8_t> back;
    for (const auto& b : whole) {
      Check(b.status == decode::BlockStatus::Good, "a clean rendering reads good");
      back.insert(back.end(), b.bytes.begin(), b.bytes.end());
    }
    Check(back == tape, "a clean rendering gives its tape back");
  }
  return 0;
}
