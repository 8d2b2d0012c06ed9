// Tapes and recordings for the command line's tests, made in memory, and the program run the
// way a script runs it (through the shell where a redirection or a pipe is the point).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "M5Format.h"
#include "Process.h"
#include "StageFeeding.h"
#include "TestFiles.h"
#include "TestTools.h"

namespace cli_testing {

using testing_support::Bytes;

inline void Append(Bytes& to, const Bytes& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// A header "H" of 31 data bytes naming name, then data blocks of the given lengths.
inline Bytes MakeTape(const std::string& name, const std::vector<std::size_t>& dataLengths,
                      std::uint32_t seed = 5) {
  Bytes header(31, 0);
  header[0] = 0x01;
  for (std::size_t i = 0; i < 9; ++i) header[1 + i] = i < name.size() ? name[i] : ' ';
  header[10] = 0x00, header[11] = 0x80;  // load 0x8000
  header[12] = 0x00, header[13] = 0x02;  // length 0x0200
  header[14] = 0x10, header[15] = 0x80;  // start 0x8010
  Bytes tape = tape::MakeBlock(tape::kHeaderBlockType, header);
  std::mt19937 random(seed);
  for (std::size_t length : dataLengths) {
    Bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    Append(tape, tape::MakeBlock(tape::kDataBlockType, data));
  }
  return tape;
}

// The 16-bit samples of tape at rate, as the synthesiser writes them.
inline std::vector<std::int16_t> Signal(const Bytes& tape, std::int32_t rate = 44100) {
  const Bytes bytes = testing_support::Synthesise(tape, rate, true).samples;
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(testing_support::ReadLe16(bytes, 2 * i));
  }
  return samples;
}

// Where each block's signal starts, and the end of the last: from the synthesiser's counts.
inline std::vector<std::size_t> BlockStarts(const Bytes& tape, std::int32_t rate = 44100) {
  std::vector<std::size_t> starts = {0};
  Bytes prefix;
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    prefix.insert(prefix.end(), block.bytes.begin(), block.bytes.end());
    starts.push_back(Signal(prefix, rate).size());
  }
  return starts;
}

// A PCM 16-bit WAVE file of interleaved samples.
inline Bytes Wave(const std::vector<std::int16_t>& samples, int channels = 1, int rate = 44100) {
  Bytes out = {'R', 'I', 'F', 'F'};
  const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
  auto le32 = [&out](std::uint32_t v) {
    testing_support::AppendLe16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    testing_support::AppendLe16(out, static_cast<std::uint16_t>(v >> 16));
  };
  le32(36 + data);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  le32(16);
  testing_support::AppendLe16(out, 1);
  testing_support::AppendLe16(out, static_cast<std::uint16_t>(channels));
  le32(static_cast<std::uint32_t>(rate));
  le32(static_cast<std::uint32_t>(rate * channels * 2));
  testing_support::AppendLe16(out, static_cast<std::uint16_t>(channels * 2));
  testing_support::AppendLe16(out, 16);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  le32(data);
  for (std::int16_t s : samples) testing_support::AppendLe16(out, static_cast<std::uint16_t>(s));
  return out;
}

// Silences samples [from, to): a dropout that destroys what lies there.
inline void Dropout(std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < samples.size(); ++i) samples[i] = 0;
}

// The blocks' bytes of a tape, one vector each, for comparing tapes block by block.
inline std::vector<Bytes> Blocks(const Bytes& tape) {
  std::vector<Bytes> blocks;
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    blocks.emplace_back(block.bytes.begin(), block.bytes.end());
  }
  return blocks;
}

inline std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

class ProgramTest : public ::testing::Test {
 protected:
  testing_support::Outcome Run(const std::vector<std::string>& arguments) {
    return testing_support::RunProcess(TALLOWIN_EXE, arguments, dir_.path(), dir_.path());
  }
  // A shell command line in which $T is the program.
  testing_support::Outcome Shell(const std::string& command) {
    return testing_support::RunProcess("/bin/sh", {"-c", command}, dir_.path(), dir_.path(),
                                       {std::string("T=") + TALLOWIN_EXE});
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, const Bytes& bytes) {
    testing_support::WriteFile(Path(name), bytes);
  }
  Bytes Read(const std::string& name) const { return testing_support::ReadFile(Path(name)); }

  testing_support::TempDir dir_;
};

// Standard error holds exactly one line, and it contains part.
#define EXPECT_ONE_LINE_WITH(err, part)                                  \
  do {                                                                   \
    EXPECT_EQ(std::count((err).begin(), (err).end(), '\n'), 1) << (err); \
    EXPECT_NE((err).find(part), std::string::npos) << (err);             \
  } while (0)

}  // namespace cli_testing
