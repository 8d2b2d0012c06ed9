#include "FileStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "LinkTarget.h"
#include "ReplacementBatch.h"
#include "TemporaryFiles.h"

namespace tape {
namespace {

using Action = FileError::Action;

FileId IdOf(const struct stat& st) {
  return FileId{st.st_dev, st.st_ino};
}

// Opens a fixed-name file in a shared directory without following a link and without ever
// creating through one: an existing file is opened as it is, a missing one created exclusively.
int OpenPrivate(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// The folder part of path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates ".<name>.tallowin-XXXXXX" beside file, with the mode a new file of that name would
// get (0666 less the umask); -1 with errno set when the folder will not take it.
int CreateTemporary(const std::string& file, std::string& temporary) {
  const std::string folder = FolderOf(file);
  // Kept short enough that the suffix still fits in a name.
  const std::string name = file.substr(folder.size(), 200);
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::minstd_rand random(device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'X');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    temporary = folder + "." + name + ".tallowin-" + suffix;
    const int fd =
        ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A sticky folder (/tmp) lets only the file's owner, the folder's owner or root rename over a
// file, so another user's file there can only be written in place.
bool MayReplaceIn(const std::string& file, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (me == 0 || st.st_uid == me) return true;
  struct stat folder;
  const std::string name = FolderOf(file);
  if (::stat(name.empty() ? "." : name.c_str(), &folder) != 0) return false;
  return (folder.st_mode & S_ISVTX) == 0 || folder.st_uid == me;
}

}  // namespace

FileStream::FileStream(int fd, std::string path, FileId id, std::size_t bufferSize)
    : fd_(fd), path_(std::move(path)), id_(id), capacity_(std::max<std::size_t>(bufferSize, 1)) {}

FileStream FileStream::OpenRead(const std::string& path, std::size_t bufferSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(Action::Open, path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(Action::Open, path, error);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw FileError(Action::Open, path, EISDIR);
  }
  FileStream stream(fd, path, IdOf(st), bufferSize);
  stream.regular_ = S_ISREG(st.st_mode);
  return stream;
}

FileStream FileStream::OpenRead(const std::string& path, std::size_t bufferSize,
                                std::function<void()> whileWaiting) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    FileStream stream = OpenRead(path, bufferSize);
    if (!stream.regular_) stream.whileWaiting_ = std::move(whileWaiting);
    return stream;
  }
  // Opening a named pipe blocks until a writer comes; without blocking it opens at once, and
  // poll() then waits for the writer's data, or for its leaving (Linux reports no hang-up
  // before a writer has come).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw FileError(Action::Open, path, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(Action::Open, path, error);
  }
  FileStream stream(fd, path, IdOf(st), bufferSize);
  stream.whileWaiting_ = std::move(whileWaiting);
  return stream;
}

FileStream FileStream::StandardInput(std::size_t bufferSize) {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw FileError(Action::Read, "-", errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(Action::Read, "-", error);
  }
  FileStream stream(fd, "-", IdOf(st), bufferSize);
  stream.regular_ = S_ISREG(st.st_mode);
  return stream;
}

FileStream FileStream::StandardOutput(std::size_t bufferSize) {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw FileError(Action::Write, "-", errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(Action::Write, "-", error);
  }
  FileStream stream(fd, "-", IdOf(st), bufferSize);
  stream.regular_ = S_ISREG(st.st_mode);
  return stream;
}

