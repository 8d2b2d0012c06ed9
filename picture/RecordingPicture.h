// The picture of a decoded recording, for the command line and the window alike: what the
// decoder's outcome holds, made into the picture's input, and written to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DecodeRecording.h"
#include "PictureDrawing.h"
#include "PictureInput.h"

namespace picture {

// The overview's bins, every block the outcome kept with its state, and the unread stretches.
PictureInput PictureOf(const convert::DecodeOutcome& outcome);

// The outcome's picture as the bytes of a PNG or SVG file, for a caller that writes it by its own
// rules (beside a tape, committed with it).
std::vector<std::uint8_t> RecordingPictureBytes(const convert::DecodeOutcome& outcome,
                                                FileFormat format);

// Writes the outcome's picture to path as PNG or SVG by its ending (".png", ".svg", any letter
// case), replacing a file there only once the new one is whole. Throws tape::Error for another
// ending, tape::FileError when the file cannot be written.
void WriteRecordingPicture(const convert::DecodeOutcome& outcome, const std::string& path);

}  // namespace picture
