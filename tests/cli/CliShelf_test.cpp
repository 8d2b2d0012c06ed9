// decode --each as a real process: a shelf of recordings with a damaged one and a bad file among
// them, decoded a few at once, one table and one JSON document at the end, and the status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliFixtures.h"

namespace {

using namespace cli_testing;
using testing_support::Outcome;

class ShelfTest : public ProgramTest {
 protected:
  // Three good recordings of different tapes, one with a dropout in a block, a file that is no
  // recording.
  void SetUp() override {
    for (const char* name : {"one", "two", "three"}) {
      tapes_[name] =
          MakeTape(name, {200, std::string(name).size()}, static_cast<std::uint32_t>(name[1]));
      Write(std::string(name) + ".wav", Wave(Signal(tapes_[name])));
    }
    const Bytes worn = MakeTape("WORN", {256});
    std::vector<std::int16_t> signal = Signal(worn);
    const std::vector<std::size_t> starts = BlockStarts(worn);
    Dropout(signal, (starts[1] + starts[2]) / 2, (starts[1] + starts[2]) / 2 + 2000);
    Write("worn.wav", Wave(signal));
    const std::string junk = "not a recording";
    Write("junk.wav", Bytes(junk.begin(), junk.end()));
  }
  std::map<std::string, Bytes> tapes_;
};

TEST_F(ShelfTest, EachRecordingGetsItsOwnTapeAndOneTableSaysHowEachWent) {
  std::string first;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome shelf = Run({"decode", "--each", Path("one.wav"), Path("worn.wav"),
                               Path("junk.wav"), Path("two.wav"), Path("three.wav"), "-j", jobs,
                               "--force", "--report", Path("shelf.json")});
    EXPECT_EQ(shelf.status, 1) << shelf.err;
    EXPECT_ONE_LINE_WITH(shelf.err, "junk.wav");
    for (const char* name : {"one", "two", "three"}) {
      EXPECT_EQ(Read(std::string(name) + ".m5"), tapes_[name]) << name;
    }
    EXPECT_FALSE(testing_support::FileExists(Path("junk.m5")));
    // The rows in the order given, whatever order they finished in.
    const std::size_t one = shelf.out.find("one.wav ");
    const std::size_t worn = shelf.out.find("worn.wav ");
    const std::size_t junk = shelf.out.find("junk.wav ");
    const std::size_t three = shelf.out.find("three.wav ");
    EXPECT_TRUE(one < worn && worn < junk && junk < three) << shelf.out;
    EXPECT_NE(shelf.out.find("5 recordings: 3 complete, 1 incomplete, 1 failed\n"),
              std::string::npos)
        << shelf.out;
    if (first.empty()) first = shelf.out;
    EXPECT_EQ(shelf.out, first) << "the same table however many at once";

    const nlohmann::json json = nlohmann::json::parse(Read("shelf.json"));
    EXPECT_EQ(json["kind"], "shelf");
    ASSERT_EQ(json["recordings"].size(), 5u);
    EXPECT_EQ(json["recordings"][0]["verdict"], "complete");
    EXPECT_EQ(json["recordings"][1]["verdict"], "incomplete");
    EXPECT_GE(json["recordings"][1]["notGood"], 1);
    EXPECT_EQ(json["recordings"][2]["verdict"], "failed");
    EXPECT_NE(json["recordings"][2]["error"].get<std::string>().find("junk.wav"),
              std::string::npos);
    EXPECT_EQ(json["summary"]["failed"], 1);
  }
}

TEST_F(ShelfTest, TheStatusIsTheWorstOfTheShelfAndNoTapeIsReplacedUnasked) {
  struct Case {
    std::vector<std::string> files;
    int status;
  };
  for (const Case& c : {Case{{"one.wav", "two.wav"}, 0}, Case{{"one.wav", "worn.wav"}, 3},
                        Case{{"junk.wav", "worn.wav"}, 1}}) {
    std::vector<std::string> arguments = {"decode", "--each", "-q", "-f"};
    for (const std::string& file : c.files) arguments.push_back(Path(file));
    const Outcome shelf = Run(arguments);
    EXPECT_EQ(shelf.status, c.status) << testing::PrintToString(c.files) << shelf.err;
    EXPECT_EQ(shelf.out, "");
  }
  // one.m5 is there from the runs above: without --force nothing is decoded.
  Write("two.m5", Bytes{7});
  const Outcome refused = Run({"decode", "--each", Path("three.wav"), Path("two.wav")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_ONE_LINE_WITH(refused.err, "two.m5\", which exists");
  EXPECT_EQ(Read("two.m5"), Bytes{7});
}

}  // namespace
