// What the page draws, as JSON text for its script: the rows of the block table, the unread
// stretches, the level overview, a tape's listing, and what a file dropped is.
#pragma once

#include <string>
#include <vector>

#include "DecodeResult.h"
#include "FileKind.h"
#include "LevelOverview.h"
#include "PageTape.h"

namespace web {

// A row per block: index (from 1), type, name, length, status, start, end, unknownBytes.
std::string RowsJson(const std::vector<decode::DecodedBlock>& blocks);
// The same for a merged tape, each row also with take (from 1, or "vote") and inTakes.
std::string MergedRowsJson(const decode::MergedTape& merged);
// Per take: the unread stretches the command line lists (DecodeResult::Unread).
std::string UnreadJson(const DecodeResult& result);
std::string OverviewJson(const convert::LevelOverview& overview);
// A row per block of a tape image: index, type, length, whole, checksumOk, and for a header
// block name, fileType, loadAddress, length, startAddress.
std::string TapeBlocksJson(const PageTape& tape);
// What convert::KindOfFile says of a file: kind (m5, cas, wave, rifx, rf64, wave64, aiff, flac,
// ogg, au, caf, mp3 or unknown), tape and recording (true or false), and text, its name for
// people ("" when unknown).
std::string FileKindJson(convert::FileKind kind);

}  // namespace web
