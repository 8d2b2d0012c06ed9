// The states' colours stay apart for readers with the common colour-vision deficiencies (the
// cues besides colour are checked in the drawn picture, PictureFiles_test).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ColourVision.h"
#include "PictureDrawing.h"

namespace {

using picture::BlockState;
using testing_support::ColourVision;

constexpr BlockState kStates[] = {BlockState::Good, BlockState::Repaired, BlockState::Bad,
                                  BlockState::Truncated};

// Far enough apart to be told at a glance in a thin bar; the former palette's good and bad came
// within 15 of each other for deuteranopia.
constexpr double kLeastDistance = 30;

testing_support::Rgb Rgb(picture::Colour colour) {
  return {colour.red, colour.green, colour.blue};
}

TEST(PictureColours, StatesStayApartUnderEachColourVisionDeficiency) {
  // The four states, and each against the unread stretches' grey, which they meet in the rows.
  std::vector<std::pair<const char*, picture::Colour>> colours;
  for (const BlockState state : kStates) {
    colours.push_back({picture::StateName(state), picture::StateColour(state)});
  }
  colours.push_back({"unread", picture::kUnreadColour});
  for (const ColourVision vision : testing_support::kColourVisions) {
    SCOPED_TRACE(testing_support::ColourVisionName(vision));
    for (std::size_t i = 0; i < colours.size(); ++i) {
      for (std::size_t j = i + 1; j < colours.size(); ++j) {
        const double distance = testing_support::ColourDistance(
            Simulate(Rgb(colours[i].second), vision), Simulate(Rgb(colours[j].second), vision));
        EXPECT_GE(distance, kLeastDistance) << colours[i].first << " and " << colours[j].first;
      }
      // And every bar stands out from the white it is drawn on.
      const double onWhite = testing_support::ColourDistance(
          Simulate(Rgb(colours[i].second), vision), Rgb(picture::kBackgroundColour));
      EXPECT_GE(onWhite, kLeastDistance) << colours[i].first;
    }
  }
}

}  // namespace
