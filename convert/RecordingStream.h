// What decoding one recording and writing blocks as a tape have in common, whether one take is
// decoded or several: the decoder's options checked against the recording, the recording
// streamed through the decoder, and the blocks chosen for the tape image.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "DecodeRecording.h"
#include "DecodeReport.h"
#include "RecordingDecoder.h"
#include "TapeFile.h"

namespace convert {

// The recording as the user's messages name it: its absolute path in quotes, or "from
// standard input".
std::string RecordingName(const std::string& path);

// The options for decoding a recording of format; a channel it does not have, or a difference
// of a single channel, throws tape::Error naming the recording.
decode::DecoderOptions DecoderOptionsFor(const audio::AudioFormat& format,
                                         const std::string& recording, decode::ChannelMode channel,
                                         int channelIndex, decode::PolarityMode polarity);

// Streams the whole recording through a decoder in fixed chunks, so memory stays flat.
DecodeOutcome DecodeStream(audio::AudioReader& reader, const decode::DecoderOptions& options,
                           const std::function<void(double)>& progress);

// The ".m5" bytes of blocks as a tape of kind holds them: without the blocks that are not good
// when dropBad, and a ".cas" without any block MAME would refuse, each such one named by a line
// in warnings.
std::vector<std::uint8_t> TapeBytes(const std::vector<const decode::DecodedBlock*>& blocks,
                                    TapeKind kind, bool dropBad,
                                    std::vector<std::string>& warnings);

}  // namespace convert
