/*
 * Produces the report texts by running the report classes over a decoding result, with a string
 * sink collecting what they write.
 */
#include "ReportExport.h"

#include "JsonReport.h"
#include "LabelReport.h"
#include "Report.h"
#include "TextSink.h"

namespace web {

std::string ReportJson(const DecodeResult& result, const std::string& tapeFile) {
  const convert::TapeKind kind = convert::TapeKindForPath(tapeFile);
  // The warnings are those of writing this tape, as the command line's are.
  std::vector<convert::LeftOutBlock> leftOut = TapeBytes(result.TapeBlocks(), kind).leftOut;
  report::StringSink sink;
  report::JsonReport json(
      sink, nlohmann::ordered_json::object(),
      report::TapeEntry{tapeFile, kind == convert::TapeKind::Cas ? "cas" : "m5"});
  if (result.Merged()) {
    // A copy is changed, since the result is const and its own left-out blocks may belong to
    // another tape kind.
    report::SummaryEntry summary = result.summary;
    summary.leftOut = std::move(leftOut);
    report::FeedTakes({&json}, result.files, result.outcome, summary);
  } else {
    // Without a merge, the first take and first file are the whole report, so both lists must be
    // non-empty here.
    convert::DecodeOutcome take = result.outcome.takes.front();
    take.leftOut = std::move(leftOut);
    report::FeedRecording({&json}, result.files.front(), take);
  }
  return sink.Text();
}

std::string LabelTrack(const DecodeResult& result, std::size_t take) {
  report::StringSink sink;
  report::LabelReport labels(sink);
  // Feeds just the chosen take to the label report, which writes into the sink read below.
  jobs::FeedTakeAlone(result, take, labels);
  return sink.Text();
}

}  // namespace web
