/*
 * Turns decoding results without blocks into one error message. CheckBlocksFound picks the
 * recordings to blame and throws, NoBlockMessage words the sentence, and UnreadText lists the
 * stretches of signal that gave no block. The list is cut short after a few stretches, so the
 * message stays readable for a long, damaged recording.
 */
#include "BlocksFound.h"

#include <algorithm>
#include <cstdio>

#include "Errors.h"

namespace convert {
namespace {

// Unread stretches a message names before it counts the rest.
constexpr std::size_t kUnreadNamed = 5;

}  // namespace

std::string UnreadText(const std::vector<decode::UnreadStretch>& unread) {
  std::string text;
  const std::size_t shown = std::min(unread.size(), kUnreadNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    char span[64];
    std::snprintf(span, sizeof span, "%.3f to %.3f s", unread[i].startSeconds,
                  unread[i].endSeconds);
    // "and" goes before the last stretch only when all are shown: three read "a, b and c", while
    // seven give five joined by commas and then " and 2 more".
    if (i > 0) text.append(i + 1 == unread.size() ? " and " : ", ");
    text.append(span);
  }
  if (unread.size() > shown) text.append(" and " + std::to_string(unread.size() - shown) + " more");
  return text;
}

std::string NoBlockMessage(const std::string& recordings, bool several,
                           const std::vector<decode::UnreadStretch>& unread) {
  std::string message = several ? "No tape block found in any of the recordings " + recordings
                                : "No tape block found in the recording " + recordings;
  if (!unread.empty()) {
    message.append(": it holds tape signal that could not be read, at " + UnreadText(unread));
  }
  return message;
}

void CheckBlocksFound(const std::vector<DecodeOutcome>& takes,
                      const std::vector<std::string>& recordings) {
  // This also holds for an empty takes, so recordings must have at least one entry for front().
  if (std::all_of(takes.begin(), takes.end(),
                  [](const DecodeOutcome& take) { return take.found == 0; })) {
    std::string names = recordings.front();
    for (std::size_t t = 1; t < recordings.size(); ++t) {
      names.append(t + 1 == recordings.size() ? " and " : ", ");
      names.append(recordings[t]);
    }
    // Stretches are given for a single take only, since times from several recordings would not
    // say which one they belong to.
    throw tape::Error(NoBlockMessage(
        names, takes.size() > 1,
        takes.size() == 1 ? takes.front().unread : std::vector<decode::UnreadStretch>{}));
  }
  // A take without a single block shares nothing with the others, but says why more plainly.
  for (std::size_t t = 0; t < takes.size(); ++t)
    if (takes[t].found == 0)
      throw tape::Error(NoBlockMessage(recordings[t], false, takes[t].unread));
}

}  // namespace convert
