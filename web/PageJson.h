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

// A row per block: index (from 1), type, name, length, status, start, end, time (the span as
// m:ss.cc), unknownBytes, and
// damage, the command line's words for what of it was not read ("" for none).
std::string RowsJson(const std::vector<decode::DecodedBlock>& blocks);
// The same for a merged tape, each row also with take (from 1, or "vote") and inTakes.
std::string MergedRowsJson(const decode::MergedTape& merged);
// Per take: the unread stretches the command line lists (DecodeResult::Unread): start, end and
// time.
std::string UnreadJson(const DecodeResult& result);
// What the status line says of the result, as the command line says it: verdict ("whole" or
// "incomplete"), summary (the command line's summary line), counts (the JSON report's
// summary), and tapeNote, the line about what the .cas image leaves out ("" for nothing).
std::string OutcomeJson(const DecodeResult& result);
std::string OverviewJson(const convert::LevelOverview& overview);
// A row per block of a tape image: index, type, length, status (as info judges it), and for a
// header block name and header (its fields as info shows them).
std::string TapeBlocksJson(const PageTape& tape);
// What convert::KindOfFile says of a file: kind (m5, cas, wave, rifx, rf64, wave64, aiff, flac,
// ogg, au, caf, mp3 or unknown), tape and recording (true or false), and text, its name for
// people ("" when unknown).
std::string FileKindJson(convert::FileKind kind);

}  // namespace web
