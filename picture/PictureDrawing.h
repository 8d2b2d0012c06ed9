// Draws a recording's picture with Cairo: into memory for a window, or into a PNG or SVG file.
// One drawing for every front end, placed by PictureLayout; no toolkit of any window is needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PictureInput.h"
#include "PictureLayout.h"

namespace picture {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const Colour&) const = default;
};

// The colours every picture uses, so that a reader learns them once. The states' stay apart
// for readers with any of the common colour-vision deficiencies too (protanopia, deuteranopia,
// tritanopia), and each state has a second cue besides: see StateCue.
Colour StateColour(BlockState state);
inline constexpr Colour kUnreadColour{0x21, 0x21, 0x21};
inline constexpr Colour kLevelColour{0x78, 0x90, 0x9c};
inline constexpr Colour kBackgroundColour{0xff, 0xff, 0xff};

// What tells a state without its colour: the share of the block row its bar fills, from the
// row's foot, and the mark drawn above it (a cross for bad, a cut for truncated).
enum class Mark { None, Cross, Cut };
struct StateCue {
  double barFill = 1;
  Mark mark = Mark::None;
};
StateCue CueOf(BlockState state);

// The size a picture written to a file gets.
inline constexpr int kFileWidth = 1200;
inline constexpr int kFileHeight = 300;

// Draws into 32-bit pixels in memory, premultiplied alpha in native byte order (Cairo's ARGB32,
// Qt's ARGB32_Premultiplied), rows stride bytes apart. The layout is in units of scale pixels,
// so that a screen of high density gets a sharp picture laid out as on any other: the pixels
// are layout.Width() * scale by layout.Height() * scale, rounded up.
void DrawPicture(const PictureInput& input, const PictureLayout& layout, std::uint8_t* pixels,
                 int stride, double scale = 1);

// Loads Cairo now (it is loaded at run time, on first use), so that a run that is to draw a
// picture fails before it reads or writes anything where Cairo cannot be loaded. Throws
// tape::Error, as drawing would.
void RequireDrawing();

enum class FileFormat { Png, Svg };

// By the name's ending, in any letter case: ".png" or ".svg". Any other throws tape::Error.
FileFormat FileFormatForPath(const std::string& path);

// The picture's file, PNG or SVG, at width by height (pixels for a PNG, points for an SVG).
// Throws tape::Error when Cairo cannot draw it.
// view: the stretch of time drawn, the whole recording when none.
std::vector<std::uint8_t> EncodePicture(const PictureInput& input, FileFormat format,
                                        int width = kFileWidth, int height = kFileHeight,
                                        std::optional<Span> view = std::nullopt);

// Writes the picture at width by height (pixels for a PNG, points for an SVG) by
// tape::FileStream: a file that exists is replaced only once the new one is whole. Failures
// throw tape::FileError with the user's message.
void WritePicture(const PictureInput& input, const std::string& path, FileFormat format,
                  int width = kFileWidth, int height = kFileHeight,
                  std::optional<Span> view = std::nullopt);

}  // namespace picture
