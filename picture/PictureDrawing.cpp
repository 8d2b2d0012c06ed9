// Every part is drawn in the layout's boxes, in one pass over the input: level bins are folded
// into pixel columns, so the cost follows the picture's width, not the recording's length.
#include "PictureDrawing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "CairoLibrary.h"
#include "Errors.h"
#include "FileStream.h"

namespace picture {
namespace {

// Over the level each block's columns are tinted in its colour, so that the trouble shows
// where the signal is.
constexpr double kShadeAlpha = 0.35;
constexpr double kUnreadShadeAlpha = 0.25;
// The loudest bin fills this much of the level's half height, so quiet recordings still show.
constexpr double kPeakFill = 0.92;
constexpr double kFontSize = 10;
constexpr double kTickLength = 4;
// Labels of the time axis stand at least this far apart.
constexpr double kMinimumLabelSpacing = 64;
constexpr double kSwatchSize = 10;
constexpr double kLegendGap = 14;
constexpr Colour kRuleColour{0xb0, 0xb0, 0xb0};
constexpr Colour kTextColour{0x21, 0x21, 0x21};

struct CairoDeleter {
  void operator()(cairo_t* cr) const { Cairo().destroy(cr); }
  void operator()(cairo_surface_t* surface) const { Cairo().surface_destroy(surface); }
};
using Context = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

void SetColour(cairo_t* cr, Colour colour, double alpha = 1) {
  Cairo().set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, alpha);
}

void FillBox(cairo_t* cr, const Box& box) {
  Cairo().rectangle(cr, box.left, box.top, box.width, box.height);
  Cairo().fill(cr);
}

std::string MinutesText(double seconds) {
  const long long whole = std::llround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

// Each pixel column is tinted once, in the worst state of the blocks over it, so that tints of
// blocks narrower than a pixel do not pile up into an opaque colour.
void DrawShading(cairo_t* cr, const PictureInput& input, const PictureLayout& layout) {
  const Box& area = layout.LevelArea();
  const int columns = layout.Width();
  constexpr int kNone = -1;
  constexpr int kUnread = kMostSevere + 1;
  std::vector<int> worst(static_cast<std::size_t>(columns), kNone);
  const auto mark = [&](const Box& box, int severity) {
    const int from = std::max(0, static_cast<int>(std::floor(box.left)));
    const int to = std::min(columns, static_cast<int>(std::ceil(box.left + box.width)));
    for (int column = from; column < to; ++column) {
      worst[std::size_t(column)] = std::max(worst[std::size_t(column)], severity);
    }
  };
  for (std::size_t i = 0; i < input.blocks.size(); ++i) {
    mark(layout.BlockBox(i), Severity(input.blocks[i].state));
  }
  // Unread signal lies between blocks; where it meets one it is marked over it.
  for (std::size_t i = 0; i < input.unread.size(); ++i) mark(layout.UnreadBox(i), kUnread);

  static constexpr std::array<BlockState, kMostSevere + 1> kBySeverity{
      BlockState::Good, BlockState::Repaired, BlockState::Truncated, BlockState::Bad};
  for (int column = 0; column < columns;) {
    const int severity = worst[std::size_t(column)];
    int end = column + 1;
    while (end < columns && worst[std::size_t(end)] == severity) ++end;
    if (severity == kUnread) {
      SetColour(cr, kUnreadColour, kUnreadShadeAlpha);
    } else if (severity != kNone) {
      SetColour(cr, StateColour(kBySeverity[std::size_t(severity)]), kShadeAlpha);
    }
    if (severity != kNone)
      FillBox(cr, {double(column), area.top, double(end - column), area.height});
    column = end;
  }
}

void DrawLevel(cairo_t* cr, const PictureInput& input, const PictureLayout& layout) {
  const Box& area = layout.LevelArea();
  const double middle = area.top + area.height / 2;
  SetColour(cr, kRuleColour);
  Cairo().rectangle(cr, area.left, std::floor(middle), area.width, 1);
  Cairo().fill(cr);
  if (input.levels.empty() || !(input.secondsPerLevel > 0)) return;

  float peak = 0;
  for (const Level& level : input.levels) {
    peak = std::max({peak, std::fabs(level.low), std::fabs(level.high)});
  }
  if (!(peak > 0)) return;
  const double scale = area.height / 2 * kPeakFill / peak;

  // One column per pixel: the lowest and highest of the bins it covers, or the bin under it
  // where the bins are wider than a pixel.
  const int columns = static_cast<int>(std::ceil(area.width));
  for (int column = 0; column < columns; ++column) {
    const double x = area.left + column;
    const double from = layout.SecondsOfX(x) / input.secondsPerLevel;
    const double to = layout.SecondsOfX(x + 1) / input.secondsPerLevel;
    if (from >= static_cast<double>(input.levels.size())) break;
    const std::size_t first = static_cast<std::size_t>(std::max(0.0, std::floor(from)));
    const std::size_t last =
        std::min(input.levels.size(), std::max(first + 1, static_cast<std::size_t>(std::ceil(to))));
    float low = input.levels[first].low;
    float high = input.levels[first].high;
    for (std::size_t i = first + 1; i < last; ++i) {
      low = std::min(low, input.levels[i].low);
      high = std::max(high, input.levels[i].high);
    }
    const double top = middle - high * scale;
    const double bottom = middle - low * scale;
    Cairo().rectangle(cr, x, top, 1, std::max(1.0, bottom - top));
  }
  SetColour(cr, kLevelColour);
  Cairo().fill(cr);
}

void DrawRows(cairo_t* cr, const PictureInput& input, const PictureLayout& layout) {
  // The unread row's rule shows where stretches would be, also when there are none.
  const Box& unreadRow = layout.UnreadRow();
  SetColour(cr, kRuleColour);
  FillBox(cr,
          {unreadRow.left, std::floor(unreadRow.top + unreadRow.height / 2), unreadRow.width, 1});
  for (std::size_t i = 0; i < input.unread.size(); ++i) {
    SetColour(cr, kUnreadColour);
    FillBox(cr, layout.UnreadBox(i));
  }
  // The worse states last, on top of their neighbours; a block wide enough for it leaves a
  // pixel's gap before it, so that neighbours read apart.
  for (int severity = 0; severity <= kMostSevere; ++severity) {
    for (std::size_t i = 0; i < input.blocks.size(); ++i) {
      if (Severity(input.blocks[i].state) != severity) continue;
      Box box = layout.BlockBox(i);
      if (box.width > 4 * PictureLayout::kMinimumSpanWidth) {
        box.left += 1;
        box.width -= 1;
      }
      SetColour(cr, StateColour(input.blocks[i].state));
      FillBox(cr, box);
    }
  }
}

void DrawAxis(cairo_t* cr, const PictureLayout& layout) {
  const Box& axis = layout.Axis();
  SetColour(cr, kRuleColour);
  FillBox(cr, {axis.left, axis.top, axis.width, 1});

  const double seconds = layout.SecondsOfX(axis.left + axis.width);
  static constexpr std::array<double, 14> kSteps{1,   2,   5,   10,  15,   30,   60,
                                                 120, 300, 600, 900, 1800, 3600, 7200};
  double step = kSteps.back();
  for (double candidate : kSteps) {
    if (candidate / seconds * axis.width >= kMinimumLabelSpacing) {
      step = candidate;
      break;
    }
  }
  Cairo().set_font_size(cr, kFontSize);
  for (double at = 0; at <= seconds + 1e-9; at += step) {
    const double x = std::round(layout.XOfSeconds(at));
    SetColour(cr, kRuleColour);
    FillBox(cr, {x, axis.top, 1, kTickLength});
    const std::string label = MinutesText(at);
    cairo_text_extents_t extents;
    Cairo().text_extents(cr, label.c_str(), &extents);
    const double left = std::clamp(x - extents.x_advance / 2, axis.left,
                                   axis.left + axis.width - extents.x_advance);
    SetColour(cr, kTextColour);
    Cairo().move_to(cr, left, axis.top + kTickLength + kFontSize);
    Cairo().show_text(cr, label.c_str());
  }
}

void DrawLegend(cairo_t* cr, const PictureLayout& layout) {
  const Box& legend = layout.Legend();
  struct Entry {
    const char* name;
    Colour colour;
  };
  const Entry entries[] = {{"good", StateColour(BlockState::Good)},
                           {"repaired", StateColour(BlockState::Repaired)},
                           {"bad", StateColour(BlockState::Bad)},
                           {"truncated", StateColour(BlockState::Truncated)},
                           {"unread signal", kUnreadColour}};
  Cairo().set_font_size(cr, kFontSize);
  double x = legend.left;
  const double top = legend.top + (legend.height - kSwatchSize) / 2;
  for (const Entry& entry : entries) {
    SetColour(cr, entry.colour);
    FillBox(cr, {x, top, kSwatchSize, kSwatchSize});
    x += kSwatchSize + 4;
    SetColour(cr, kTextColour);
    Cairo().move_to(cr, x, top + kSwatchSize - 1);
    Cairo().show_text(cr, entry.name);
    cairo_text_extents_t extents;
    Cairo().text_extents(cr, entry.name, &extents);
    x += extents.x_advance + kLegendGap;
  }
}

void Draw(cairo_t* cr, const PictureInput& input, const PictureLayout& layout) {
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  SetColour(cr, kBackgroundColour);
  Cairo().paint(cr);
  DrawLevel(cr, input, layout);
  DrawShading(cr, input, layout);
  DrawRows(cr, input, layout);
  DrawAxis(cr, layout);
  DrawLegend(cr, layout);
}

// Cairo's writers call back with each piece, collected here; a picture is small enough to be
// held whole before it is written.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
  try {
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    // No exception may pass through C; Cairo reports the failure.
    return CAIRO_STATUS_NO_MEMORY;
  }
}

void Check(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (status != CAIRO_STATUS_SUCCESS) {
    throw tape::Error(std::string("Cannot draw the picture: ") + Cairo().status_to_string(status));
  }
}

bool EndsWith(const std::string& path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - ending.size(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

Colour StateColour(BlockState state) {
  switch (state) {
    case BlockState::Good:
      return {0x43, 0xa0, 0x47};
    case BlockState::Repaired:
      return {0xf9, 0xa8, 0x25};
    case BlockState::Bad:
      return {0xe5, 0x39, 0x35};
    case BlockState::Truncated:
      return {0x8e, 0x24, 0xaa};
  }
  return {0xe5, 0x39, 0x35};
}

void DrawPicture(const PictureInput& input, const PictureLayout& layout, std::uint8_t* pixels,
                 int stride, double scale) {
  const Surface surface(Cairo().image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(layout.Width() * scale)),
      static_cast<int>(std::ceil(layout.Height() * scale)), stride));
  Cairo().surface_set_device_scale(surface.get(), scale, scale);
  const Context cr(Cairo().create(surface.get()));
  Draw(cr.get(), input, layout);
  Cairo().surface_flush(surface.get());
  Check(Cairo().status(cr.get()));
}

void RequireDrawing() {
  Cairo();
}

FileFormat FileFormatForPath(const std::string& path) {
  if (EndsWith(path, ".png")) return FileFormat::Png;
  if (EndsWith(path, ".svg")) return FileFormat::Svg;
  throw tape::Error("The picture \"" + path + "\" must be named .png or .svg");
}

std::vector<std::uint8_t> EncodePicture(const PictureInput& input, FileFormat format, int width,
                                        int height) {
  const PictureLayout layout(input, width, height);
  std::vector<std::uint8_t> bytes;
  if (format == FileFormat::Png) {
    const Surface surface(
        Cairo().image_surface_create(CAIRO_FORMAT_RGB24, layout.Width(), layout.Height()));
    {
      const Context cr(Cairo().create(surface.get()));
      Draw(cr.get(), input, layout);
      Check(Cairo().status(cr.get()));
    }
    Check(Cairo().surface_write_to_png_stream(surface.get(), Collect, &bytes));
  } else {
    const Surface surface(
        Cairo().svg_surface_create_for_stream(Collect, &bytes, layout.Width(), layout.Height()));
    {
      const Context cr(Cairo().create(surface.get()));
      Draw(cr.get(), input, layout);
      Check(Cairo().status(cr.get()));
    }
    Cairo().surface_finish(surface.get());
    Check(Cairo().surface_status(surface.get()));
  }
  return bytes;
}

void WritePicture(const PictureInput& input, const std::string& path, FileFormat format, int width,
                  int height) {
  const std::vector<std::uint8_t> bytes = EncodePicture(input, format, width, height);
  tape::FileStream file = tape::FileStream::Create(path);
  file.Write(bytes.data(), bytes.size());
  file.Close();
}

}  // namespace picture

// Cairo draws text through fontconfig, which keeps its configuration for the life of the process
// and loses track of a few hundred bytes of it on loading. It is not ours to free (Qt shares it
// in the window), so a leak checker is told to let through leaks that begin there. Weak, so that
// a program with suppressions of its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
