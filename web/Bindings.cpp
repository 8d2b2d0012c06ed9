// The engine as the page's worker sees it, through embind. Every call that can fail returns
// the user's message ("" when it did not), so that no exception crosses into the script; data
// come back as JSON text or as views of memory the script copies at once.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DecodeResult.h"
#include "FileKind.h"
#include "PageDecoder.h"
#include "PageJson.h"
#include "PageTape.h"
#include "ReportExport.h"
#include "SampleRates.h"

namespace web {
namespace {

template <typename Action>
std::string Attempt(Action&& action) {
  try {
    action();
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

template <typename T>
emscripten::val View(std::span<T> data) {
  return emscripten::val(emscripten::typed_memory_view(data.size(), data.data()));
}

// What a file is, from its name and its first bytes (a Uint8Array of at most FileKindBytes).
std::string FileKindOf(const std::string& name, const emscripten::val& head) {
  const std::vector<std::uint8_t> bytes =
      emscripten::convertJSArrayToNumberVector<std::uint8_t>(head);
  return FileKindJson(convert::KindOfFile(name, bytes));
}

int FileKindBytes() {
  return int(convert::kFileKindBytes);
}

class DecoderBinding {
 public:
  std::string Start(std::string file, std::string container, std::string encoding, int rate,
                    int channels) {
    return Attempt([&] {
      audio::AudioFormat format;
      format.container = std::move(container);
      format.encoding = std::move(encoding);
      format.sampleRate = rate;
      format.channels = channels;
      decoder_ = std::make_unique<PageDecoder>(RecordingInfo{std::move(file), std::move(format)});
    });
  }
  emscripten::val Input(int frames) { return View(decoder_->Input(std::size_t(frames))); }
  std::string Feed(int frames) {
    return Attempt([&] { decoder_->Feed(std::size_t(frames)); });
  }
  emscripten::val RawInput(int bytes) { return View(decoder_->RawInput(std::size_t(bytes))); }
  // coding is u8, s8, int16, int24, int32, float32, float64, ulaw, alaw or ima-adpcm (whose
  // blocks setBlock gives).
  std::string SetLayout(const std::string& coding, bool littleEndian) {
    static const std::pair<const char*, SampleCoding> kCodings[] = {
        {"u8", SampleCoding::Unsigned8},    {"s8", SampleCoding::Signed8},
        {"int16", SampleCoding::Int16},     {"int24", SampleCoding::Int24},
        {"int32", SampleCoding::Int32},     {"float32", SampleCoding::Float32},
        {"float64", SampleCoding::Float64}, {"ulaw", SampleCoding::MuLaw},
        {"alaw", SampleCoding::ALaw},       {"ima-adpcm", SampleCoding::ImaAdpcm}};
    for (const auto& [name, value] : kCodings) {
      if (coding == name) {
        layout_.coding = value;
        layout_.order = littleEndian ? ByteOrder::Little : ByteOrder::Big;
        return "";
      }
    }
    return "Unknown sample coding " + coding;
  }
  void SetBlock(int bytes, int frames) {
    layout_.block = {std::size_t(bytes), std::size_t(frames)};
  }
  // units: frames, or blocks for a block coding.
  std::string FeedRaw(int units) {
    return Attempt([&] { decoder_->FeedRaw(layout_, std::size_t(units)); });
  }
  std::string Finish() {
    return Attempt([&] { decoder_->Finish(); });
  }
  std::string NewRows() { return RowsJson(decoder_->NewBlocks()); }
  double Seconds() const { return decoder_->Result().outcome.seconds; }
  int Found() const { return int(decoder_->Result().outcome.found); }
  std::string Overview() const { return OverviewJson(decoder_->Overview()); }
  const TakeResult& Result() const { return decoder_->Result(); }

 private:
  std::unique_ptr<PageDecoder> decoder_;
  SampleLayout layout_;
};

class ResultBinding {
 public:
  void AddTake(const DecoderBinding& take) { takes_.push_back(take.Result()); }
  // One take as it is, or several merged; the message names a take that shares nothing.
  std::string Settle() {
    return Attempt([&] {
      std::vector<TakeResult> takes = std::move(takes_);
      takes_.clear();
      result_ = SettleTakes(std::move(takes));
    });
  }
  std::string Rows() const {
    return result_.Merged() ? MergedRowsJson(result_.outcome.merged)
                            : RowsJson(result_.TapeBlocks());
  }
  std::string Unread() const { return UnreadJson(result_); }
  std::string Outcome() const { return OutcomeJson(result_); }
  std::string Overview(int take) const {
    return OverviewJson(result_.outcome.takes.at(std::size_t(take)).overview);
  }
  // The tape image ("m5" or "cas"), valid until the next call.
  emscripten::val Tape(const std::string& kind) {
    tape_ = TapeBytes(result_.TapeBlocks(),
                      kind == "cas" ? convert::TapeKind::Cas : convert::TapeKind::M5);
    return View(std::span<const std::uint8_t>(tape_.bytes));
  }
  std::string Report(const std::string& tapeFile) const { return ReportJson(result_, tapeFile); }
  std::string Labels(int take) const { return LabelTrack(result_, std::size_t(take)); }
  int Takes() const { return int(result_.outcome.takes.size()); }

 private:
  std::vector<TakeResult> takes_;
  DecodeResult result_;
  TapeDownload tape_;
};

class TapeBinding {
 public:
  emscripten::val Input(int size) {
    image_.assign(std::size_t(size), 0);
    return View(std::span<std::uint8_t>(image_));
  }
  std::string Open() {
    return Attempt([&] { tape_ = std::make_unique<PageTape>(std::move(image_)); });
  }
  std::string Blocks() const { return TapeBlocksJson(*tape_); }
  bool IsCas() const { return tape_->Layout() == tape::ImageLayout::Cas; }
  int BlockCount() const { return int(tape_->Blocks().size()); }
  // The rate the field's text asks for, as the command line's --rate takes it (force: the box
  // ticked), and whether the tape's WAVE fits its header at that rate: {"rate": n}, or
  // {"refusal": "..."} in the command line's words, before any work.
  std::string ChooseRate(const std::string& text, bool force) const {
    const tape::RateChoice choice =
        tape::ChooseRate(text, tape::kWaveRates, "a WAVE file", force, "tick \"force\"");
    nlohmann::ordered_json json;
    if (choice.refusal) {
      json["refusal"] = "Rate: " + *choice.refusal;
    } else if (const std::string failure = Attempt([&] { tape_->WaveHeader(choice.rate, true); });
               !failure.empty()) {
      json["refusal"] = failure;
    } else {
      json["rate"] = choice.rate;
    }
    return json.dump();
  }
  std::string MakeHeader(int rate) {
    return Attempt([&] { header_ = tape_->WaveHeader(rate, true); });
  }
  emscripten::val Header() { return View(std::span<const std::uint8_t>(header_)); }
  std::string Begin(int rate, int first) {
    return Attempt([&] { tape_->Begin(rate, std::size_t(first), true); });
  }
  // "more" while blocks remain, "done" after the last, or why the signal could not be made.
  std::string Next() {
    try {
      return tape_->Next() ? "more" : "done";
    } catch (const std::bad_alloc&) {
      return "Out of memory: at this rate the recording is too large for the page to hold";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  emscripten::val Pending() { return View(tape_->Pending()); }
  void ClearPending() { tape_->ClearPending(); }
  double Samples() const { return double(tape_->Samples()); }

 private:
  std::vector<std::uint8_t> image_;
  std::unique_ptr<PageTape> tape_;
  tape::WaveHeaderBytes header_{};
};

}  // namespace
}  // namespace web

EMSCRIPTEN_BINDINGS(tallowin) {
  using namespace emscripten;
  using namespace web;
  function("fileKind", &FileKindOf);
  function("fileKindBytes", &FileKindBytes);
  class_<DecoderBinding>("Decoder")
      .constructor<>()
      .function("start", &DecoderBinding::Start)
      .function("input", &DecoderBinding::Input)
      .function("feed", &DecoderBinding::Feed)
      .function("rawInput", &DecoderBinding::RawInput)
      .function("setLayout", &DecoderBinding::SetLayout)
      .function("setBlock", &DecoderBinding::SetBlock)
      .function("feedRaw", &DecoderBinding::FeedRaw)
      .function("finish", &DecoderBinding::Finish)
      .function("newRows", &DecoderBinding::NewRows)
      .function("seconds", &DecoderBinding::Seconds)
      .function("found", &DecoderBinding::Found)
      .function("overview", &DecoderBinding::Overview);
  class_<ResultBinding>("Result")
      .constructor<>()
      .function("addTake", &ResultBinding::AddTake)
      .function("settle", &ResultBinding::Settle)
      .function("rows", &ResultBinding::Rows)
      .function("unread", &ResultBinding::Unread)
      .function("outcome", &ResultBinding::Outcome)
      .function("overview", &ResultBinding::Overview)
      .function("tape", &ResultBinding::Tape)
      .function("report", &ResultBinding::Report)
      .function("labels", &ResultBinding::Labels)
      .function("takes", &ResultBinding::Takes);
  class_<TapeBinding>("Tape")
      .constructor<>()
      .function("input", &TapeBinding::Input)
      .function("open", &TapeBinding::Open)
      .function("blocks", &TapeBinding::Blocks)
      .function("isCas", &TapeBinding::IsCas)
      .function("blockCount", &TapeBinding::BlockCount)
      .function("chooseRate", &TapeBinding::ChooseRate)
      .function("makeHeader", &TapeBinding::MakeHeader)
      .function("header", &TapeBinding::Header)
      .function("begin", &TapeBinding::Begin)
      .function("next", &TapeBinding::Next)
      .function("pending", &TapeBinding::Pending)
      .function("clearPending", &TapeBinding::ClearPending)
      .function("samples", &TapeBinding::Samples);
}
