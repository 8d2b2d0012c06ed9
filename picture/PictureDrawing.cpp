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
#include <string>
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
// A mark is drawn in strokes this wide, in a square this big, centred over its bar.
constexpr double kMarkSize = 7;
constexpr double kMarkLineWidth = 1.5;
// A run's count, inside its bar where it fits with this much room on either side.
constexpr double kCountFontSize = 9;
constexpr double kCountPadding = 2;
// A bar lighter than this gets its count in dark text, a darker one in white.
constexpr double kLightBar = 0.55;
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
    // Only over the level's own columns, whatever the view leaves outside them.
    const int from = static_cast<int>(
        std::clamp(std::floor(box.left), std::floor(area.left), std::ceil(area.left + area.width)));
    const int to = static_cast<int>(std::clamp(
        std::ceil(box.left + box.width), std::floor(area.left), std::ceil(area.left + area.width)));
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

// The mark for a state centred at x in the mark row, in the text colour, so that it reads
// without the state's colour.
void DrawMark(cairo_t* cr, Mark mark, double x, double middleY) {
  if (mark == Mark::None) return;
  const double half = kMarkSize / 2;
  SetColour(cr, kTextColour);
  Cairo().set_line_width(cr, kMarkLineWidth);
  if (mark == Mark::Cross) {
    Cairo().move_to(cr, x - half, middleY - half);
    Cairo().line_to(cr, x + half, middleY + half);
    Cairo().move_to(cr, x + half, middleY - half);
    Cairo().line_to(cr, x - half, middleY + half);
  } else {
    // Two slants, as a break is drawn in a line.
    for (const double shift : {-half / 1.5, half / 1.5}) {
      Cairo().move_to(cr, x + shift - half / 2, middleY + half);
      Cairo().line_to(cr, x + shift + half / 2, middleY - half);
    }
  }
  Cairo().stroke(cr);
}

// A bar in a state's colour and cue, standing on the foot of box.
void DrawBar(cairo_t* cr, BlockState state, Box box) {
  const double fill = CueOf(state).barFill;
  box.top += box.height * (1 - fill);
  box.height *= fill;
  SetColour(cr, StateColour(state));
  FillBox(cr, box);
}

bool IsLight(Colour colour) {
  const double luminance =
      (0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue) / 255;
  return luminance > kLightBar;
}

// A run's count inside its bar, where it fits: how many of its blocks are in the state drawn
// (all of them in a run of good blocks).
void DrawCount(cairo_t* cr, const BlockRun& run) {
  const std::string count = std::to_string(run.worstCount);
  Cairo().set_font_size(cr, kCountFontSize);
  cairo_text_extents_t extents;
  Cairo().text_extents(cr, count.c_str(), &extents);
  const Box& box = run.box;
  if (extents.x_advance + 2 * kCountPadding > box.width) return;
  SetColour(cr, IsLight(StateColour(run.worst)) ? kTextColour : kBackgroundColour);
  Cairo().move_to(cr, box.left + (box.width - extents.x_advance) / 2,
                  box.top + box.height - (box.height - kCountFontSize) / 2 - 1);
  Cairo().show_text(cr, count.c_str());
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
  // The worse states last, on top of their neighbours; a bar wide enough for it leaves a
  // pixel's gap before it, so that neighbours read apart.
  const std::vector<BlockRun>& runs = layout.Runs();
  for (int severity = 0; severity <= kMostSevere; ++severity) {
    for (const BlockRun& run : runs) {
      if (Severity(run.worst) != severity) continue;
      Box box = run.box;
      if (box.width > 4 * PictureLayout::kMinimumSpanWidth) {
        box.left += 1;
        box.width -= 1;
      }
      DrawBar(cr, run.worst, box);
    }
  }
  const Box& marks = layout.MarkRow();
  for (int severity = 0; severity <= kMostSevere; ++severity) {
    for (const BlockRun& run : runs) {
      if (Severity(run.worst) != severity) continue;
      DrawMark(cr, CueOf(run.worst).mark, run.box.left + run.box.width / 2,
               marks.top + marks.height / 2);
      if (run.count > 1) DrawCount(cr, run);
    }
  }
}

std::string TimeText(double seconds, bool tenths) {
  if (!tenths) return MinutesText(seconds);
  const long long deciseconds = std::llround(seconds * 10);
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", deciseconds / 600, deciseconds / 10 % 60,
                deciseconds % 10);
  return text;
}

