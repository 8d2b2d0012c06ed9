#include "TakeAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace decode {
namespace {

// FNV-1a of a block's bytes.
std::uint64_t Hash(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// Bytes of a reading that the signal gave, from the type byte on.
std::size_t ReadExtent(const DecodedBlock& block) {
  return block.Ok() ? block.bytes.size() : std::min(block.bytesRead, block.bytes.size());
}

bool TypeKnown(const DecodedBlock& block) {
  return ReadExtent(block) >= 1;
}
bool LengthKnown(const DecodedBlock& block) {
  return ReadExtent(block) >= 2;
}
// Type, length, the file type byte and the whole name.
bool NameKnown(const DecodedBlock& block) {
  return block.header.has_value() && ReadExtent(block) >= 3 + tape::kHeaderNameBytes;
}

// A damaged reading paired with another only on timing must start where the other does,
// give or take the gaps between blocks and a few per cent of speed between the decks.
double PlacedTolerance(double elapsed) {
  return 0.25 + 0.05 * std::abs(elapsed);
}

// Better alignments pair more blocks; among equals, the one whose timing agrees best, which
// sets each of a run of identical blocks against its own.
struct Score {
  int pairs = 0;
  double drift = 0;  // seconds, summed over the pairs, of disagreement in time from the last pair

  bool BetterThan(const Score& other) const {
    if (pairs != other.pairs) return pairs > other.pairs;
    return drift < other.drift;
  }
};

struct Cell {
  Score score;
  // The last pair on the best path to this cell, for the timing of the next: -1 for none.
  std::ptrdiff_t lastBlock = -1;
  std::ptrdiff_t lastColumn = -1;
};

enum Step : std::uint8_t { kStart, kPair, kSkipBlock, kSkipColumn };

struct Column {
  AlignedBlock aligned;
  double time = 0;  // where it starts, in the first take's seconds
  // The reading it is matched by: a good one when there is one.
  std::size_t take = 0;
  std::size_t block = 0;
};

class Aligner {
 public:
  explicit Aligner(const std::vector<const std::vector<DecodedBlock>*>& takes) : takes_(takes) {
    for (const auto* take : takes) {
      auto& hashes = hashes_.emplace_back();
      for (const DecodedBlock& b : *take) hashes.push_back(Hash(b.bytes));
    }
  }

  std::vector<AlignedBlock> Run() {
    if (takes_.empty()) return {};
    const auto& first = *takes_[0];
    for (std::size_t i = 0; i < first.size(); ++i)
      columns_.push_back(NewColumn(0, i, first[i].startSeconds));
    for (std::size_t k = 1; k < takes_.size(); ++k) AddTake(k);
    std::vector<AlignedBlock> result;
    result.reserve(columns_.size());
    for (auto& column : columns_) result.push_back(std::move(column.aligned));
    return result;
  }

 private:
  const DecodedBlock& Representative(const Column& column) const {
    return (*takes_[column.take])[column.block];
  }

  Column NewColumn(std::size_t take, std::size_t block, double time) const {
    Column column;
    column.aligned.reading.resize(takes_.size());
    column.aligned.reading[take] = block;
    column.time = time;
    column.take = take;
    column.block = block;
    return column;
  }

  // The pairs (block of take k, column) of the best alignment, in order.
  std::vector<std::pair<std::size_t, std::size_t>> Pairs(std::size_t k) const {
    const auto& blocks = *takes_[k];
    const std::size_t n = blocks.size();
    const std::size_t m = columns_.size();
    std::vector<std::uint8_t> steps((n + 1) * (m + 1), kStart);
    std::vector<Cell> previous(m + 1), current(m + 1);
    for (std::size_t j = 1; j <= m; ++j) steps[j] = kSkipColumn;
    for (std::size_t i = 1; i <= n; ++i) {
      const DecodedBlock& block = blocks[i - 1];
      current[0] = previous[0];
      steps[i * (m + 1)] = kSkipBlock;
      for (std::size_t j = 1; j <= m; ++j) {
        Cell best = previous[j];
        Step step = kSkipBlock;
        if (current[j - 1].score.BetterThan(best.score)) {
          best = current[j - 1];
          step = kSkipColumn;
        }
        if (auto paired = Pair(previous[j - 1], block, i - 1, j - 1);
            paired && !best.score.BetterThan(paired->score)) {
          best = *paired;
          step = kPair;
        }
        current[j] = best;
        steps[i * (m + 1) + j] = step;
      }
      std::swap(previous, current);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
      switch (steps[i * (m + 1) + j]) {
        case kPair:
          pairs.emplace_back(--i, --j);
          break;
        case kSkipBlock:
          --i;
          break;
        default:
          --j;
          break;
      }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
  }

  // The cell reached by pairing block (of the take being added) with column j after from.
  std::optional<Cell> Pair(const Cell& from, const DecodedBlock& block, std::size_t i,
                           std::size_t j) const {
    const Column& column = columns_[j];
    // Good blocks that differ are the common case and are told apart by their hashes.
    if (block.Ok() && Representative(column).Ok() &&
        hashes_[taking_index_][i] != hashes_[column.take][column.block])
      return std::nullopt;
    const Kinship kinship = KinshipOf(block, Representative(column));
    if (kinship == Kinship::None) return std::nullopt;
    double drift = 0;
    if (from.lastBlock >= 0) {
      const double taken = block.startSeconds - (*taking_)[from.lastBlock].startSeconds;
      const double placed = column.time - columns_[from.lastColumn].time;
      drift = std::abs(taken - placed);
      if (kinship == Kinship::Placed && drift > PlacedTolerance(placed)) return std::nullopt;
    } else if (kinship == Kinship::Placed) {
      // Before any pair, timing counts from the first block on each side.
      const double taken = block.startSeconds - taking_->front().startSeconds;
      const double placed = column.time - columns_.front().time;
      if (std::abs(taken - placed) > PlacedTolerance(placed)) return std::nullopt;
    }
    Cell cell = from;
    ++cell.score.pairs;
    cell.score.drift += drift;
    cell.lastBlock = static_cast<std::ptrdiff_t>(i);
    cell.lastColumn = static_cast<std::ptrdiff_t>(j);
    return cell;
  }

  void AddTake(std::size_t k) {
    taking_ = takes_[k];
    taking_index_ = k;
    const auto& blocks = *taking_;
    const auto pairs = Pairs(k);
    // Where an unpaired block of this take starts on the first take's clock: measured from the
    // pair before it, else from the pair after it, else from the start of the tape.
    auto timeOf = [&](std::size_t i, std::size_t nextPair) {
      const double start = blocks[i].startSeconds;
      if (nextPair > 0) {
        const auto [b, c] = pairs[nextPair - 1];
        return columns_[c].time + (start - blocks[b].startSeconds);
      }
      if (nextPair < pairs.size()) {
        const auto [b, c] = pairs[nextPair];
        return columns_[c].time - (blocks[b].startSeconds - start);
      }
      const double origin = columns_.empty() ? 0 : columns_.front().time;
      return origin + (start - blocks.front().startSeconds);
    };
    std::vector<Column> merged;
    merged.reserve(columns_.size() + blocks.size());
    std::size_t i = 0, j = 0;
    for (std::size_t p = 0; p <= pairs.size(); ++p) {
      const std::size_t endBlock = p < pairs.size() ? pairs[p].first : blocks.size();
      const std::size_t endColumn = p < pairs.size() ? pairs[p].second : columns_.size();
      // What only one side holds between two pairs goes in by time, the placed blocks first.
      while (i < endBlock || j < endColumn) {
        if (j < endColumn && (i == endBlock || columns_[j].time <= timeOf(i, p))) {
          merged.push_back(std::move(columns_[j++]));
        } else {
          merged.push_back(NewColumn(k, i, timeOf(i, p)));
          ++i;
        }
      }
      if (p == pairs.size()) break;
      Column& column = columns_[j++];
      column.aligned.reading[k] = i;
      if (blocks[i].Ok() && !Representative(column).Ok()) {
        column.take = k;
        column.block = i;
      }
      merged.push_back(std::move(column));
      ++i;
    }
    columns_ = std::move(merged);
  }

  const std::vector<const std::vector<DecodedBlock>*>& takes_;
  const std::vector<DecodedBlock>* taking_ = nullptr;
  std::size_t taking_index_ = 0;
  std::vector<std::vector<std::uint64_t>> hashes_;  // of each block's bytes, by take
  std::vector<Column> columns_;
};

}  // namespace

Kinship KinshipOf(const DecodedBlock& a, const DecodedBlock& b) {
  if (a.Ok() && b.Ok()) return a.bytes == b.bytes ? Kinship::Same : Kinship::None;
  const bool disagree = (TypeKnown(a) && TypeKnown(b) && a.type != b.type) ||
                        (LengthKnown(a) && LengthKnown(b) && a.length != b.length) ||
                        (NameKnown(a) && NameKnown(b) && a.header->name != b.header->name);
  return disagree ? Kinship::Placed : Kinship::Alike;
}

std::vector<AlignedBlock> AlignTakes(const std::vector<const std::vector<DecodedBlock>*>& takes) {
  return Aligner(takes).Run();
}

}  // namespace decode
