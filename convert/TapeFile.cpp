// Tape images are at most a few hundred KiB, so they are read whole; the ".cas" container is
// only a fixed header in front of the ".m5" bytes, so either is written as its bytes come.
#include "TapeFile.h"

#include <algorithm>
#include <cctype>

#include "CasFormat.h"
#include "M5Format.h"
#include "TapeImage.h"

namespace convert {
namespace {

// A full 64 KiB machine's memory written out is a few hundred KiB of blocks.
constexpr std::size_t kMaxTapeBytes = std::size_t(64) << 20;

// Why MAME would refuse this block, or nullptr when a ".cas" can hold it.
const char* CasRefusal(const tape::BlockView& block) {
  if (!block.Whole()) return "it is truncated";
  if (!tape::CasCanHold(block.Type())) return "its type is neither H nor D";
  if (!block.ChecksumMatches()) return "its checksum is wrong";
  return nullptr;
}

}  // namespace

RecordingNotTapeError::RecordingNotTapeError(const std::string& path, FileKind kind)
    : tape::FileError(
          Action::Read, path,
          std::string("It is a recording (") + FileKindText(kind) + "), not a tape image"),
      kind_(kind) {}

TapeImage ReadTape(const std::string& path) {
  tape::FileStream in =
      path == "-" ? tape::FileStream::StandardInput() : tape::FileStream::OpenRead(path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  while (const std::size_t n = in.Read(chunk, sizeof chunk)) {
    // A device such as /dev/zero, or a file given by mistake, must not fill the memory.
    if (bytes.size() + n > kMaxTapeBytes) {
      throw tape::FileError(tape::FileError::Action::Read, path,
                            "It is larger than 64 MiB, which no tape is");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }

  // A recording read as blocks would give noise many times its size; standard input has no
  // name, so this is where its bytes are first seen.
  const std::size_t headBytes = std::min(bytes.size(), kFileKindBytes);
  const FileKind kind = KindOfFile(path == "-" ? std::string_view() : std::string_view(path),
                                   std::span(bytes.data(), headBytes));
  if (IsRecording(kind)) throw RecordingNotTapeError(path, kind);
  const tape::TapeImageView view = tape::ViewTapeImage(bytes);
  if (view.layout == tape::ImageLayout::CasHeaderCut) {
    throw tape::FileError(
        tape::FileError::Action::Read, path,
        "Its .cas header is cut short after " + std::to_string(bytes.size()) + " of 16 bytes");
  }
  if (view.layout != tape::ImageLayout::Cas && TapeKindForPath(path) == TapeKind::Cas) {
    // Read as an ".m5", it would give blocks that are not there.
    throw tape::FileError(tape::FileError::Action::Read, path,
                          "It is not a MAME cassette image: it does not begin with SORDM5");
  }
  TapeImage image;
  image.kind = view.layout == tape::ImageLayout::Cas ? TapeKind::Cas : TapeKind::M5;
  image.blocks.assign(view.blocks.begin(), view.blocks.end());
  return image;
}

void WriteTape(const std::string& path, TapeKind kind, const std::vector<std::uint8_t>& blocks,
               std::vector<std::string>& warnings) {
  WriteTape(path, kind, blocks, warnings, {});
}

void WriteTape(const std::string& path, TapeKind kind, const std::vector<std::uint8_t>& blocks,
               std::vector<std::string>& warnings, const std::vector<tape::FileId>& notSameAs,
               tape::ReplacementBatch* batch) {
  TapeWriter writer(path, kind, notSameAs, batch);
  if (kind == TapeKind::Cas) {
    std::size_t index = 1;  // counted from 1, as the block lists show them
    for (const tape::BlockView& block : tape::SplitBlocks(blocks)) {
      if (const char* why = CasRefusal(block)) {
        warnings.push_back("Block " + std::to_string(index) + " (type " +
                           tape::TypeText(block.Type()) + ") left out of the .cas image: " + why);
      } else {
        writer.Write(block.bytes);
      }
      ++index;
    }
  } else {
    writer.Write(blocks);
  }
  writer.Close();
}

TapeWriter::TapeWriter(std::string path, TapeKind kind, std::vector<tape::FileId> notSameAs,
                       tape::ReplacementBatch* batch)
    : path_(std::move(path)), kind_(kind), notSameAs_(std::move(notSameAs)), batch_(batch) {}

void TapeWriter::Open() {
  if (path_ == "-") {
    file_.emplace(tape::FileStream::StandardOutput());
  } else {
    tape::FileStream::CreateOptions options;
    options.notSameAs = notSameAs_;
    options.batch = batch_;
    file_.emplace(tape::FileStream::Create(path_, options));
  }
  if (kind_ == TapeKind::Cas) {
    const auto header = tape::CasHeader();
    file_->Write(header.data(), header.size());
  }
}

void TapeWriter::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (!file_) Open();
  file_->Write(bytes.data(), bytes.size());
}

void TapeWriter::Close() {
  if (!file_) Open();
  file_->Close();
}

}  // namespace convert