FileStream FileStream::Create(const std::string& path, const CreateOptions& options) {
  if (options.privateFile || options.lockFirst) return CreateInPlace(path, options);

  // An existing file is opened as today's writer opened it, so every refusal (no access, a
  // folder, the source) is the same, but nothing is created or cut.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) {
    const int error = errno;
    // Links that go round in a loop are named as such.
    if (error == ELOOP) LinkTarget(path);
    throw FileError(Action::Create, path, error);
  }
  struct stat st {};
  if (fd >= 0) {
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      throw FileError(Action::Create, path, error);
    }
    if (std::find(options.notSameAs.begin(), options.notSameAs.end(), IdOf(st)) !=
        options.notSameAs.end()) {
      ::close(fd);
      throw FileError(Action::Create, path, "It is the same file as the source");
    }
    // A device or a pipe has nothing to replace: written directly, as the open left it.
    if (!S_ISREG(st.st_mode)) return FileStream(fd, path, IdOf(st), options.bufferSize);
  }

  std::string target;
  try {
    target = LinkTarget(path);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
  std::string temporary;
  const bool named = !target.empty() && target.back() != '/';
  const int out =
      named && (fd < 0 || MayReplaceIn(target, st)) ? CreateTemporary(target, temporary) : -1;
  if (out < 0) {
    // No temporary beside it: today's way, which also reports why a new file cannot be made.
    if (fd >= 0) ::close(fd);
    return CreateInPlace(path, options);
  }
  struct stat made;
  int error = ::fstat(out, &made) != 0 ? errno : 0;
  if (error == 0 && fd >= 0) {
    // The owner only where the process may give it (root); the bits after it, since a change
    // of owner clears set-user-ID.
    if (st.st_uid != made.st_uid || st.st_gid != made.st_gid) {
      [[maybe_unused]] const int owned = ::fchown(out, st.st_uid, st.st_gid);
    }
    if (::fchmod(out, st.st_mode & 07777) != 0) error = errno;
  }
  if (fd >= 0) ::close(fd);
  if (error != 0) {
    ::close(out);
    ::unlink(temporary.c_str());
    throw FileError(Action::Create, path, error);
  }
  FileStream stream(out, path, IdOf(made), options.bufferSize);
  stream.slot_ = RegisterTemporary(temporary);
  stream.temporary_ = std::move(temporary);
  stream.replaces_ = target;
  stream.batch_ = options.batch;
  return stream;
}

FileStream FileStream::CreateInPlace(const std::string& path, const CreateOptions& options) {
  // Opened without O_TRUNC: what it is gets checked before anything is cut.
  const int fd = options.privateFile ? OpenPrivate(path)
                                     : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP && options.privateFile) {
      throw FileError(Action::Create, path, "It is a symbolic link");
    }
    throw FileError(Action::Create, path, errno);
  }
  if (options.lockFirst) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileError(Action::Create, path, error);
    }
  }
  auto refuse = [&](const std::string& cause) {
    ::close(fd);
    throw FileError(Action::Create, path, cause);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(Action::Create, path, error);
  }
  const FileId id = IdOf(st);
  if (std::find(options.notSameAs.begin(), options.notSameAs.end(), id) !=
      options.notSameAs.end()) {
    refuse("It is the same file as the source");
  }
  if (options.privateFile) {
    if (!S_ISREG(st.st_mode)) refuse("It is not a regular file");
    if (st.st_uid != ::geteuid()) refuse("It belongs to another user");
    if (st.st_nlink > 1) refuse("It has other links");
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) refuse(SystemCause(errno));
  }
  // Devices such as /dev/null have nothing to truncate.
  if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    refuse(SystemCause(errno));
  }
  return FileStream(fd, path, id, options.bufferSize);
}

FileStream::FileStream(FileStream&& other) noexcept {
  *this = std::move(other);
}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    Discard();
    id_ = other.id_;
    regular_ = other.regular_;
    temporary_ = std::exchange(other.temporary_, std::string());
    replaces_ = std::move(other.replaces_);
    slot_ = std::exchange(other.slot_, kNoSlot);
    batch_ = std::exchange(other.batch_, nullptr);
    capacity_ = other.capacity_;
    whileWaiting_ = std::move(other.whileWaiting_);
    buffer_ = std::move(other.buffer_);
    filePos_ = other.filePos_;
    readPos_ = std::exchange(other.readPos_, 0);
    readEnd_ = std::exchange(other.readEnd_, 0);
    writeLen_ = std::exchange(other.writeLen_, 0);
  }
  return *this;
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
  Discard();
}

void FileStream::Discard() noexcept {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  UnregisterTemporary(std::exchange(slot_, kNoSlot));
  temporary_.clear();
}

void FileStream::Fail(Action action, int errorNumber) const {
  throw FileError(action, path_, errorNumber);
}

void FileStream::EnsureBuffer() {
  if (!buffer_) buffer_.reset(new std::uint8_t[capacity_]);
}

void FileStream::AwaitInput() {
  pollfd watched{fd_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&watched, 1, static_cast<int>(kWaitInterval.count()));
    if (ready > 0) return;  // data, the writer gone, or an error that the read reports
    if (ready < 0 && errno != EINTR) Fail(Action::Read, errno);
    whileWaiting_();
  }
}

void FileStream::Fill() {
  EnsureBuffer();
  readPos_ = readEnd_ = 0;
  if (whileWaiting_) AwaitInput();
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), capacity_);
    if (got >= 0) {
      readEnd_ = static_cast<std::size_t>(got);
      filePos_ += readEnd_;
      return;
    }
    if (errno != EINTR) Fail(Action::Read, errno);
  }
}

