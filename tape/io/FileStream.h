// Buffered file streams on POSIX calls, standing in for the platform's file streams: open for
// reading, create or replace for reading and writing, read, write, size, position and relative
// seek. Every failure is a FileError with the user's message; no result goes unchecked.
//
// A destination that is a regular file is written under a temporary name beside it,
// ".<name>.tallowin-XXXXXX", and renamed over it by Close() once complete: a failure, or a
// stream dropped unclosed, removes the temporary and leaves the destination as it was. Only a
// process killed outright leaves the temporary behind. Where no temporary can be made there (a
// writable file in a folder that is not), the file is cut and written in place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Errors.h"

namespace tape {

class ReplacementBatch;

// Identifies a file whatever path or link names it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

class FileStream {
 public:
  static constexpr std::size_t kDefaultBuffer = 256 * 1024;

  // Opens an existing file for reading. A directory is refused ("Is a directory").
  static FileStream OpenRead(const std::string& path, std::size_t bufferSize = kDefaultBuffer);

  // How often a watched source that keeps the reader waiting calls its whileWaiting.
  static constexpr std::chrono::milliseconds kWaitInterval{100};
  // The same for a reader that must be able to give up on a slow source: where the file is not
  // a regular one (a named pipe, a terminal), opening and every read wait for it in steps of
  // kWaitInterval, calling whileWaiting after each; it gives up by throwing. A named pipe is
  // opened without waiting for a writer, and read once one has come (or has come and gone).
  static FileStream OpenRead(const std::string& path, std::size_t bufferSize,
                             std::function<void()> whileWaiting);

  struct CreateOptions {
    // Files this one must not be (under any name): creating fails before anything is truncated.
    std::vector<FileId> notSameAs;
    // For a fixed name in a directory that others can write: no symbolic link is followed, the
    // file gets mode 0600, and a file that belongs to another user, or has other links, is
    // refused untouched.
    bool privateFile = false;
    // Takes the exclusive advisory lock of LockExclusive() before the file is checked or
    // truncated, waiting while another process holds it.
    bool lockFirst = false;
    std::size_t bufferSize = kDefaultBuffer;
    // A replacement's temporary is handed to this batch by Close(), which then renames
    // nothing: the batch commits every output of a run together.
    ReplacementBatch* batch = nullptr;
  };
  // Creates the file, or replaces an existing one, for reading and writing; every check that
  // can refuse it is made before anything is written. A symbolic link keeps pointing at the
  // file it names, which is the one replaced; the replacement keeps the permission bits, and
  // the owner where the process may set it. A file with other hard links is replaced under
  // this name only and its other names keep the old content, as after an editor's or rsync's
  // safe save: writing it in place would keep the names together but give up, for just those
  // files, the promise that a failed run leaves the file as it was.
  // Not a regular file (a device, a pipe): written directly. With privateFile or lockFirst the
  // file itself is truncated and written, as intermediate files must be.
  static FileStream Create(const std::string& path, const CreateOptions& options);
  static FileStream Create(const std::string& path) { return Create(path, CreateOptions{}); }

  // Standard input and output as streams named "-": their failures read "Cannot read standard
  // input" and "Cannot write to standard output".
  static FileStream StandardInput(std::size_t bufferSize = kDefaultBuffer);
  static FileStream StandardOutput(std::size_t bufferSize = kDefaultBuffer);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  // Closes without flushing: a stream that was written must be closed with Close(), which
  // reports a failed write. Dropping one unclosed is for paths that are failing anyway: a
  // replacement not yet in place is removed.
  ~FileStream();

  // Reads up to size bytes; fewer only at the end of the file.
  std::size_t Read(void* data, std::size_t size);
  // The next byte, or -1 at the end of the file.
  int ReadByte() {
    if (readPos_ < readEnd_) return buffer_[readPos_++];
    return ReadByteSlow();
  }
  void Write(const void* data, std::size_t size);

  std::uint64_t Size();
  std::uint64_t Position() const;
  // Moves the position by offset bytes, forward or back.
  void Seek(std::int64_t offset);

  // Takes an exclusive advisory lock on the file, waiting while another process holds one.
  // It is released when the stream is closed.
  void LockExclusive();

  // The file being written: for a replacement, the temporary one.
  FileId Id() const { return id_; }
  // Whether it is a regular file, which can be read again from the start (not a pipe or device).
  bool IsRegularFile() const { return regular_; }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Writes what is buffered and closes the file; a replacement then takes the destination's
  // name.
  void Close();

 private:
  FileStream(int fd, std::string path, FileId id, std::size_t bufferSize);

  static FileStream CreateInPlace(const std::string& path, const CreateOptions& options);
  // Removes a replacement that has not taken the destination's name.
  void Discard() noexcept;

  int ReadByteSlow();
  // For a watched source: returns once a read will not block.
  void AwaitInput();
  void Fill();
  void Flush();
  void DropReadBuffer();
  void EnsureBuffer();
  void WriteAll(const std::uint8_t* data, std::size_t size);
  [[noreturn]] void Fail(FileError::Action action, int errorNumber) const;

  int fd_ = -1;
  std::string path_;
  FileId id_;
  bool regular_ = false;
  // For a replacement: the temporary file written, and the file it replaces on Close().
  std::string temporary_;
  std::string replaces_;
  int slot_ = -1;  // the temporary's place in the registry of TemporaryFiles.h
  ReplacementBatch* batch_ = nullptr;
  std::size_t capacity_ = 0;
  std::function<void()> whileWaiting_;  // set only for a watched source that is not regular
  std::unique_ptr<std::uint8_t[]> buffer_;
  // The system's offset. Read mode: buffer_[0, readEnd_) holds the bytes just before it and
  // readPos_ is the next to hand out. Write mode: buffer_[0, writeLen_) waits to go at it.
  std::uint64_t filePos_ = 0;
  std::size_t readPos_ = 0;
  std::size_t readEnd_ = 0;
  std::size_t writeLen_ = 0;
};

}  // namespace tape
