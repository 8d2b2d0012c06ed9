// The samples come from the same Synthesiser that "m5 to wave" drives, fed the same blocks, so
// a WAVE made here differs from that one in nothing; only the header goes first here, from the
// length worked out in advance, because a pipe cannot be rewound.
#include "EncodeTape.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "AudioWriter.h"
#include "Errors.h"
#include "FileStream.h"
#include "M5Format.h"
#include "Signal.h"
#include "Synthesiser.h"
#include "TapeFile.h"
#include "WaveHeader.h"
#include "WaveLength.h"

namespace convert {
namespace {

// The length test must come first: stepping back from the end of a text shorter than the ending
// would leave the string. Bytes pass through unsigned char because tolower is undefined for
// negative values other than EOF.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// Loops until all bytes are out, since write may take only part of them, as a pipe often does.
// Zero bytes write nothing.
void WriteStandardOutput(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, data, size);
    if (put < 0) {
      // A signal that interrupts the call before any byte is taken is no failure: data and size
      // are unchanged, so the same write is repeated.
      if (errno == EINTR) continue;
      throw tape::Error("Cannot write to standard output. " + tape::SystemCause(errno));
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// The tape file itself, so that no output is ever written over it.
tape::FileStream::CreateOptions NotOver(const std::string& tapePath,
                                        tape::ReplacementBatch* batch) {
  tape::FileStream::CreateOptions options;
  options.batch = batch;
  struct stat st;
  // Device and inode identify the file, so the tape is recognised under another path or through a
  // link. If stat fails, notSameAs keeps its default.
  if (::stat(tapePath.c_str(), &st) == 0) options.notSameAs = {{st.st_dev, st.st_ino}};
  return options;
}

// Feeds every block to a synthesiser that hands its samples to sink; returns the samples made.
std::uint64_t Synthesise(const std::vector<std::uint8_t>& tape, const EncodeRequest& request,
                         tape::Synthesiser::Sink sink) {
  tape::Synthesiser synthesiser(request.sampleRate, std::move(sink));
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    synthesiser.Block(block.bytes.data(), block.bytes.size(), request.fixChecksum);
  }
  // The count is read only after Finish, so that it covers whatever Finish still hands to the
  // sink.
  synthesiser.Finish();
  return synthesiser.Samples();
}

void EncodeWave(const std::vector<std::uint8_t>& tape, const EncodeRequest& request) {
  // The tape, rate and checksum setting must be those Synthesise gets below, or the two counts
  // could differ and the run would throw.
  const std::uint64_t samples =
      tape::SynthesisedSamples(tape, request.sampleRate, request.fixChecksum);
  if (samples > tape::kMaxWaveSamples) {
    throw tape::Error("The recording of \"" + request.tape +
                      "\" would be larger than the 4 GiB that a WAVE header can describe");
  }
  // Each sample takes two bytes: 44100 samples add 88200 to the header's own size. The limit check
  // above has to precede this.
  const tape::WaveHeaderBytes header = tape::WaveHeader(
      static_cast<std::uint32_t>(request.sampleRate), tape::kWaveHeaderSize + 2 * samples);

  const bool toStandardOutput = request.recording == "-";
  std::function<void(const std::uint8_t*, std::size_t)> write = WriteStandardOutput;
  // Declared outside the branch because the lambda in write refers to it, and it must live until
  // the last sample is written.
  std::optional<tape::FileStream> out;
  if (!toStandardOutput) {
    out.emplace(tape::FileStream::Create(request.recording, NotOver(request.tape, request.batch)));
    write = [&out](const std::uint8_t* data, std::size_t size) { out->Write(data, size); };
  }
  write(header.data(), header.size());
  // By now every sample has gone to the output, so a mismatch cannot recall what standard output
  // received; for a file, it throws before Close is reached.
  if (Synthesise(tape, request, write) != samples) {
    throw tape::Error("The length of the recording of \"" + request.tape +
                      "\" was worked out wrongly; its header would not match it");
  }
  if (out) out->Close();
}

// Needs no length beforehand. A recording named "-" does not come here through EncodeTape, since
// it lacks the ".flac" ending.
void EncodeFlac(const std::vector<std::uint8_t>& tape, const EncodeRequest& request) {
  audio::AudioWriter writer(request.recording, request.sampleRate,
                            NotOver(request.tape, request.batch));
  std::vector<std::int16_t> words;
  // Chunks must hold whole two-byte samples. The words buffer is reused from one chunk to the
  // next.
  Synthesise(tape, request, [&](const std::uint8_t* data, std::size_t size) {
    // The synthesiser's bytes are little-endian whatever the host.
    words.resize(size / 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // The low byte comes first: 0x34, 0x12 gives 0x1234, and 0xFE, 0xFF gives 65534, which the
      // cast turns into -2.
      words[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    writer.Write(words);
  });
  writer.Close();
}

// Reads the tape's blocks, not the recording. A repaired checksum earns a warning but does not set
// damaged; a truncated block sets it even when fixChecksum is on.
EncodeOutcome Judge(const std::vector<std::uint8_t>& tape, bool fixChecksum) {
  EncodeOutcome outcome;
  std::size_t index = 1;  // counted from 1, as the block lists show them
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    const std::string name =
        "Block " + std::to_string(index++) + " (type " + tape::TypeText(block.Type()) + ")";
    if (!block.Whole()) {
      // HasLength guards the read of bytes[1], which a block cut after its type byte does not
      // have.
      const std::string held = block.HasLength()
                                   ? std::to_string(block.bytes.size()) + " of " +
                                         std::to_string(tape::BlockSize(block.bytes[1])) + " bytes"
                                   : "only its type byte";
      outcome.warnings.push_back(name + " is truncated (" + held + "), written as it is");
      outcome.damaged = true;
    } else if (!block.ChecksumMatches()) {
      if (fixChecksum) {
        outcome.warnings.push_back(name + " has a wrong checksum, written repaired");
      } else {
        outcome.warnings.push_back(name + " is written with its wrong checksum");
        outcome.damaged = true;
      }
    }
  }
  return outcome;
}

}  // namespace

RecordingKind RecordingKindForPath(const std::string& path) {
  return EndsWithNoCase(path, ".flac") ? RecordingKind::Flac : RecordingKind::Wave;
}

RateRange RatesFor(RecordingKind kind) {
  if (kind == RecordingKind::Flac) return {audio::kFlacMinRate, audio::kFlacMaxRate};
  return tape::kWaveRates;
}

EncodeOutcome EncodeTape(const EncodeRequest& request) {
  const RecordingKind kind = RecordingKindForPath(request.recording);
  const RateRange rates = RatesFor(kind);
  // Both limits are themselves allowed.
  if (request.sampleRate < rates.lowest || request.sampleRate > rates.highest) {
    throw tape::Error("The sample rate " + std::to_string(request.sampleRate) + " is outside " +
                      std::to_string(rates.lowest) + " to " + std::to_string(rates.highest) +
                      (kind == RecordingKind::Flac ? ", the rates FLAC can hold"
                                                   : ", the rates a WAVE file can hold"));
  }
  const TapeImage image = ReadTape(request.tape);
  if (kind == RecordingKind::Flac) {
    EncodeFlac(image.blocks, request);
  } else {
    EncodeWave(image.blocks, request);
  }
  // Reached only once the recording is written and closed; a failed encoding throws past it, so no
  // outcome is returned.
  return Judge(image.blocks, request.fixChecksum);
}

}  // namespace convert
