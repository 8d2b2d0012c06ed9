#include "TakeVote.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <span>

#include "M5Format.h"

namespace decode {
namespace {

// Disagreements with the guess within this many bytes mark the start of a damaged stretch.
constexpr std::size_t kCluster = 4;

// One reading seen two ways: from the block's start (its first bytes) and from the block's end
// (its last bytes, when it read fewer than the block holds). Which bytes each way lends is
// found by comparing it with the others.
struct View {
  const DecodedBlock* block = nullptr;
  std::size_t read = 0;   // bytes the signal gave
  std::size_t shift = 0;  // block position of its byte 0 seen from the end; 0 for none
  bool fromEnd = false;   // whether it can be seen from the end at all
  std::vector<bool> repaired;
  std::vector<bool> unknown;  // bytes whose frames the reading lost, by block position
  // Clean from the start below head, from the end at and above tail (block positions).
  std::size_t head = 0;
  std::size_t tail = 0;

  std::optional<std::uint8_t> FromStart(std::size_t p) const {
    if (p >= read || repaired[p] || unknown[p]) return std::nullopt;
    return block->bytes[p];
  }
  std::optional<std::uint8_t> FromEnd(std::size_t p) const {
    if (!fromEnd || p < shift || repaired[p - shift] || unknown[p - shift]) return std::nullopt;
    return block->bytes[p - shift];
  }
  // After the damaged stretch: seen from the end when it lost bytes, else where it lies.
  std::optional<std::uint8_t> Late(std::size_t p) const {
    return fromEnd ? FromEnd(p) : FromStart(p);
  }
  // Outside the damaged stretch.
  std::optional<std::uint8_t> Clean(std::size_t p) const {
    if (p < head) return FromStart(p);
    if (p >= tail) return Late(p);
    return std::nullopt;
  }
};

bool Unknown(const DecodedBlock& r, std::size_t p) {
  return std::any_of(r.unknownBytes.begin(), r.unknownBytes.end(),
                     [p](const ByteRange& range) { return range.first <= p && p <= range.last; });
}

// The most frequent value (the smallest of equals) and how often it came, of counts.
std::pair<std::uint8_t, std::size_t> Plurality(const std::array<std::size_t, 256>& counts) {
  const auto best = std::max_element(counts.begin(), counts.end());
  return {static_cast<std::uint8_t>(best - counts.begin()), *best};
}

// The block size most readings that got as far as the length byte agree on.
std::optional<std::size_t> BlockSizeByVote(const std::vector<const DecodedBlock*>& readings) {
  std::map<std::size_t, std::size_t> sizes;
  for (const DecodedBlock* r : readings) {
    if (r->unknownBytes.empty() ? std::min(r->bytesRead, r->bytes.size()) >= 2
                                : !Unknown(*r, 1) && r->bytes.size() >= 2)
      ++sizes[r->bytes.size()];
  }
  if (sizes.empty()) return std::nullopt;
  return std::max_element(sizes.begin(), sizes.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Each reading's damaged stretch: from its first byte that disagrees with the guess seen from
// the start, to its last that disagrees seen from the end. A lone disagreement is the guess's
// fault as often as the reading's (a garbled byte that looks like one from elsewhere), so a
// stretch starts only where disagreements cluster; the lone ones are outvoted later.
void FindStretches(std::vector<View>& views,
                   const std::vector<std::optional<std::uint8_t>>& guess) {
  const std::size_t length = guess.size();
  auto stretchStartsAt = [&](auto&& byteAt, std::size_t p, std::size_t end, int step) {
    int disagreements = 0;
    for (std::size_t k = 0; k < kCluster; ++k) {
      const std::size_t q = p + step * static_cast<std::ptrdiff_t>(k);
      if (q >= length || (step > 0 ? q >= end : q < end)) return disagreements > 0 && k == 1;
      const auto byte = byteAt(q);
      if (byte && byte != guess[q]) {
        ++disagreements;
      } else if (k == 0) {
        return false;
      }
      if (disagreements >= 2) return true;
    }
    return false;
  };
  for (View& v : views) {
    v.head = v.read;
    for (std::size_t p = 0; p < v.read; ++p) {
      if (stretchStartsAt([&](std::size_t q) { return v.FromStart(q); }, p, v.read, 1)) {
        v.head = p;
        break;
      }
    }
    if (v.fromEnd || v.read == length) {
      v.tail = v.shift;
      for (std::size_t p = length; p-- > v.shift;) {
        if (stretchStartsAt([&](std::size_t q) { return v.Late(q); }, p, v.shift, -1)) {
          v.tail = p + 1;
          break;
        }
      }
      // The two ends cannot lend the same byte of the reading twice.
      v.tail = std::max(v.tail, v.head + v.shift);
    } else {
      v.tail = length;
    }
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> VoteTakes(
    const std::vector<const DecodedBlock*>& readings) {
  // A single reading has nobody to agree with.
  if (readings.size() < 2) return std::nullopt;
  const auto size = BlockSizeByVote(readings);
  if (!size || *size < tape::kBlockOverhead) return std::nullopt;
  const std::size_t length = *size;

  std::vector<View> views;
  for (const DecodedBlock* r : readings) {
    View v;
    v.block = r;
    // A reading that lists the bytes it lost has the others at their places; one that does not
    // may have lost frames unawares, its bytes after them early.
    const bool placed = !r->unknownBytes.empty();
    v.read = placed ? std::min(r->bytes.size(), length)
                    : std::min({r->bytesRead, r->bytes.size(), length});
    // A reading whose length byte differs was framed to another size: only its start lines up.
    v.fromEnd = !placed && r->bytes.size() == length && v.read < length;
    v.unknown.assign(length, false);
    for (const ByteRange& range : r->unknownBytes)
      for (std::size_t p = range.first; p <= range.last && p < length; ++p) v.unknown[p] = true;
    v.shift = v.fromEnd ? length - v.read : 0;
    v.repaired.assign(length, false);
    for (const RepairedBit& bit : r->repairs)
      if (bit.byte < length) v.repaired[bit.byte] = true;
    views.push_back(std::move(v));
  }

  // A first guess from every way of seeing every reading. A reading that lost frames is more
  // likely whole from the start near the block's start and from the end near its end, so its
  // two views are weighed by position; a reading seen the wrong way gives bytes from elsewhere
  // in the block, and readings that lost as many frames agree with each other on them.
  std::vector<std::optional<std::uint8_t>> guess(length);
  for (std::size_t p = 0; p < length; ++p) {
    std::array<std::size_t, 256> weights{};
    for (const View& v : views) {
      const auto start = v.FromStart(p);
      const auto end = v.FromEnd(p);
      if (start) weights[*start] += v.fromEnd ? length - p : length + 1;
      if (end) weights[*end] += p + 1;
    }
    const auto [value, weight] = Plurality(weights);
    if (weight > 0) guess[p] = value;
  }
  FindStretches(views, guess);
  // Again against what the clean bytes say, which corrects a first guess misled at some byte.
  for (std::size_t p = 0; p < length; ++p) {
    std::array<std::size_t, 256> counts{};
    for (const View& v : views)
      if (const auto byte = v.Clean(p)) ++counts[*byte];
    const auto [value, count] = Plurality(counts);
    if (count > 0) guess[p] = value;
  }
  FindStretches(views, guess);

  std::vector<std::uint8_t> bytes(length);
  for (std::size_t p = 0; p < length; ++p) {
    std::array<std::size_t, 256> counts{};
    std::size_t clean = 0;
    for (const View& v : views) {
      if (const auto byte = v.Clean(p)) {
        ++counts[*byte];
        ++clean;
      }
    }
    const auto [value, count] = Plurality(counts);
    if (count < 2 || 2 * count <= clean) return std::nullopt;
    bytes[p] = value;
  }
  const tape::BlockView block{bytes};
  if (!block.Whole() || !block.ChecksumMatches()) return std::nullopt;
  return bytes;
}

}  // namespace decode
