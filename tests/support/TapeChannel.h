// A model of the whole chain a tape's signal travels through before it reaches the decoder:
// a producer (our synthesiser, castool's sine rendering, or a deck of other timing), the
// transport (speed, wow, flutter), the head (high-pass, low-pass, all-pass sections), hiss
// through the same response, hum with its harmonics, DC, slow drift of the level, a recorder's
// automatic level control, clipping, short dropouts, and the sound card (its rate, bits and
// channels). Every parameter is drawn from a seed, so a recording is made again exactly from
// its seed; nothing is kept on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace testing_support {

enum class Producer {
  Synthesiser,   // our "m5 to wave", a square wave
  Castool,       // MAME castool's sine rendering of the tape as a .cas
  OtherDeck,     // a 1 bit one cycle at 2048 Hz, a 0 bit one at 1024 Hz, start and stop bits
  OtherDeckFast  // the same at 1.3 times its speed
};

// What the second channel of a stereo recording holds beside the signal on the first.
enum class SecondChannel { None, Same, Noisy, Silent, Inverted, Late };

// How hard the chain is on the signal.
enum class Strength {
  Mild,      // the defects a careful transfer still has
  Moderate,  // as Hard, but the hiss 14 to 20 dB under the signal
  Hard       // a tired tape, a cheap deck, a basic sound card at once
};

struct AllPass {
  double hz = 0;
  double q = 0;
};

struct ChannelParameters {
  std::uint64_t seed = 0;
  Producer producer = Producer::Synthesiser;
  // Transport: the tape's speed, of our nominal, and its wow and flutter (peak, of the speed).
  double speed = 1;
  double wowDepth = 0;
  double wowHz = 1;
  double flutterDepth = 0;
  double flutterHz = 10;
  // Head: second-order high- and low-pass, and up to two all-pass sections.
  double highPassHz = 50;
  double lowPassHz = 8000;
  double lowPassQ = 0.707;
  std::vector<AllPass> allPasses;
  // Hiss through the head's response, this far under the signal's power.
  double snrDb = 60;
  // Mains hum with its harmonics, this far under the signal's power.
  double humHz = 50;
  double humDb = 80;
  // DC and slow drift of the level, as fractions of the signal's peak.
  double dc = 0;
  double driftDepth = 0;
  double driftHz = 0.1;
  // A recorder's level control, reacting within attack and recovering within release.
  bool levelControl = false;
  double releaseSeconds = 1;
  // Clipping at this fraction of the signal's peak (1 or more: none).
  double clip = 2;
  // Short dropouts: how many, each this long and this deep.
  int dropouts = 0;
  double dropoutSeconds = 0.005;
  double dropoutDb = 10;
  // Sound card.
  int sampleRate = 44100;
  int bits = 16;
  double peakLevel = 0.7;  // of full scale
  SecondChannel second = SecondChannel::None;
  double lateSeconds = 0;  // for Late
  double secondSnrDb = 0;  // for Noisy
};

ChannelParameters DrawChannel(std::uint64_t seed, Strength strength);
// One line naming every parameter, for the reports of the measuring program.
std::string Describe(const ChannelParameters& p);
const char* ProducerText(Producer producer);

// A tape of a header block and a few data blocks of random lengths, from the seed.
Bytes ChannelTape(std::uint64_t seed);

struct ChannelRecording {
  int sampleRate = 0;
  int channels = 1;
  std::vector<float> frames;  // interleaved, full scale 1.0, quantised to the card's bits
};

// The recording of tape through the chain. castool is the program run for Producer::Castool
// (in a temporary folder); a tape::Error says why it failed.
ChannelRecording RecordThroughChannel(const Bytes& tape, const ChannelParameters& p,
                                      const std::string& castool = "castool");

}  // namespace testing_support
