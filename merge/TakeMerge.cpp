#include "TakeMerge.h"

#include <algorithm>
#include <compare>
#include <set>
#include <tuple>

#include "M5Format.h"
#include "TakeAlignment.h"
#include "TakeVote.h"

namespace decode {
namespace {

using Take = std::vector<DecodedBlock>;

std::size_t GoodCount(const Take& take) {
  return static_cast<std::size_t>(
      std::count_if(take.begin(), take.end(), [](const DecodedBlock& b) { return b.Ok(); }));
}

// Tuples are compared field by field here, not with <=> on std::tie, which not every standard
// library the engine builds with has.
template <typename T>
std::weak_ordering Order(const T& a, const T& b) {
  return a <=> b;
}

// Times are never NaN, so their order is a weak one: written out, since std::weak_order of
// doubles is likewise missing from some standard libraries.
std::weak_ordering OrderTimes(double a, double b) {
  if (a < b) return std::weak_ordering::less;
  if (b < a) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

// Everything about a reading that the merge looks at.
std::weak_ordering CompareReadings(const DecodedBlock& a, const DecodedBlock& b) {
  if (auto c = Order(a.status, b.status); c != 0) return c;
  if (auto c = Order(a.bytesRead, b.bytesRead); c != 0) return c;
  if (auto c = Order(a.startSample, b.startSample); c != 0) return c;
  if (auto c = Order(a.endSample, b.endSample); c != 0) return c;
  if (auto c = Order(a.bytes.size(), b.bytes.size()); c != 0) return c;
  const auto [x, y] = std::mismatch(a.bytes.begin(), a.bytes.end(), b.bytes.begin());
  if (x != a.bytes.end()) return *x <=> *y;
  if (auto c = OrderTimes(a.startSeconds, b.startSeconds); c != 0) return c;
  return OrderTimes(a.endSeconds, b.endSeconds);
}

std::weak_ordering CompareRepairs(const DecodedBlock& a, const DecodedBlock& b) {
  const std::size_t n = std::min(a.repairs.size(), b.repairs.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = Order(a.repairs[i].byte, b.repairs[i].byte); c != 0) return c;
    if (auto c = Order(a.repairs[i].bit, b.repairs[i].bit); c != 0) return c;
  }
  return Order(a.repairs.size(), b.repairs.size());
}

// An order of takes that depends on their contents only, the richest first: merging in it makes
// the tape the same whatever order the user gave. Equal takes are one recording given twice.
std::weak_ordering CompareTakes(const Take& a, const Take& b) {
  if (auto c = GoodCount(b) <=> GoodCount(a); c != 0) return c;
  if (auto c = b.size() <=> a.size(); c != 0) return c;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (auto c = CompareReadings(a[i], b[i]); c != 0) return c;
    if (auto c = CompareRepairs(a[i], b[i]); c != 0) return c;
  }
  return std::weak_ordering::equivalent;
}

std::string TakeName(std::size_t take, const std::vector<std::string>& names) {
  return take < names.size() ? names[take] : "Take " + std::to_string(take + 1);
}

// What two takes of one tape are bound to share: a block read whole in both, or a file's name.
struct Signature {
  std::set<std::string> goodBlocks;  // their bytes
  std::set<std::string> names;

  explicit Signature(const Take& take) {
    for (const DecodedBlock& b : take) {
      if (b.Ok()) goodBlocks.emplace(b.bytes.begin(), b.bytes.end());
      const bool nameLost = std::any_of(
          b.unknownBytes.begin(), b.unknownBytes.end(),
          [](const ByteRange& r) { return r.first < 3 + tape::kHeaderNameBytes && r.last >= 3; });
      const bool nameRead = b.Ok() || (!nameLost && std::min(b.bytesRead, b.bytes.size()) >=
                                                        3 + tape::kHeaderNameBytes);
      if (b.header && nameRead && !b.header->name.empty()) names.insert(b.header->name);
    }
  }
  bool Shares(const Signature& other) const {
    return std::any_of(goodBlocks.begin(), goodBlocks.end(),
                       [&](const auto& b) { return other.goodBlocks.contains(b); }) ||
           std::any_of(names.begin(), names.end(),
                       [&](const auto& n) { return other.names.contains(n); });
  }
};

void CheckTakesMatch(const std::vector<Take>& takes, const std::vector<std::size_t>& distinct,
                     const std::vector<std::string>& names) {
  if (distinct.size() < 2) return;
  std::vector<Signature> signatures;
  for (std::size_t t : distinct) signatures.emplace_back(takes[t]);
  std::vector<std::size_t> alone;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    bool shares = false;
    for (std::size_t j = 0; j < distinct.size() && !shares; ++j)
      shares = i != j && signatures[i].Shares(signatures[j]);
    if (!shares) alone.push_back(distinct[i]);
  }
  if (alone.empty()) return;
  // When no two match, the first take stands for the tape and the next one is the stranger.
  const std::size_t take = alone.size() == distinct.size() ? distinct[1] : alone.front();
  throw TakesDoNotMatch(take, TakeName(take, names));
}

