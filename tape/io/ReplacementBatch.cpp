/*
 * Puts a run's finished outputs in place together. Closed streams queue their temporaries here,
 * and Commit() renames them in the order added. When a rename fails, the temporaries still queued
 * are removed, while outputs already renamed stay replaced.
 */
#include "ReplacementBatch.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Errors.h"
#include "TemporaryFiles.h"

namespace tape {
namespace {

// Holds SIGINT, SIGTERM and SIGHUP while it lives; they are delivered when it ends.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

ReplacementBatch::~ReplacementBatch() {
  DiscardAll();
}

void ReplacementBatch::Add(std::string temporary, std::string target, std::string path, int slot) {
  pending_.push_back({std::move(temporary), std::move(target), std::move(path), slot});
}

void ReplacementBatch::Commit() {
  // Held across the whole loop, so that none of these signals stops the run between two renames; a
  // throw restores the mask too.
  const HeldSignals held;
  while (!pending_.empty()) {
    Pending& next = pending_.front();
    if (::rename(next.temporary.c_str(), next.target.c_str()) != 0) {
      // Both are copied before DiscardAll(), whose unlink may change errno and whose clear
      // destroys next.
      const int error = errno;
      const std::string path = next.path;
      DiscardAll();
      throw FileError(FileError::Action::Write, path, error);
    }
    UnregisterTemporary(next.slot);
    // Leaves the queue at once, so a later DiscardAll() cannot release its slot twice.
    pending_.erase(pending_.begin());
  }
}

void ReplacementBatch::DiscardAll() noexcept {
  for (const Pending& pending : pending_) {
    ::unlink(pending.temporary.c_str());
    UnregisterTemporary(pending.slot);
  }
  pending_.clear();
}

}  // namespace tape
