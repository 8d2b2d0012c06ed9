#include "readings/BlockVote.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "M5Format.h"

namespace decode {

namespace {

constexpr std::size_t kMaxFlipChoices = 8;

int Rank(BlockStatus status) {
  switch (status) {
    case BlockStatus::Good:
      return 3;
    case BlockStatus::Repaired:
      return 2;
    case BlockStatus::Bad:
      return 1;
    case BlockStatus::Truncated:
      break;
  }
  return 0;
}

double MeanConfidence(const CandidateBlock& reading) {
  double sum = 0;
  for (float c : reading.confidence) sum += c;
  return reading.confidence.empty() ? 0 : sum / double(reading.confidence.size());
}

bool Better(const CandidateBlock& a, const CandidateBlock& b) {
  if (Rank(a.block.status) != Rank(b.block.status)) {
    return Rank(a.block.status) > Rank(b.block.status);
  }
  // Of good readings, one from a stream in the wide band, whose polarity is the surer.
  if (a.block.status == BlockStatus::Good && a.narrow != b.narrow) return !a.narrow;
  if (a.framedClean != b.framedClean) return a.framedClean;
  // Of readings that lost frames, one that read fewer bytes surely beats one that read more
  // with a cycle it could barely tell: the cycles on either side of a gap are the ones in doubt.
  const bool gaps = !a.block.unknownBytes.empty() && !b.block.unknownBytes.empty();
  if (gaps && a.block.status == BlockStatus::Bad &&
      (a.block.minConfidence < kClearBit) != (b.block.minConfidence < kClearBit)) {
    return a.block.minConfidence >= kClearBit;
  }
  if (a.block.bytesRead != b.block.bytesRead) return a.block.bytesRead > b.block.bytesRead;
  // Of readings alike, the one whose least sure bit was surest: two readings may be nearly as
  // sure on the whole when one of them only just told some cycles apart.
  if (a.block.minConfidence != b.block.minConfidence) {
    return a.block.minConfidence > b.block.minConfidence;
  }
  return MeanConfidence(a) > MeanConfidence(b);
}

bool ChecksumHolds(const std::vector<std::uint8_t>& bytes) {
  const std::size_t length = tape::DataLength(bytes[1]);
  return tape::Checksum(std::span(bytes).subspan(2, length)) == bytes.back();
}

bool BitOf(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  return ((bytes[i / 8] >> (i % 8)) & 1) != 0;
}

// Two good readings of one block whose bytes differ: the checksum held for both, so at least
// two bits of one were misread. The one that was surer of the bits in dispute is right.
bool SurerWhereTheyDiffer(const CandidateBlock& a, const CandidateBlock& b) {
  double sureA = 0, sureB = 0;
  for (std::size_t i = 0; i < a.block.bytes.size() * 8; ++i) {
    if (BitOf(a.block.bytes, i) == BitOf(b.block.bytes, i)) continue;
    sureA += a.confidence[i];
    sureB += b.confidence[i];
  }
  return sureA > sureB;
}

}  // namespace

bool ChecksumMayHide(const std::vector<std::uint8_t>& bytes, const std::vector<float>& confidence) {
  constexpr int kSums = 256;  // the checksum is the sum of the data bytes, modulo this
  const std::size_t checksumAt = bytes.size() - 1;
  std::array<bool, kSums> moves{};
  // The type and length bytes are not summed: a misread length frames the block otherwise.
  for (std::size_t i = 16; i < bytes.size() * 8; ++i) {
    if (confidence[i] >= kDoubtfulBit) continue;
    // What flipping the bit would do to the sum of the data less the checksum.
    const int weight = 1 << (i % 8);
    const bool lowers = (i / 8 == checksumAt) != BitOf(bytes, i);
    const int move = ((lowers ? -weight : weight) + kSums) % kSums;
    if (moves[std::size_t((kSums - move) % kSums)]) return true;
    moves[std::size_t(move)] = true;
  }
  return false;
}

DecodedBlock ChooseReading(const std::vector<CandidateBlock>& readings, std::size_t* bestIndex) {
  auto bestAt = std::min_element(
      readings.begin(), readings.end(),
      [](const CandidateBlock& a, const CandidateBlock& b) { return Better(a, b); });
  if (bestAt->block.status == BlockStatus::Good) {
    for (auto other = readings.begin(); other != readings.end(); ++other) {
      if (other->block.status == BlockStatus::Good &&
          other->block.bytes.size() == bestAt->block.bytes.size() &&
          other->block.bytes != bestAt->block.bytes && SurerWhereTheyDiffer(*other, *bestAt)) {
        bestAt = other;
      }
    }
  }
  if (bestIndex) *bestIndex = static_cast<std::size_t>(bestAt - readings.begin());
  const CandidateBlock& best = *bestAt;
  DecodedBlock chosen = best.block;
  if (chosen.status == BlockStatus::Good && best.checksumInDoubt &&
      std::none_of(readings.begin(), readings.end(), [&](const CandidateBlock& r) {
        return &r != &best && r.block.status == BlockStatus::Good && r.block.bytes == chosen.bytes;
      })) {
    chosen.status = BlockStatus::Bad;
  }
  // Only a block read to its end, its type and length agreed on, can be repaired.
  if (chosen.status != BlockStatus::Bad) return chosen;

  // Each bit by the readings' confidence-weighted vote; bits the best reading gave clearly stay.
  const std::size_t bits = chosen.bytes.size() * 8;
  std::vector<std::uint8_t> voted = chosen.bytes;
  std::vector<float> sureness(bits, 0.0f);
  for (std::size_t i = 16; i < bits; ++i) {
    if (best.confidence[i] >= kClearBit) {
      sureness[i] = best.confidence[i];
      continue;
    }
    float weight = 0;
    for (const CandidateBlock& r : readings) {
      if (r.block.status == BlockStatus::Truncated || r.block.bytes.size() != chosen.bytes.size() ||
          r.block.bytes[0] != chosen.bytes[0] || r.block.bytes[1] != chosen.bytes[1]) {
        continue;
      }
      weight += BitOf(r.block.bytes, i) ? r.confidence[i] : -r.confidence[i];
    }
    const bool one = weight > 0 || (weight == 0 && BitOf(chosen.bytes, i));
    if (one != BitOf(voted, i)) voted[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    sureness[i] = weight < 0 ? -weight : weight;
  }
  // A byte no reading gave stays unknown, and then no flip may make up for it: with eight bits
  // open, some flip would match the checksum by chance.
  std::vector<ByteRange> unknown;
  for (const ByteRange& range : chosen.unknownBytes) {
    for (std::size_t p = range.first; p <= range.last; ++p) {
      bool given = false;
      for (std::size_t i = p * 8; i < p * 8 + 8 && !given; ++i) given = sureness[i] > 0;
      if (!given) {
        if (!unknown.empty() && unknown.back().last + 1 == p) {
          unknown.back().last = p;
        } else {
          unknown.push_back({p, p});
        }
      }
    }
  }
  if (!unknown.empty()) return chosen;
  if (!ChecksumHolds(voted)) {
    // One unclear bit, the least sure one first, that alone makes the checksum hold.
    std::vector<std::size_t> unclear;
    for (std::size_t i = 16; i < bits; ++i) {
      if (best.confidence[i] < kClearBit) unclear.push_back(i);
    }
    std::sort(unclear.begin(), unclear.end(),
              [&](std::size_t a, std::size_t b) { return sureness[a] < sureness[b]; });
    bool fixed = false;
    // With many unclear bits some flip would match the checksum by chance.
    if (unclear.size() > kMaxFlipChoices) unclear.clear();
    for (std::size_t i : unclear) {
      voted[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
      if (ChecksumHolds(voted)) {
        fixed = true;
        break;
      }
      voted[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    }
    if (!fixed) return chosen;
  }
  for (std::size_t i = 16; i < bits; ++i) {
    if (BitOf(voted, i) != BitOf(chosen.bytes, i)) chosen.repairs.push_back({i / 8, int(i % 8)});
  }
  chosen.bytes = voted;
  chosen.unknownBytes.clear();
  chosen.bytesRead = voted.size();
  chosen.computedChecksum = tape::Checksum(std::span(voted).subspan(2, chosen.length));
  chosen.storedChecksum = voted.back();
  // The bytes as read already held: only the framing was in doubt, which a vote cannot mend.
  if (chosen.repairs.empty()) return chosen;
  chosen.status = BlockStatus::Repaired;
  chosen.header = tape::ReadHeaderFields(chosen.type, std::span(voted).subspan(2, chosen.length));
  return chosen;
}

}  // namespace decode