int FileStream::ReadByteSlow() {
  if (writeLen_ > 0) Flush();
  Fill();
  if (readEnd_ == 0) return -1;
  return buffer_[readPos_++];
}

std::size_t FileStream::Read(void* data, std::size_t size) {
  if (writeLen_ > 0) Flush();
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (readPos_ < readEnd_) {
      const std::size_t n = std::min(size - done, readEnd_ - readPos_);
      std::memcpy(out + done, buffer_.get() + readPos_, n);
      readPos_ += n;
      done += n;
      continue;
    }
    if (size - done >= capacity_) {
      // Large reads go straight to the caller's memory.
      readPos_ = readEnd_ = 0;
      if (whileWaiting_) AwaitInput();
      const ssize_t got = ::read(fd_, out + done, size - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail(Action::Read, errno);
      }
      if (got == 0) break;
      filePos_ += static_cast<std::size_t>(got);
      done += static_cast<std::size_t>(got);
      continue;
    }
    Fill();
    if (readEnd_ == 0) break;
  }
  return done;
}

void FileStream::DropReadBuffer() {
  if (readPos_ == readEnd_) {
    readPos_ = readEnd_ = 0;
    return;
  }
  // The system's offset is ahead of the logical position; bring it back before writing.
  const std::uint64_t position = Position();
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) Fail(Action::Write, errno);
  filePos_ = position;
  readPos_ = readEnd_ = 0;
}

void FileStream::WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd_, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(Action::Write, errno);
    }
    if (put == 0) Fail(Action::Write, ENOSPC);
    filePos_ += static_cast<std::size_t>(put);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

void FileStream::Flush() {
  if (writeLen_ == 0) return;
  const std::size_t n = writeLen_;
  writeLen_ = 0;
  WriteAll(buffer_.get(), n);
}

void FileStream::Write(const void* data, std::size_t size) {
  if (readEnd_ > 0) DropReadBuffer();
  const auto* in = static_cast<const std::uint8_t*>(data);
  // A write of a buffer's size or more goes out as it is, never copied.
  if (size >= capacity_) {
    Flush();
    WriteAll(in, size);
    return;
  }
  if (writeLen_ + size <= capacity_) {
    EnsureBuffer();
    std::memcpy(buffer_.get() + writeLen_, in, size);
    writeLen_ += size;
    return;
  }
  Flush();
  EnsureBuffer();
  std::memcpy(buffer_.get(), in, size);
  writeLen_ = size;
}

std::uint64_t FileStream::Size() {
  Flush();
  struct stat st;
  if (::fstat(fd_, &st) != 0) Fail(Action::Read, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t FileStream::Position() const {
  return filePos_ + writeLen_ - (readEnd_ - readPos_);
}

void FileStream::Seek(std::int64_t offset) {
  if (readEnd_ > 0) {
    const std::int64_t target = static_cast<std::int64_t>(readPos_) + offset;
    if (target >= 0 && target <= static_cast<std::int64_t>(readEnd_)) {
      readPos_ = static_cast<std::size_t>(target);
      return;
    }
  }
  const std::int64_t target = static_cast<std::int64_t>(Position()) + offset;
  const Action action = writeLen_ > 0 ? Action::Write : Action::Read;
  Flush();
  readPos_ = readEnd_ = 0;
  if (target < 0) Fail(action, EINVAL);
  if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) Fail(action, errno);
  filePos_ = static_cast<std::uint64_t>(target);
}

void FileStream::LockExclusive() {
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) Fail(Action::Open, errno);
  }
}

void FileStream::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    ::close(std::exchange(fd_, -1));
    Discard();
    throw;
  }
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    const int error = errno;
    Discard();
    Fail(Action::Write, error);
  }
  if (temporary_.empty()) return;
  if (batch_ != nullptr) {
    batch_->Add(std::exchange(temporary_, std::string()), replaces_, path_,
                std::exchange(slot_, kNoSlot));
    return;
  }
  // No fsync: a power cut may lose the new file's data, never a kill or a failure.
  if (::rename(temporary_.c_str(), replaces_.c_str()) != 0) {
    const int error = errno;
    Discard();
    Fail(Action::Write, error);
  }
  UnregisterTemporary(std::exchange(slot_, kNoSlot));
  temporary_.clear();
}

}  // namespace tape
