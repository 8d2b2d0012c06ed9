// The decoder's blocks as the reports show them: a text line each and a JSON object each, for
// one take or for a merged tape, and the totals. Formatting only; the decoder never prints.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "DecodeRecording.h"
#include "DecodeReport.h"
#include "TakeMerge.h"

namespace cli {

nlohmann::ordered_json BlockJson(const decode::DecodedBlock& block);
nlohmann::ordered_json RecordingJson(const std::string& path,
                                     const convert::DecodeOutcome& outcome);
nlohmann::ordered_json SummaryJson(const std::vector<decode::DecodedBlock>& blocks);

// The merged tape's blocks: each with its take ("vote" or from 1) and its status in each take.
nlohmann::ordered_json MergedBlocksJson(const decode::MergedTape& merged);
nlohmann::ordered_json MergedSummaryJson(const decode::MergedTape& merged);

// "   1  H  GAME        31 bytes  good        0.100-0.512 s"
std::string BlockLine(const decode::DecodedBlock& block);
// BlockLine, then which take supplied it and its status in each take.
std::string MergedBlockLine(const decode::MergedBlock& merged);
// "12 blocks: 11 good, 1 not good (1 bad)"
std::string SummaryLine(const std::vector<decode::DecodedBlock>& blocks);
// "container, encoding, 44100 Hz, 2 channels, 12.345 s"
std::string RecordingLine(const convert::DecodeOutcome& outcome);

std::vector<decode::DecodedBlock> MergedBlocks(const decode::MergedTape& merged);

}  // namespace cli
