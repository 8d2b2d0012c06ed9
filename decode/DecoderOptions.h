// What a caller tells the tolerant decoder of a recording, and which of its streams to read.
#pragma once

#include "feed/SliceWorker.h"

namespace decode {

enum class ChannelMode { Auto, Mix, Difference, Single };
enum class PolarityMode { Auto, Normal, Inverted };

struct DecoderOptions {
  double sampleRate = 44100;  // 8000 to 384000
  int channels = 1;           // 1 to 8
  ChannelMode channel = ChannelMode::Auto;
  int channelIndex = 0;  // for Single, from 0
  PolarityMode polarity = PolarityMode::Auto;
  // Where the streams find the edges of the next slice while their readers read this one: on a
  // thread of the decoder's own, or on the caller's. The result is the same.
  SliceWorker::Where edgeWork = SliceWorker::Where::Alongside;
};

}  // namespace decode
