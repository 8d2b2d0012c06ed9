// Which candidate streams a recording is read by: each channel, their mix and, for two
// channels, their difference, in the wide band, and twins of the channels in narrower bands or
// with their treble tilted; and the setup they share (the reading rate, the polarities).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "DecodeReport.h"
#include "DecoderOptions.h"
#include "streams/CandidateStream.h"

namespace decode {

// Frames of the recording handled per pass over the candidate streams, and the spacing of the
// decisions.
inline constexpr std::size_t kSlice = 4096;

// The band a candidate stream is conditioned in.
enum class StreamBand { Wide, Narrow, BandPass, Treble, HighTreble };

struct StreamPlan {
  ChannelUsed channel;
  StreamBand band = StreamBand::Wide;
};

// Throws std::invalid_argument for a rate or channel count outside the ranges of
// DecoderOptions, or a channel that is not there.
const DecoderOptions& Checked(const DecoderOptions& options);
std::vector<StreamPlan> StreamsUsed(const DecoderOptions& options);
// What every stream shares: the recording's rate, the step it is reduced by, the polarities.
StreamSetup SetupFor(const DecoderOptions& options);
// The setup of one stream: the common one, in the stream's band.
StreamSetup SetupOf(const StreamPlan& plan, const StreamSetup& common);

// The bands a compensated reading is read in: those of the streams that run while all run.
std::span<const Band> CompensatedBands();

// A treble-tilted stream reads blocks that hiss hid from the others, but followed alone it
// missed a block the others read: while only such a stream reads good, all streams read on.
bool Followable(const StreamPlan& plan);
// The streams that read on at rest: the first two channels, in the wide band.
bool Sentinel(const StreamPlan& plan);
// Channels looked at for tape signal between blocks: the first two, which hold the tape in any
// recording of one.
inline constexpr int kMappedChannels = 2;

}  // namespace decode
