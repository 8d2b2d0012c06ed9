// Measures the tolerant decoder on recordings of the tape-channel model: every seed in a range
// gives a tape and a chain, which are recorded in memory, decoded and scored block by block.
//
//   hard_set [--strength hard|moderate|mild] [--seeds FIRST-LAST] [--jobs N] [--castool PATH]
//            [--snr DB] [--write DIR] [-v] [--blocks]
//
// Prints the blocks read good of the blocks on the tapes, per sample rate and per producer,
// and the false goods (blocks reported good that are none of the tape's), which must be zero.
// --write also saves each recording as DIR/<seed>.wav (32-bit float) with its tape
// DIR/<seed>.m5, for other tools to work on; --snr puts the hiss of every recording this far
// under the signal. Exits 1 on a false good, or a block lost without a word (the report saying
// every block is good and nothing was left unread while a block of the tape is missing).
// --blocks lists, under each recording's line, every block the decoder reported and every
// stretch it left unread: two builds of the decoder compared line for line read alike.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChannelScore.h"
#include "LittleEndian.h"

namespace {

using testing_support::Bytes;
using testing_support::ChannelScore;

void WriteFloatWave(const std::string& path, const testing_support::ChannelRecording& r) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
  const auto channels = static_cast<std::uint16_t>(r.channels);
  testing_support::AppendLe16(out, 3);  // IEEE float
  testing_support::AppendLe16(out, channels);
  out.resize(out.size() + 8);
  testing_support::PutLe32(out, 24, static_cast<std::uint32_t>(r.sampleRate));
  testing_support::PutLe32(out, 28, static_cast<std::uint32_t>(r.sampleRate) * 4 * channels);
  testing_support::AppendLe16(out, static_cast<std::uint16_t>(4 * channels));
  testing_support::AppendLe16(out, 32);
  const std::size_t data = r.frames.size() * 4;
  out.insert(out.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
  testing_support::PutLe32(out, out.size() - 4, static_cast<std::uint32_t>(data));
  const std::size_t at = out.size();
  out.resize(at + data);
  std::memcpy(out.data() + at, r.frames.data(), data);
  testing_support::PutLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  testing_support::WriteFile(path, out);
}

struct Row {
  std::uint64_t seed;
  testing_support::ChannelParameters p;
  ChannelScore score;
  std::string blocks;  // with --blocks
};

// Every field of the decoding that the reports show, a line per block and per stretch.
std::string ListDecoding(const testing_support::ChannelDecoding& d) {
  std::string out;
  char line[400];
  for (const decode::DecodedBlock& b : d.blocks) {
    unsigned sum = 0;
    for (std::uint8_t v : b.bytes) sum = sum * 31 + v;
    std::snprintf(
        line, sizeof line,
        "    block %zu %s %llu-%llu %s %s read %zu bytes %08x leader %zu speed %.4f "
        "wander %.4f peak %.3f conf %.4f repairs %zu unknown %zu by %s\n",
        b.index, decode::StatusText(b.status), static_cast<unsigned long long>(b.startSample),
        static_cast<unsigned long long>(b.endSample), decode::ChannelText(b.channel).c_str(),
        decode::PolarityText(b.polarity), b.bytesRead, sum, b.leaderCycles, b.speedPercent,
        b.speedWanderPercent, b.peakDbfs, b.minConfidence, b.repairs.size(), b.unknownBytes.size(),
        decode::ReadStepText(b.readBy));
    out += line;
  }
  for (const decode::UnreadStretch& u : d.unread) {
    std::snprintf(line, sizeof line, "    unread %llu-%llu\n",
                  static_cast<unsigned long long>(u.startSample),
                  static_cast<unsigned long long>(u.endSample));
    out += line;
  }
  return out;
}

void Print(const char* what, const ChannelScore& s) {
  std::printf("  %-14s %4zu of %4zu blocks (%5.1f %%), false good %zu, lost silently %zu\n", what,
              s.good, s.blocks, s.blocks ? 100.0 * double(s.good) / double(s.blocks) : 0.0,
              s.falseGood, s.silent);
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::Strength strength = testing_support::Strength::Hard;
  std::uint64_t first = 1, last = 40;
  int jobs = 2;
  std::string castool = "castool", write;
  bool verbose = false, listBlocks = false;
  double snr = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--strength" && more) {
      const std::string s = argv[++i];
      strength = s == "mild"       ? testing_support::Strength::Mild
                 : s == "moderate" ? testing_support::Strength::Moderate
                                   : testing_support::Strength::Hard;
    } else if (a == "--seeds" && more) {
      if (std::sscanf(argv[++i], "%lu-%lu", &first, &last) != 2 || last < first) {
        std::fprintf(stderr, "--seeds wants FIRST-LAST\n");
        return 2;
      }
    } else if (a == "--jobs" && more) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--castool" && more) {
      castool = argv[++i];
    } else if (a == "--write" && more) {
      write = argv[++i];
    } else if (a == "--snr" && more) {
      snr = std::atof(argv[++i]);
    } else if (a == "-v") {
      verbose = true;
    } else if (a == "--blocks") {
      verbose = listBlocks = true;
    } else {
      std::fprintf(stderr,
                   "usage: hard_set [--strength hard|moderate|mild] [--seeds FIRST-LAST] "
                   "[--jobs N] [--castool PATH] [--snr DB] [--write DIR] [-v] [--blocks]\n");
      return 2;
    }
  }
  std::vector<Row> rows(last - first + 1);
  std::atomic<std::uint64_t> next{first};
  std::mutex failing;
  std::string failure;
  const auto work = [&] {
    for (std::uint64_t seed; (seed = next++) <= last;) {
      try {
        const Bytes tape = testing_support::ChannelTape(seed);
        auto p = testing_support::DrawChannel(seed, strength);
        if (snr >= 0) p.snrDb = snr;
        const auto recording = testing_support::RecordThroughChannel(tape, p, castool);
        if (!write.empty()) {
          WriteFloatWave(write + "/" + std::to_string(seed) + ".wav", recording);
          testing_support::WriteFile(write + "/" + std::to_string(seed) + ".m5", tape);
        }
        const testing_support::ChannelDecoding decoded =
            testing_support::DecodeChannelRecording(recording);
        rows[seed - first] = {seed, p, testing_support::Score(tape, decoded),
                              listBlocks ? ListDecoding(decoded) : std::string()};
      } catch (const std::exception& e) {
        const std::lock_guard lock(failing);
        failure = e.what();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  ChannelScore all, clearHiss;
  std::map<int, ChannelScore> byRate;
  std::map<std::string, ChannelScore> byProducer;
  for (const Row& row : rows) {
    if (verbose) {
      std::printf("%zu/%zu%s%s %s\n", row.score.good, row.score.blocks,
                  row.score.falseGood ? " FALSE GOOD" : "",
                  row.score.silent ? " LOST SILENTLY" : "", Describe(row.p).c_str());
      std::fputs(row.blocks.c_str(), stdout);
    }
    all += row.score;
    byRate[row.p.sampleRate] += row.score;
    byProducer[ProducerText(row.p.producer)] += row.score;
    if (row.p.sampleRate >= 22050 && row.p.snrDb >= 14) clearHiss += row.score;
  }
  std::printf("seeds %lu-%lu, %zu recordings\n", first, last, rows.size());
  Print("all", all);
  for (const auto& [rate, s] : byRate) Print((std::to_string(rate) + " Hz").c_str(), s);
  for (const auto& [name, s] : byProducer) Print(name.c_str(), s);
  if (clearHiss.blocks) Print(">=22050, >=14dB", clearHiss);
  return all.falseGood == 0 && all.silent == 0 ? 0 : 1;
}
