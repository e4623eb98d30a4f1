// GoogleTest entry point for widget tests: one QApplication for the whole run, started as the
// program starts it (following the system's light or dark choice). On Linux offscreen unless
// a platform was chosen explicitly; on Windows the real windows platform, as the program runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "Appearance.h"

int main(int argc, char** argv) {
#ifndef _WIN32
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  std::vector<char*> Arguments = ArgumentsFollowingAppearance(argc, argv);
  int ArgumentCount = static_cast<int>(Arguments.size()) - 1;
  QApplication App(ArgumentCount, Arguments.data());
  FollowSystemAppearance();
  ::testing::InitGoogleTest(&ArgumentCount, Arguments.data());
  return RUN_ALL_TESTS();
}
