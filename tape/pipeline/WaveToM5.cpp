// "wave to m5": three complete passes, recording to bit file ("sord1.tmp"), bit file to byte
// file ("sord2.tmp"), byte file to ".m5" file. The intermediate files stay in the temporary
// directory after the run.
//
// Their names are fixed in a directory that others may write, so they are opened privately (no
// link followed, mode 0600, another user's file refused), and the run holds an exclusive lock
// on "sord1.tmp" from before its first stage to after its last: a second run in the same
// directory waits instead of mixing its data in. Each file of the run is checked, before it is
// truncated, against every file of the run opened before it, so that no other name for the
// recording (or for an intermediate file) gets cut.
#include <utility>

#include "FileStream.h"
#include "Stages.h"
#include "TapeConvert.h"
#include "TempDirectory.h"

namespace tape {

namespace {

// The recording's pass reads the most and works the hardest; the byte file is a tenth of the
// bit file's size.
constexpr double kBitsFrom = 0.8;
constexpr double kBytesFrom = 0.95;

std::string InDirectory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + '/' + name;
}

}  // namespace

TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted) {
  return WaveToM5(source, destination, inverted, GetTempDirectory(), Progress());
}

TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted,
                     Progress progress) {
  return WaveToM5(source, destination, inverted, GetTempDirectory(), std::move(progress));
}

TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted,
                     const std::string& tempDirectory) {
  return WaveToM5(source, destination, inverted, tempDirectory, Progress());
}

TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted,
                     const std::string& tempDirectory, Progress progress) {
  const std::string bitFile = InDirectory(tempDirectory, "sord1.tmp");
  const std::string byteFile = InDirectory(tempDirectory, "sord2.tmp");

  // Opened before anything is created, so that a missing recording leaves nothing behind.
  FileStream recording = progress ? FileStream::OpenRead(source, FileStream::kDefaultBuffer,
                                                         [&progress] { progress.Waiting(); })
                                  : FileStream::OpenRead(source);
  const FileId recordingId = recording.Id();
  recording.Close();

  FileStream::CreateOptions intermediate;
  intermediate.privateFile = true;
  intermediate.notSameAs = {recordingId};

  // The lock belongs to this open file, so the stages' own opens and closes of the bit file
  // leave it held until this stream is closed.
  FileStream::CreateOptions lockOptions = intermediate;
  lockOptions.lockFirst = true;
  FileStream lock = FileStream::Create(bitFile, lockOptions);

  progress.Pass(0, kBitsFrom);
  WaveToBits(source, bitFile, inverted, intermediate, progress);
  intermediate.notSameAs.push_back(lock.Id());
  progress.Pass(kBitsFrom, kBytesFrom - kBitsFrom);
  BitsToBytes(bitFile, byteFile, intermediate, progress);
  FileStream::CreateOptions m5File;
  m5File.notSameAs = {recordingId, lock.Id()};
  progress.Pass(kBytesFrom, 1 - kBytesFrom);
  const TapeWritten written{BytesToTape(byteFile, destination, m5File, progress)};

  lock.Close();
  return written;
}

}  // namespace tape
