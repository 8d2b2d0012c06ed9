#include "FileKind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "CasFormat.h"

namespace convert {
namespace {

using Head = std::span<const std::uint8_t>;

bool HasAt(Head head, std::size_t offset, std::string_view letters) {
  if (head.size() < offset + letters.size()) return false;
  return std::equal(letters.begin(), letters.end(), head.begin() + offset,
                    [](char letter, std::uint8_t byte) { return std::uint8_t(letter) == byte; });
}

bool HasBytesAt(Head head, std::size_t offset, std::span<const std::uint8_t> bytes) {
  return head.size() >= offset + bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), head.begin() + offset);
}

bool EndsWithNoCase(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// Wave64's chunk ids are GUIDs: "riff" and "wave" followed by twelve fixed bytes.
constexpr std::array<std::uint8_t, 16> kWave64Riff = {
    0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr std::array<std::uint8_t, 16> kWave64Wave = {
    0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::size_t kWave64FormOffset = 24;  // after the riff GUID and its 64-bit size
constexpr std::size_t kWaveFormOffset = 8;     // after "RIFF" and its 32-bit size
constexpr std::array<std::uint8_t, 4> kCafVersion1 = {0x00, 0x01, 0x00, 0x00};  // and flags
constexpr std::size_t kOggVersionOffset = 4;

// ID3v2: "ID3", a version that is never 0xFF, flags, and a size of four 7-bit bytes.
constexpr std::size_t kId3HeaderSize = 10;
constexpr std::uint8_t kId3NoVersion = 0xFF;
constexpr std::size_t kId3SizeOffset = 6;
constexpr std::uint8_t kSyncSafeLimit = 0x80;

bool IsId3Tag(Head head) {
  if (head.size() < kId3HeaderSize || !HasAt(head, 0, "ID3")) return false;
  if (head[3] == kId3NoVersion || head[4] == kId3NoVersion) return false;
  return std::all_of(head.begin() + kId3SizeOffset, head.begin() + kId3HeaderSize,
                     [](std::uint8_t byte) { return byte < kSyncSafeLimit; });
}

// An MPEG audio frame header: 11 set bits of sync, then version, layer, bit rate, sample rate,
// padding. Reserved and free-format values are no header: a free-format frame's length cannot
// be known from its header.
enum class MpegVersion { V1, V2, V25 };
enum class MpegLayer { I, II, III };

struct MpegHeader {
  MpegVersion version;
  MpegLayer layer;
  unsigned rateIndex;
  std::size_t frameBytes;
};

constexpr std::size_t kMpegHeaderSize = 4;
constexpr std::uint8_t kMpegSync = 0xFF;      // the first byte, and
constexpr std::uint8_t kMpegSyncLow = 0xE0;   // the top three bits of the second
constexpr unsigned kMpegReservedVersion = 1;  // between 2.5 (0) and 2 (2)
constexpr unsigned kMpegReservedLayer = 0;
constexpr unsigned kMpegFreeFormat = 0;
constexpr unsigned kMpegBadBitRate = 15;
constexpr unsigned kMpegReservedRate = 3;
constexpr unsigned kMpegReservedEmphasis = 2;
// kbit/s by bit-rate index 1 to 14: MPEG-1 Layers I, II, III, then MPEG-2 and 2.5 Layer I,
// Layers II and III.
constexpr std::array<std::array<unsigned, 14>, 5> kBitRates = {{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<unsigned, 3> kMpeg1Rates = {44100, 48000, 32000};
// A Layer I frame is counted in 4-byte slots; the others in bytes.
constexpr unsigned kLayerISlotBytes = 4;
constexpr unsigned kLayerISlotsPerRate = 12;
constexpr unsigned kSamplesPerFrameOver8 = 144;  // 1152 samples / 8 bits
constexpr unsigned kHalfFrameOver8 = 72;         // 576 samples: Layer III of MPEG-2 and 2.5

std::size_t BitRateTable(MpegVersion version, MpegLayer layer) {
  if (version == MpegVersion::V1) return layer == MpegLayer::I ? 0 : layer == MpegLayer::II ? 1 : 2;
  return layer == MpegLayer::I ? 3 : 4;
}

std::optional<MpegHeader> MpegHeaderAt(Head head, std::size_t at) {
  if (head.size() < at + kMpegHeaderSize) return std::nullopt;
  const std::uint8_t* h = head.data() + at;
  if (h[0] != kMpegSync || (h[1] & kMpegSyncLow) != kMpegSyncLow) return std::nullopt;
  const unsigned versionBits = (h[1] >> 3) & 3;
  const unsigned layerBits = (h[1] >> 1) & 3;
  const unsigned rateBits = (h[2] >> 4) & 15;
  const unsigned rateIndex = (h[2] >> 2) & 3;
  const unsigned padding = (h[2] >> 1) & 1;
  if (versionBits == kMpegReservedVersion || layerBits == kMpegReservedLayer ||
      rateBits == kMpegFreeFormat || rateBits == kMpegBadBitRate ||
      rateIndex == kMpegReservedRate || (h[3] & 3) == kMpegReservedEmphasis) {
    return std::nullopt;
  }
  MpegHeader header;
  header.version = versionBits == 3   ? MpegVersion::V1
                   : versionBits == 2 ? MpegVersion::V2
                                      : MpegVersion::V25;
  header.layer = layerBits == 3 ? MpegLayer::I : layerBits == 2 ? MpegLayer::II : MpegLayer::III;
  header.rateIndex = rateIndex;

  const bool mpeg1 = header.version == MpegVersion::V1;
  const unsigned bitsPerSecond =
      kBitRates[BitRateTable(header.version, header.layer)][rateBits - 1] * 1000;
  const unsigned divisor = mpeg1 ? 1 : header.version == MpegVersion::V2 ? 2 : 4;
  const unsigned sampleRate = kMpeg1Rates[rateIndex] / divisor;
  if (header.layer == MpegLayer::I) {
    header.frameBytes =
        (kLayerISlotsPerRate * bitsPerSecond / sampleRate + padding) * kLayerISlotBytes;
  } else {
    const unsigned factor =
        header.layer == MpegLayer::III && !mpeg1 ? kHalfFrameOver8 : kSamplesPerFrameOver8;
    header.frameBytes = factor * bitsPerSecond / sampleRate + padding;
  }
  return header;
}

// One header is not enough, since a tape's first block may begin with 0xFF: the next frame's
// header must stand where the first frame's length puts it, in the same version, layer and
// sample rate.
bool IsMpegAudio(Head head) {
  const auto first = MpegHeaderAt(head, 0);
  if (!first) return false;
  const auto second = MpegHeaderAt(head, first->frameBytes);
  return second && second->version == first->version && second->layer == first->layer &&
         second->rateIndex == first->rateIndex;
}

std::optional<FileKind> RecordingKindOf(Head head) {
  if (HasAt(head, kWaveFormOffset, "WAVE")) {
    if (HasAt(head, 0, "RIFF")) return FileKind::Wave;
    if (HasAt(head, 0, "RIFX")) return FileKind::RifxWave;
    if (HasAt(head, 0, "RF64")) return FileKind::Rf64Wave;
  }
  if (HasBytesAt(head, 0, kWave64Riff) && HasBytesAt(head, kWave64FormOffset, kWave64Wave)) {
    return FileKind::Wave64;
  }
  if (HasAt(head, 0, "FORM") &&
      (HasAt(head, kWaveFormOffset, "AIFF") || HasAt(head, kWaveFormOffset, "AIFC"))) {
    return FileKind::Aiff;
  }
  if (HasAt(head, 0, "fLaC")) return FileKind::Flac;
  if (HasAt(head, 0, "OggS") && head.size() > kOggVersionOffset && head[kOggVersionOffset] == 0) {
    return FileKind::Ogg;
  }
  if (HasAt(head, 0, ".snd")) return FileKind::SunAu;
  if (HasAt(head, 0, "caff") && HasBytesAt(head, 4, kCafVersion1)) return FileKind::Caf;
  if (IsId3Tag(head) || IsMpegAudio(head)) return FileKind::Mp3;
  return std::nullopt;
}

}  // namespace

FileKind KindOfFile(std::string_view name, std::span<const std::uint8_t> head) {
  if (tape::StartsAsCas(head)) return FileKind::CasTape;
  if (const auto recording = RecordingKindOf(head)) return *recording;
  if (EndsWithNoCase(name, ".cas")) return FileKind::CasTape;
  if (EndsWithNoCase(name, ".m5")) return FileKind::M5Tape;
  // Without a name, nothing but the bytes can say: what is no recording is a tape, as long as
  // there is something to be one.
  return name.empty() && !head.empty() ? FileKind::M5Tape : FileKind::Unknown;
}

bool IsRecording(FileKind kind) {
  return kind != FileKind::Unknown && !IsTapeImage(kind);
}

bool IsTapeImage(FileKind kind) {
  return kind == FileKind::M5Tape || kind == FileKind::CasTape;
}

const char* FileKindText(FileKind kind) {
  switch (kind) {
    case FileKind::Unknown:
      return "";
    case FileKind::M5Tape:
      return ".m5 tape image";
    case FileKind::CasTape:
      return ".cas tape image";
    case FileKind::Wave:
      return "WAVE";
    case FileKind::RifxWave:
      return "WAVE (RIFX)";
    case FileKind::Rf64Wave:
      return "RF64";
    case FileKind::Wave64:
      return "Wave64";
    case FileKind::Aiff:
      return "AIFF";
    case FileKind::Flac:
      return "FLAC";
    case FileKind::Ogg:
      return "Ogg";
    case FileKind::SunAu:
      return "Sun/NeXT audio";
    case FileKind::Caf:
      return "CAF";
    case FileKind::Mp3:
      return "MP3";
  }
  return "";
}

}  // namespace convert