// Of readings none of which is good, the one to write: the least damaged, then the one read
// furthest and most confidently; rank (content order) settles the rest.
bool BetterReading(const DecodedBlock& a, std::size_t rankA, const DecodedBlock& b,
                   std::size_t rankB) {
  auto damage = [](BlockStatus s) {
    switch (s) {
      case BlockStatus::Good:
        return 0;
      case BlockStatus::Repaired:
        return 1;
      case BlockStatus::Bad:
        return 2;
      default:
        return 3;
    }
  };
  return std::make_tuple(damage(a.status), -static_cast<long long>(a.bytesRead), a.repairs.size(),
                         -a.minConfidence, rankA) <
         std::make_tuple(damage(b.status), -static_cast<long long>(b.bytesRead), b.repairs.size(),
                         -b.minConfidence, rankB);
}

DecodedBlock VotedBlock(const DecodedBlock& like, std::vector<std::uint8_t> bytes) {
  DecodedBlock block = like;
  const tape::BlockView view{bytes};
  block.type = view.Type();
  block.length = view.Length();
  block.storedChecksum = view.StoredChecksum();
  block.computedChecksum = tape::Checksum(view.Data());
  block.header = tape::ReadHeaderFields(block.type, view.Data());
  block.status = BlockStatus::Good;
  block.bytesRead = bytes.size();
  block.repairs.clear();
  block.unknownBytes.clear();
  block.bytes = std::move(bytes);
  block.readBy = ReadStep::Takes;
  return block;
}

}  // namespace

TakesDoNotMatch::TakesDoNotMatch(std::size_t take, const std::string& name)
    : tape::Error(name +
                  " is not of the same tape as the other takes: it shares no good block and no "
                  "header name with them"),
      take_(take) {}

MergedTape MergeTakes(const std::vector<Take>& takes) {
  return MergeTakes(takes, {});
}

MergedTape MergeTakes(const std::vector<Take>& takes, const std::vector<std::string>& names) {
  const std::size_t n = takes.size();
  MergedTape merged;
  for (const Take& take : takes) merged.goodPerTake.push_back(GoodCount(take));

  // A take given twice is one recording: it counts once, so its damage cannot outvote others.
  std::vector<std::size_t> original(n);
  std::vector<std::size_t> distinct;
  for (std::size_t t = 0; t < n; ++t) {
    original[t] = t;
    for (std::size_t u : distinct)
      if (CompareTakes(takes[u], takes[t]) == 0) {
        original[t] = u;
        break;
      }
    if (original[t] == t) distinct.push_back(t);
  }
  CheckTakesMatch(takes, distinct, names);

  std::vector<std::size_t> order = distinct;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return CompareTakes(takes[a], takes[b]) < 0; });
  std::vector<std::size_t> rank(n);
  std::vector<const Take*> inOrder;
  for (std::size_t r = 0; r < order.size(); ++r) {
    rank[order[r]] = r;
    inOrder.push_back(&takes[order[r]]);
  }
  for (std::size_t t = 0; t < n; ++t) rank[t] = rank[original[t]];

  for (const AlignedBlock& aligned : AlignTakes(inOrder)) {
    MergedBlock out;
    out.inTake.resize(n);
    auto readingOf = [&](std::size_t t) -> const DecodedBlock* {
      const auto& i = aligned.reading[rank[t]];
      return i ? &takes[t][*i] : nullptr;
    };
    for (std::size_t t = 0; t < n; ++t)
      if (const DecodedBlock* r = readingOf(t)) out.inTake[t] = r->status;

    const auto good = std::find(out.inTake.begin(), out.inTake.end(), BlockStatus::Good);
    if (good != out.inTake.end()) {
      const auto t = static_cast<std::size_t>(good - out.inTake.begin());
      out.take = t;
      out.block = *readingOf(t);
    } else {
      std::vector<const DecodedBlock*> readings;
      std::size_t best = n;
      for (std::size_t t : order) {
        const DecodedBlock* r = readingOf(t);
        if (!r) continue;
        readings.push_back(r);
        if (best == n || BetterReading(*r, rank[t], *readingOf(best), rank[best])) best = t;
      }
      if (auto bytes = VoteTakes(readings)) {
        out.block = VotedBlock(*readingOf(best), std::move(*bytes));
      } else {
        // Reported as the first of the takes, as given, that holds this very reading.
        for (std::size_t t = 0; t < n; ++t)
          if (original[t] == best) {
            out.take = t;
            break;
          }
        out.block = *readingOf(best);
      }
    }
    out.block.index = merged.blocks.size();
    merged.blocks.push_back(std::move(out));
  }
  return merged;
}

}  // namespace decode
