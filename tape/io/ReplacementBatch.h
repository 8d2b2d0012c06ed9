// Destinations that take their new content together: each FileStream created with a batch
// keeps its temporary at Close(), and Commit() renames them all over their destinations at the
// end of a run that has succeeded. A batch dropped uncommitted removes every temporary, so a
// failure in any output leaves every old file as it was.
#pragma once

#include <string>
#include <vector>

namespace tape {

class ReplacementBatch {
 public:
  ReplacementBatch() = default;
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;
  ~ReplacementBatch();

  // Called by FileStream::Close(): temporary (registered as slot) is to take target's name.
  void Add(std::string temporary, std::string target, std::string path, int slot);

  // Renames each temporary over its destination, with the interrupting signals held back so
  // that a run is replaced whole or not at all. A rename that fails throws tape::FileError
  // naming its destination; the temporaries not yet renamed are removed.
  void Commit();

 private:
  struct Pending {
    std::string temporary;
    std::string target;  // the file replaced: a symbolic link's target
    std::string path;    // as the user named it, for messages
    int slot;
  };
  void DiscardAll() noexcept;

  std::vector<Pending> pending_;
};

}  // namespace tape
