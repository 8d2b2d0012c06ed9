#include "LinkTarget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Errors.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

struct Link {
  std::string name;  // under the folder
  std::string to;    // as the link holds it
};

void MakeLinks(const TempDir& dir, const std::vector<Link>& links) {
  for (const Link& link : links) {
    ASSERT_EQ(::symlink(link.to.c_str(), (dir / link.name).c_str()), 0) << link.name;
  }
}

// Where a name leads is read from the links alone, existing or not, each relative target from
// its own link's folder; the system agrees once the file is made there.
TEST(LinkTargetTest, FollowsChainsFromEachLinksFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::vector<Link> links;
    std::string path;      // asked, under the folder
    std::string expected;  // reached, under the folder
  } cases[] = {
      {"no link", {}, "plain.m5", "plain.m5"},
      {"dangling, relative", {{"t.m5", "new.m5"}}, "t.m5", "new.m5"},
      {"into a folder", {{"t.m5", "a/new.m5"}}, "t.m5", "a/new.m5"},
      {"from a folder, up and across", {{"a/t.m5", "../b/new.m5"}}, "a/t.m5", "a/../b/new.m5"},
      {"chain across folders",
       {{"t.m5", "a/step"}, {"a/step", "../b/step"}, {"b/step", "end.m5"}},
       "t.m5",
       "a/../b/end.m5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeLinks(dir, c.links);
    EXPECT_EQ(tape::LinkTarget(dir / c.path), dir / c.expected);
    // The file made through the name is the one reached.
    testing_support::WriteFile(dir / c.path, testing_support::Bytes{1});
    EXPECT_TRUE(testing_support::FileExists(dir / c.expected));
    ::unlink((dir / c.expected).c_str());
    for (const Link& link : c.links) ::unlink((dir / link.name).c_str());
  }
  // An absolute target is taken as it is.
  MakeLinks(dir, {{"abs.m5", dir / "b/x.m5"}});
  EXPECT_EQ(tape::LinkTarget(dir / "abs.m5"), dir / "b/x.m5");
}

// Links that lead round, by any number of steps or names, are named as a loop; a chain longer
// than the system follows is refused as the system refuses it.
TEST(LinkTargetTest, RefusesLoopsAndEndlessChains) {
  TempDir dir;
  MakeLinks(dir, {{"self.m5", "self.m5"},
                  {"one", "two"},
                  {"two", "./three"},
                  {"three", "one"},
                  {"into", "one"}});
  for (const char* name : {"self.m5", "one", "into"}) {
    SCOPED_TRACE(name);
    try {
      tape::LinkTarget(dir / name);
      ADD_FAILURE() << "no loop found";
    } catch (const tape::FileError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("Cannot create file \"" + dir / name +
                                  "\". Its symbolic links "
                                  "lead round in a loop at \"",
                              0),
                0u)
          << message;
    }
  }
  // 41 distinct links: one more than Linux follows in a name.
  std::vector<Link> chain;
  const auto name = [](int i) { return std::string("c").append(std::to_string(i)); };
  for (int i = 0; i <= 40; ++i) chain.push_back({name(i), name(i + 1)});
  MakeLinks(dir, chain);
  try {
    tape::LinkTarget(dir / "c0");
    ADD_FAILURE() << "a chain of 41 links followed";
  } catch (const tape::FileError& e) {
    EXPECT_EQ(e.what(), "Cannot create file \"" + dir / "c0" + "\". " + tape::SystemCause(ELOOP));
  }
  EXPECT_EQ(tape::LinkTarget(dir / "c1"), dir / "c41");
}

}  // namespace
