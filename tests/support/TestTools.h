// The programs, Python modules and files from outside the tree that tests run or load, each
// listed with its Debian package in tests/support/test-tools, the list scripts/bootstrap
// installs. A test asks for its tool here first, so that a missing one fails the test naming the
// package to install, and a tool nobody listed cannot pass on one machine and fail on a clean one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// Succeeds when name is listed and present: a program on PATH, a file that exists. Fails, with a
// message naming the package (or the list to add it to), otherwise.
//   ASSERT_TRUE(testing_support::ToolInstalled("castool"));
::testing::AssertionResult ToolInstalled(std::string_view name);

// The full path of a listed program found on PATH, or "" when it is not there.
std::string FindProgram(std::string_view name);

}  // namespace testing_support
