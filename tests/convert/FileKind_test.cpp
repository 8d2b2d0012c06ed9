#include "FileKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "M5Format.h"

namespace {

using convert::FileKind;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Two MPEG audio frame headers, the second at offset from the first, zeros between and a few
// after; the frame lengths the tests give are the standard's, worked out by hand.
Bytes FramePair(const Bytes& first, std::size_t offset, const Bytes& second) {
  Bytes bytes(offset + second.size() + 16, 0);
  std::copy(first.begin(), first.end(), bytes.begin());
  std::copy(second.begin(), second.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

struct Case {
  const char* what;
  std::string name;
  Bytes head;
  FileKind kind;
};

void ExpectKinds(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(convert::KindOfFile(c.name, c.head), c.kind) << c.what;
  }
}

// A recording is told by its bytes, whatever its name says.
TEST(FileKind, TellsEachRecordingByItsSignature) {
  const std::string size("\x24\x08\0\0", 4);
  const Bytes wave64 = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                        0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00, 0x28, 0x08, 0,    0,
                        0,    0,    0,    0,    0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC,
                        0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
  ExpectKinds({
      {"RIFF WAVE", "take.wav", Text("RIFF" + size + "WAVEfmt "), FileKind::Wave},
      {"RIFF WAVE named as a tape", "take.m5", Text("RIFF" + size + "WAVEfmt "), FileKind::Wave},
      {"RIFX WAVE", "take.wav", Text("RIFX" + size + "WAVEfmt "), FileKind::RifxWave},
      {"RF64 WAVE", "take.wav", Text("RF64" + size + "WAVEds64"), FileKind::Rf64Wave},
      {"Wave64", "take.w64", wave64, FileKind::Wave64},
      {"AIFF", "take.cas", Text("FORM" + size + "AIFFCOMM"), FileKind::Aiff},
      {"AIFC", "take.aifc", Text("FORM" + size + "AIFCFVER"), FileKind::Aiff},
      {"FLAC", "take.flac", Text(std::string("fLaC\0\0\0\x22", 8)), FileKind::Flac},
      {"Ogg", "take.opus", Text(std::string("OggS\0\x02", 6)), FileKind::Ogg},
      {"Sun/NeXT", "take.au", Text(std::string(".snd\0\0\0\x18", 8)), FileKind::SunAu},
      {"CAF", "take.caf", Text(std::string("caff\0\x01\0\0desc", 12)), FileKind::Caf},
      {"ID3v2.4 tag", "take.mp3", Text(std::string("ID3\x04\0\0\0\0\x01\x7F", 10)), FileKind::Mp3},
  });
}

// Letters that begin a signature and no more, or a signature's first word with the wrong rest,
// are no recording: the name decides, and a name that says no tape says nothing.
TEST(FileKind, AlmostASignatureIsNone) {
  const std::string size("\x24\x08\0\0", 4);
  ExpectKinds({
      {"RIFF AVI", "clip.avi", Text("RIFF" + size + "AVI LIST"), FileKind::Unknown},
      {"RIFF AVI named as a tape", "clip.m5", Text("RIFF" + size + "AVI LIST"), FileKind::M5Tape},
      {"RIFF cut before WAVE", "take.wav", Text("RIFF" + size + "WAV"), FileKind::Unknown},
      {"FORM 8SVX", "x.m5", Text("FORM" + size + "8SVXVHDR"), FileKind::M5Tape},
      {"fLa", "x.m5", Text("fLa"), FileKind::M5Tape},
      {"Ogg of version 1", "x.m5", Text(std::string("OggS\x01\x02", 6)), FileKind::M5Tape},
      {"caff of version 2", "x.m5", Text(std::string("caff\0\x02\0\0", 8)), FileKind::M5Tape},
      {"ID3 without a version", "x.m5", Text(std::string("ID3\xFF\0\0\0\0\0\0", 10)),
       FileKind::M5Tape},
      {"ID3 with a size byte of 8 bits", "x.m5", Text(std::string("ID3\x03\0\0\0\0\x80\0", 10)),
       FileKind::M5Tape},
      {"ID3 cut short", "x.m5", Text("ID3\x03"), FileKind::M5Tape},
      {"a plain Wave64 riff", "x.m5", Text("riff"), FileKind::M5Tape},
  });
}

// An MPEG audio stream without a tag is known by two frame headers one frame apart: for each
// version and layer, a pair at the right distance is MP3, and the same pair one byte off is not.
TEST(FileKind, AnUntaggedMpegStreamIsKnownByTwoFramesOneFrameApart) {
  const struct {
    const char* what;
    Bytes header;
    std::size_t frameBytes;
  } frames[] = {
      {"MPEG-1 Layer III, 128 kbit/s, 44100 Hz", {0xFF, 0xFB, 0x90, 0x00}, 417},
      {"the same padded", {0xFF, 0xFB, 0x92, 0x00}, 418},
      {"MPEG-1 Layer III, 64 kbit/s, 44100 Hz, mono (lame)", {0xFF, 0xFB, 0x50, 0xC4}, 208},
      {"MPEG-2 Layer III, 64 kbit/s, 22050 Hz", {0xFF, 0xF3, 0x80, 0x00}, 208},
      {"MPEG-1 Layer II, 192 kbit/s, 48000 Hz", {0xFF, 0xFD, 0xA4, 0x00}, 576},
      {"MPEG-1 Layer I, 448 kbit/s, 48000 Hz", {0xFF, 0xFF, 0xE4, 0x00}, 448},
      {"MPEG-2.5 Layer II, 160 kbit/s, 8000 Hz, padded: the longest",
       {0xFF, 0xE5, 0xEA, 0x00},
       2881},
  };
  for (const auto& f : frames) {
    EXPECT_EQ(convert::KindOfFile("x.m5", FramePair(f.header, f.frameBytes, f.header)),
              FileKind::Mp3)
        << f.what;
    EXPECT_EQ(convert::KindOfFile("x.m5", FramePair(f.header, f.frameBytes + 1, f.header)),
              FileKind::M5Tape)
        << f.what << ", one byte late";
    EXPECT_EQ(convert::KindOfFile("x.m5", FramePair(f.header, f.frameBytes - 1, f.header)),
              FileKind::M5Tape)
        << f.what << ", one byte early";
    EXPECT_EQ(convert::KindOfFile("x.m5", f.header), FileKind::M5Tape) << f.what << " alone";
  }
  EXPECT_EQ(convert::kLongestMpegFrame, 2881u);

  const Bytes layer3 = {0xFF, 0xFB, 0x90, 0x00};
  ExpectKinds({
      {"a Layer II header after a Layer III frame", "x.m5",
       FramePair(layer3, 417, {0xFF, 0xFD, 0x90, 0x00}), FileKind::M5Tape},
      {"a 48000 Hz header after a 44100 Hz frame", "x.m5",
       FramePair(layer3, 417, {0xFF, 0xFB, 0x94, 0x00}), FileKind::M5Tape},
      {"the reserved version", "x.m5",
       FramePair({0xFF, 0xEB, 0x90, 0x00}, 417, {0xFF, 0xEB, 0x90, 0x00}), FileKind::M5Tape},
      {"the reserved layer", "x.m5",
       FramePair({0xFF, 0xF9, 0x90, 0x00}, 417, {0xFF, 0xF9, 0x90, 0x00}), FileKind::M5Tape},
      {"free format, whose length no header gives", "x.m5",
       FramePair({0xFF, 0xFB, 0x00, 0x00}, 417, {0xFF, 0xFB, 0x00, 0x00}), FileKind::M5Tape},
      {"the bit-rate index 15", "x.m5",
       FramePair({0xFF, 0xFB, 0xF0, 0x00}, 417, {0xFF, 0xFB, 0xF0, 0x00}), FileKind::M5Tape},
      {"the reserved sample rate", "x.m5",
       FramePair({0xFF, 0xFB, 0x9C, 0x00}, 417, {0xFF, 0xFB, 0x9C, 0x00}), FileKind::M5Tape},
      {"the reserved emphasis", "x.m5",
       FramePair({0xFF, 0xFB, 0x90, 0x02}, 417, {0xFF, 0xFB, 0x90, 0x02}), FileKind::M5Tape},
  });

  // The longest frame's pair is whole within the bytes the front ends read, and not without
  // the last of them.
  Bytes longest = FramePair({0xFF, 0xE5, 0xEA, 0x00}, 2881, {0xFF, 0xE5, 0xEA, 0x00});
  longest.resize(convert::kFileKindBytes);
  EXPECT_EQ(convert::KindOfFile("x.m5", longest), FileKind::Mp3);
  longest.pop_back();
  EXPECT_EQ(convert::KindOfFile("x.m5", longest), FileKind::M5Tape);
}

// A tape's first block may begin with 0xFF and a length byte that, with its first data bytes,
// reads as a frame header: the frame it would begin ends where no second header stands.
TEST(FileKind, ATapeThatBeginsLikeAFrameIsATape) {
  Bytes data(251, 0x00);
  data[0] = 0x90;  // after 0xFF 0xFB: MPEG-1 Layer III, 128 kbit/s, 44100 Hz
  Bytes tape = tape::MakeBlock(0xFF, data);
  ASSERT_EQ(tape[1], 0xFB);
  const Bytes next = tape::MakeBlock(tape::kHeaderBlockType, Bytes(31, 0x20));
  tape.insert(tape.end(), next.begin(), next.end());
  tape.resize(1000, 0);
  ExpectKinds({
      {"named .m5", "game.m5", tape, FileKind::M5Tape},
      {"without a name", "", tape, FileKind::M5Tape},
      {"named as no tape", "game.bin", tape, FileKind::Unknown},
  });
}

// A tape is what is no recording: the SORDM5 letters say .cas whatever the name, and otherwise
// the name says, in any letter case. Without a name, any bytes that are no recording are a tape.
TEST(FileKind, ATapeIsKnownByItsLettersOrItsName) {
  const Bytes block = tape::MakeBlock(tape::kHeaderBlockType, Bytes(31, 0x20));
  const Bytes cas = Text(std::string("SORDM5\0\0\0\0\0\0\0\0\0\0", 16));
  ExpectKinds({
      {".m5", "game.m5", block, FileKind::M5Tape},
      {".M5", "GAME.M5", block, FileKind::M5Tape},
      {".cas with its letters", "game.cas", cas, FileKind::CasTape},
      {".Cas without its letters, which reading it refuses", "game.Cas", block, FileKind::CasTape},
      {"SORDM5 under any name", "game.wav", cas, FileKind::CasTape},
      {"an empty .m5", "empty.m5", {}, FileKind::M5Tape},
      {"another name", "game.m5.txt", block, FileKind::Unknown},
      {"no name", "", block, FileKind::M5Tape},
      {"no name and no bytes", "", {}, FileKind::Unknown},
  });
}

TEST(FileKind, SaysWhichKindsAreTapesAndWhichRecordings) {
  for (const FileKind kind : {FileKind::M5Tape, FileKind::CasTape}) {
    EXPECT_TRUE(convert::IsTapeImage(kind));
    EXPECT_FALSE(convert::IsRecording(kind));
  }
  for (const FileKind kind :
       {FileKind::Wave, FileKind::RifxWave, FileKind::Rf64Wave, FileKind::Wave64, FileKind::Aiff,
        FileKind::Flac, FileKind::Ogg, FileKind::SunAu, FileKind::Caf, FileKind::Mp3}) {
    EXPECT_TRUE(convert::IsRecording(kind)) << convert::FileKindText(kind);
    EXPECT_FALSE(convert::IsTapeImage(kind)) << convert::FileKindText(kind);
    EXPECT_STRNE(convert::FileKindText(kind), "");
  }
  EXPECT_FALSE(convert::IsRecording(FileKind::Unknown));
  EXPECT_FALSE(convert::IsTapeImage(FileKind::Unknown));
}

}  // namespace
