// The text report: a line per block (or, with several takes, a line per take and per merged
// block) and the summary, written as it is fed. Bytes from the tape never reach the sink raw.
#pragma once

#include <cstddef>
#include <string>

#include "Report.h"
#include "TextSink.h"

namespace report {

class TextReport : public Report {
 public:
  enum class Style {
    Decode,  // the block lines and the summary
    Info,    // the recording's format first: "NAME: recording, WAV, ..."
  };
  TextReport(TextSink& sink, Style style) : sink_(sink), style_(style) {}

  void Recording(const RecordingEntry& recording) override;
  void Block(const decode::DecodedBlock& block) override;
  void Unread(const decode::UnreadStretch& stretch) override;
  void Merged(const decode::MergedTape& merged) override;
  void Summary(const SummaryEntry& summary) override;

 private:
  TextSink& sink_;
  Style style_;
  std::size_t takes_ = 1;
};

// "   1  H     "GAME"        31 bytes  good       0.100-0.512 s", and for a damaged block
// what of it was not read; for one that took more than the streams' first reading, the step
// that read it ("read: equalized").
std::string BlockLine(const decode::DecodedBlock& block);
// "         unread signal                         2.000-2.750 s"
std::string UnreadLine(const decode::UnreadStretch& stretch);
// The same for a stretch that never reached the decoder (a sound card's input overran):
// "                                lost       2.000-2.750 s  (the input overran)"
std::string LostLine(double startSeconds, double endSeconds);
// "WAV, PCM 16-bit, 44100 Hz, 2 channels, 12.345 s"
std::string RecordingLine(const convert::DecodeOutcome& outcome);
// "standard input" for "-".
std::string DisplayName(const std::string& file);
// "truncated, 120 of 259 bytes read"; "bytes 4-9 unknown"; empty for a block read whole.
std::string DamageText(const decode::DecodedBlock& block);

}  // namespace report
