#include "streams/StreamPlans.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace decode {

namespace {

// Streams are read at a rate of at least this much, every whole number of samples of a faster
// recording averaged into one: the tones need no more, and the work shrinks with the rate.
constexpr double kReadingRate = 44100;
// Besides the streams in the band every stream is conditioned in, some are read in narrower ones
// too; they run only while all streams run. A lower low-pass leaves a response that weakens the
// long tone against the short (a head's rising response) and hiss clearer...
constexpr Band kNarrowStreamBand{30, 2, 3300, 2};
// ... and a band-pass, hum with its harmonics and hiss: its high-pass sits above hum's strong
// harmonics and below the long tone at 0.65 times nominal speed, its low-pass is steep, for
// hiss and a square wave's harmonics.
constexpr Band kBandPassStreamBand{800, 2, 4000, 8};
// ... and two treble tilts: a head whose response falls near the short tone leaves it weaker
// than the long, so that hiss takes its edges and cycles are lost; a gentle high-pass between
// the tones evens them, at two corners for slow and fast tapes, and a steep low-pass just above
// the short tone at nominal speed takes the hiss beyond it (a fast tape's tones are read by
// the wider streams).
constexpr Band kTrebleStreamBand{1500, 2, 3700, 8};
constexpr Band kHighTrebleStreamBand{1900, 2, 3700, 8};

bool Tilted(StreamBand band) {
  return band == StreamBand::Treble || band == StreamBand::HighTreble;
}

}  // namespace

const DecoderOptions& Checked(const DecoderOptions& o) {
  if (!(o.sampleRate >= 8000 && o.sampleRate <= 384000)) {
    throw std::invalid_argument("sample rate " + std::to_string(o.sampleRate) +
                                " is outside 8000 to 384000");
  }
  if (o.channels < 1 || o.channels > 8) {
    throw std::invalid_argument("channel count " + std::to_string(o.channels) +
                                " is outside 1 to 8");
  }
  return o;
}

std::vector<StreamPlan> StreamsUsed(const DecoderOptions& o) {
  std::vector<ChannelUsed> used;
  switch (o.channel) {
    case ChannelMode::Auto:
      for (int c = 0; c < o.channels; ++c) used.push_back({ChannelKind::Single, c});
      if (o.channels > 1) used.push_back({ChannelKind::Mix, 0});
      if (o.channels == 2) used.push_back({ChannelKind::Difference, 0});
      break;
    case ChannelMode::Mix:
      used.push_back(o.channels == 1 ? ChannelUsed{ChannelKind::Single, 0}
                                     : ChannelUsed{ChannelKind::Mix, 0});
      break;
    case ChannelMode::Difference:
      if (o.channels < 2) throw std::invalid_argument("a difference needs two channels");
      used.push_back({ChannelKind::Difference, 0});
      break;
    case ChannelMode::Single:
      if (o.channelIndex < 0 || o.channelIndex >= o.channels) {
        throw std::invalid_argument("channel " + std::to_string(o.channelIndex + 1) +
                                    " is not among the " + std::to_string(o.channels));
      }
      used.push_back({ChannelKind::Single, o.channelIndex});
      break;
  }
  std::vector<StreamPlan> plans;
  for (const ChannelUsed& c : used) plans.push_back({c, StreamBand::Wide});
  // Narrow twins of each channel of a mono or stereo recording, or of the one stream chosen,
  // or of the mix of more channels.
  for (const ChannelUsed& c : used) {
    const bool twin = used.size() == 1 || (o.channels <= 2 ? c.kind == ChannelKind::Single
                                                           : c.kind == ChannelKind::Mix);
    if (twin) {
      for (StreamBand band :
           {StreamBand::Narrow, StreamBand::BandPass, StreamBand::Treble, StreamBand::HighTreble}) {
        plans.push_back({c, band});
      }
    }
  }
  return plans;
}

StreamSetup SetupFor(const DecoderOptions& o) {
  StreamSetup setup;
  setup.sampleRate = o.sampleRate;
  setup.step = std::max(1, static_cast<int>(o.sampleRate / kReadingRate));
  setup.width = static_cast<std::size_t>(o.channels);
  setup.slice = kSlice / static_cast<std::size_t>(setup.step);
  setup.normal = o.polarity != PolarityMode::Inverted;
  setup.inverted = o.polarity != PolarityMode::Normal;
  return setup;
}

StreamSetup SetupOf(const StreamPlan& plan, const StreamSetup& common) {
  StreamSetup setup = common;
  switch (plan.band) {
    case StreamBand::Wide:
      return setup;
    case StreamBand::Narrow:
      setup.band = kNarrowStreamBand;
      break;
    case StreamBand::BandPass:
      setup.band = kBandPassStreamBand;
      break;
    case StreamBand::Treble:
      setup.band = kTrebleStreamBand;
      break;
    case StreamBand::HighTreble:
      setup.band = kHighTrebleStreamBand;
      break;
  }
  setup.narrow = true;
  if (Tilted(plan.band)) setup.readBy = ReadStep::Tilted;
  return setup;
}

std::span<const Band> CompensatedBands() {
  static const Band bands[] = {StreamSetup{}.band, kNarrowStreamBand, kBandPassStreamBand,
                               kTrebleStreamBand, kHighTrebleStreamBand};
  return bands;
}

bool Followable(const StreamPlan& plan) {
  return !Tilted(plan.band);
}

bool Sentinel(const StreamPlan& plan) {
  return plan.band == StreamBand::Wide && plan.channel.kind == ChannelKind::Single &&
         plan.channel.index < kMappedChannels;
}

}  // namespace decode
