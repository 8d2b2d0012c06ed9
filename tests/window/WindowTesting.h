// What every window test file shares: a main that runs the tests inside a QApplication, and
// readable QStrings in failure messages.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace window_testing {

inline int RunTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // ctest sets the platform for the run but not for listing the tests, which needs a
  // QApplication too; without a platform asked for, no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees no test options.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace window_testing
