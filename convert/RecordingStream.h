// What decoding one recording and writing blocks as a tape have in common, whether one take is
// decoded or several: the decoder's options checked against the recording, the recording
// streamed through the decoder, and the blocks chosen for the tape image.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "BlocksFound.h"
#include "DecodeRecording.h"
#include "DecodeReport.h"
#include "RecordingDecoder.h"
#include "TapeContents.h"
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

// Streams the whole recording through a decoder in fixed chunks, so memory stays flat. Each
// block, as soon as the decoder has settled it, goes to settled (when given) in tape order, and
// then into the outcome as keep says.
DecodeOutcome DecodeStream(audio::AudioReader& reader, const decode::DecoderOptions& options,
                           const std::function<void(double)>& progress,
                           const std::function<void(const decode::DecodedBlock&)>& settled = {},
                           DecodeRequest::Keep keep = DecodeRequest::Keep::All);

}  // namespace convert