void DrawAxis(cairo_t* cr, const PictureLayout& layout) {
  const Box& axis = layout.Axis();
  SetColour(cr, kRuleColour);
  FillBox(cr, {axis.left, axis.top, axis.width, 1});

  const double from = layout.View().startSeconds;
  const double to = layout.View().endSeconds;
  static constexpr std::array<double, 17> kSteps{0.1, 0.2, 0.5, 1,   2,   5,    10,   15,  30,
                                                 60,  120, 300, 600, 900, 1800, 3600, 7200};
  double step = kSteps.back();
  for (double candidate : kSteps) {
    if (candidate / (to - from) * axis.width >= kMinimumLabelSpacing) {
      step = candidate;
      break;
    }
  }
  const bool tenths = step < 1;
  Cairo().set_font_size(cr, kFontSize);
  for (long long n = static_cast<long long>(std::ceil(from / step - 1e-9)); n * step <= to + 1e-9;
       ++n) {
    const double at = n * step;
    const double x = std::round(layout.XOfSeconds(at));
    SetColour(cr, kRuleColour);
    FillBox(cr, {x, axis.top, 1, kTickLength});
    const std::string label = TimeText(at, tenths);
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
  Cairo().set_font_size(cr, kFontSize);
  double x = legend.left;
  const double top = legend.top + (legend.height - kSwatchSize) / 2;
  const auto name = [&](const std::string& text) {
    SetColour(cr, kTextColour);
    Cairo().set_font_size(cr, kFontSize);
    Cairo().move_to(cr, x, top + kSwatchSize - 1);
    Cairo().show_text(cr, text.c_str());
    cairo_text_extents_t extents;
    Cairo().text_extents(cr, text.c_str(), &extents);
    x += extents.x_advance + kLegendGap;
  };
  for (const BlockState state :
       {BlockState::Good, BlockState::Repaired, BlockState::Bad, BlockState::Truncated}) {
    DrawBar(cr, state, {x, top, kSwatchSize, kSwatchSize});
    x += kSwatchSize + 2;
    if (CueOf(state).mark != Mark::None) {
      DrawMark(cr, CueOf(state).mark, x + kMarkSize / 2, top + kSwatchSize / 2);
      x += kMarkSize + 2;
    }
    x += 2;
    name(StateName(state));
  }
  SetColour(cr, kUnreadColour);
  FillBox(cr, {x, top, kSwatchSize, kSwatchSize});
  x += kSwatchSize + 4;
  name("unread signal");
  const std::vector<BlockRun>& runs = layout.Runs();
  if (std::any_of(runs.begin(), runs.end(), [](const BlockRun& run) { return run.count > 1; })) {
    name("n: a run of blocks drawn as one, n of them in the state shown");
  }
}

void Draw(cairo_t* cr, const PictureInput& input, const PictureLayout& layout) {
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  SetColour(cr, kBackgroundColour);
  Cairo().paint(cr);
  // What lies outside the view stays out of the margins.
  const Box& marks = layout.MarkRow();
  const Box& level = layout.LevelArea();
  Cairo().save(cr);
  Cairo().rectangle(cr, marks.left - kMarkSize, marks.top, marks.width + 2 * kMarkSize,
                    level.top + level.height - marks.top);
  Cairo().clip(cr);
  DrawLevel(cr, input, layout);
  DrawShading(cr, input, layout);
  DrawRows(cr, input, layout);
  Cairo().restore(cr);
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

// Teal, amber, dark red and violet: chosen so that under the simulations of protanopia,
// deuteranopia and tritanopia every two of them, and each and the unread grey, stay far apart.
Colour StateColour(BlockState state) {
  switch (state) {
    case BlockState::Good:
      return {0x1e, 0x8c, 0x7c};
    case BlockState::Repaired:
      return {0xfe, 0xb6, 0x12};
    case BlockState::Bad:
      return {0xb9, 0x0e, 0x11};
    case BlockState::Truncated:
      return {0x8c, 0x1a, 0xe5};
  }
  return {0xb9, 0x0e, 0x11};
}

StateCue CueOf(BlockState state) {
  // A truncated block's bar is cut short, as its signal was.
  constexpr double kTruncatedFill = 0.5;
  switch (state) {
    case BlockState::Good:
    case BlockState::Repaired:
      return {1, Mark::None};
    case BlockState::Bad:
      return {1, Mark::Cross};
    case BlockState::Truncated:
      return {kTruncatedFill, Mark::Cut};
  }
  return {1, Mark::Cross};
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
                                        int height, std::optional<Span> view) {
  const PictureLayout layout(input, width, height, view);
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
                  int height, std::optional<Span> view) {
  const std::vector<std::uint8_t> bytes = EncodePicture(input, format, width, height, view);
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
