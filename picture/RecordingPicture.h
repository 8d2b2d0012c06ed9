// The picture of a decoded recording, for the command line and the window alike: what the
// decoder's outcome holds, made into the picture's input, and written to a file.
#pragma once

#include <string>

#include "DecodeRecording.h"
#include "PictureInput.h"

namespace picture {

// The overview's bins, every block the outcome kept with its state, and the unread stretches.
PictureInput PictureOf(const convert::DecodeOutcome& outcome);

// Writes the outcome's picture to path as PNG or SVG by its ending (".png", ".svg", any letter
// case), replacing a file there only once the new one is whole. Throws tape::Error for another
// ending, tape::FileError when the file cannot be written.
void WriteRecordingPicture(const convert::DecodeOutcome& outcome, const std::string& path);

}  // namespace picture
