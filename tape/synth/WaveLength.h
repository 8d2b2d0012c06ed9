// The length of the signal that the synthesiser will write for a tape, known before a sample
// is written: so a WAVE that would outgrow its header is refused before anything is written,
// and a header can go first where the output cannot be rewound (a pipe).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tape {

// Samples the synthesiser writes for the blocks of tape (".m5" bytes, no ".cas" header) at
// sampleRate (0 to kMaxSampleRate) with or without checksum repair: exactly Synthesiser's
// Samples() after the same blocks.
std::uint64_t SynthesisedSamples(std::span<const std::uint8_t> tape, std::int32_t sampleRate,
                                 bool fixChecksum);

// The same sum a block at a time, for a tape read from a file without holding it in memory.
// It follows the synthesiser's accumulator, so blocks must come in tape order.
class WaveLength {
 public:
  // sampleRate is checked as CheckSampleRate does.
  explicit WaveLength(std::int32_t sampleRate);

  // As Synthesiser::Block with the same arguments.
  void Block(const std::uint8_t* data, std::size_t size, bool fixChecksum);

  std::uint64_t Samples() const { return samples_; }

 private:
  static constexpr std::size_t kWays = 4;

  // A frame's or the leader's samples for the accumulator it starts from, remembered as the
  // synthesiser does: at the usual rates the accumulator takes only a few values.
  struct Remembered {
    std::uint64_t from;  // the accumulator's bits; a NaN while unused
    double after;
    std::uint64_t total;
  };

  std::uint64_t Frame(std::uint8_t byte);
  std::uint64_t Leader();

  std::uint32_t leadIn_;
  std::uint32_t gap_;
  double shortHalf_;
  double longHalf_;
  double accumulator_ = 0;
  std::uint64_t samples_ = 0;
  std::unique_ptr<Remembered[]> frames_;  // kWays for each byte value
  std::array<std::uint8_t, 256> frameVictim_{};
  std::array<Remembered, kWays> leaders_;
  std::size_t leaderVictim_ = 0;
};

}  // namespace tape
