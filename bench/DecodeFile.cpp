// Runs "recording to tape" as a process of its own, for bench/compare's timings and peak
// memory: decode_file RECORDING TAPE [-q]. Prints one line per block (unless -q) and ends with
// status 0 when every block is good, 3 when some is not, 1 on failure.
#include <cstdio>
#include <cstring>
#include <exception>

#include "DecodeRecording.h"
#include "M5Format.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "-q") != 0)) {
    std::fprintf(stderr, "usage: decode_file RECORDING TAPE [-q]\n");
    return 2;
  }
  const bool quiet = argc == 4;
  try {
    convert::DecodeRequest request;
    request.recording = argv[1];
    request.tape = argv[2];
    // Each block is printed as it comes, so the outcome need keep none: memory stays flat.
    request.keep = convert::DecodeRequest::Keep::Count;
    if (!quiet) {
      request.settled = [](const decode::DecodedBlock& b) {
        std::printf("%zu %s %zu %s %.4f-%.4f %s %s speed %.1f%%\n", b.index,
                    tape::TypeText(b.type).c_str(), b.length, decode::StatusText(b.status),
                    b.startSeconds, b.endSeconds, decode::ChannelText(b.channel).c_str(),
                    decode::PolarityText(b.polarity), b.speedPercent);
      };
    }
    const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
    if (!quiet) {
      std::printf("%zu blocks, %zu good, %.3f s of %s %s, %d Hz, %d channels\n", outcome.found,
                  outcome.Good(), outcome.seconds, outcome.recording.container.c_str(),
                  outcome.recording.encoding.c_str(), outcome.recording.sampleRate,
                  outcome.recording.channels);
    }
    for (const convert::LeftOutBlock& block : outcome.leftOut) {
      std::fprintf(stderr, "block %zu left out of the .cas image\n", block.index + 1);
    }
    return outcome.NotGood() == 0 ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
