// How colours look to readers with the common colour-vision deficiencies, for tests and for the
// documentation's pictures: the simulation matrices of Machado, Oliveira and Fernandes (2009) at
// full severity, applied in linear RGB, and the CIE 1976 colour difference in L*a*b*.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace testing_support {

enum class ColourVision { Normal, Protanopia, Deuteranopia, Tritanopia };

inline constexpr std::array<ColourVision, 4> kColourVisions{
    ColourVision::Normal, ColourVision::Protanopia, ColourVision::Deuteranopia,
    ColourVision::Tritanopia};

// The switch names each enumerator and has no default, so a compiler can warn when one is added;
// the last return serves values outside the enumeration.
inline const char* ColourVisionName(ColourVision vision) {
  switch (vision) {
    case ColourVision::Normal:
      return "normal";
    case ColourVision::Protanopia:
      return "protanopia";
    case ColourVision::Deuteranopia:
      return "deuteranopia";
    case ColourVision::Tritanopia:
      return "tritanopia";
  }
  return "normal";
}

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Undoes the sRGB curve, giving 0 to 1. Values up to 10 (10 / 255 = 0.039) take the straight part,
// and from 11 (0.043) the power applies.
inline double LinearOfSrgb(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The clamp is needed because the matrices can leave the range: full red under tritanopia gives
// 1.2555 for red, which must end as 255 and not wrap round in the cast.
inline std::uint8_t SrgbOfLinear(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(encoded * 255));
}

// The rows of each matrix add up to 1 within rounding, so greys keep their colour and only hues
// shift.
inline Rgb Simulate(Rgb colour, ColourVision vision) {
  using Matrix = std::array<std::array<double, 3>, 3>;
  static constexpr Matrix kProtanopia{{{0.152286, 1.052583, -0.204868},
                                       {0.114503, 0.786281, 0.099216},
                                       {-0.003882, -0.048116, 1.051998}}};
  static constexpr Matrix kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                         {0.280085, 0.672501, 0.047413},
                                         {-0.011820, 0.042940, 0.968881}}};
  static constexpr Matrix kTritanopia{{{1.255528, -0.076749, -0.178779},
                                       {-0.078411, 0.930809, 0.147602},
                                       {0.004733, 0.691367, 0.303900}}};
  // Returned untouched, without a trip through linear light and its rounding.
  if (vision == ColourVision::Normal) return colour;
  const Matrix& m = vision == ColourVision::Protanopia     ? kProtanopia
                    : vision == ColourVision::Deuteranopia ? kDeuteranopia
                                                           : kTritanopia;
  const std::array<double, 3> in{LinearOfSrgb(colour.red), LinearOfSrgb(colour.green),
                                 LinearOfSrgb(colour.blue)};
  std::array<std::uint8_t, 3> out{};
  for (std::size_t row = 0; row < 3; ++row) {
    out[row] = SrgbOfLinear(m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2]);
  }
  return {out[0], out[1], out[2]};
}

// CIE 1976 ΔE between two sRGB colours (D65): about 2.3 is just noticeable, 20 and more reads
// as another colour at a glance.
inline double ColourDistance(Rgb a, Rgb b) {
  const auto lab = [](Rgb c) {
    const double r = LinearOfSrgb(c.red), g = LinearOfSrgb(c.green), bl = LinearOfSrgb(c.blue);
    // X and Z are divided by those of the D65 white. Y needs no divisor, as its factors add up to
    // 1; white thus gets a lightness of 100 and a and b close to 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    // The straight part replaces the cube root near black, where that is too steep; both give
    // about 0.207 at the limit. Black gets f = 16 / 116 and so a lightness of 0.
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
  };
  const auto p = lab(a);
  const auto q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

}  // namespace testing_support
