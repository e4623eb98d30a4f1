// The window's thread runs as a batch thread; a program started from it, as the About box
// starts the browser (Qt's detached start), must run in the class the user started ours with.
#include "WindowThreadClass.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

#ifdef __linux__
// The class of a program started from a thread of ours, as its /proc/PID/stat reports it.
std::string ClassOfAProgramStartedFromThisThread(const QString& Report) {
  const QString Script = QStringLiteral("cut -d' ' -f41 /proc/$$/stat > '%1.part' && mv '%1.part' '%1'");
  if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script.arg(Report)}))
    return "not started";
  // Bounded so that a program that never reports fails the test instead of hanging it.
  for (int Tick = 0; Tick < 500; ++Tick) {
    std::ifstream In(Report.toStdString());
    std::string Policy;
    if (std::getline(In, Policy)) return Policy;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "no report after 5 s";
}
#endif

TEST(WindowThreadClass, ProgramsStartedFromTheBatchWindowThreadRunInTheStartClass) {
#ifndef __linux__
  GTEST_SKIP() << "the window's thread changes its scheduling class on Linux only";
#else
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const int Start = sched_getscheduler(0);
  ASSERT_EQ(Start, SCHED_OTHER) << "the tests were started in another class";
  // A thread of its own, so that the test program's main thread keeps its class.
  int WindowThread = -1;
  std::string Child;
  std::thread([&] {
    EnterBatchClass();
    WindowThread = sched_getscheduler(0);
    Child = ClassOfAProgramStartedFromThisThread(Dir.filePath(QStringLiteral("class")));
  }).join();
  EXPECT_EQ(WindowThread, SCHED_BATCH);
  EXPECT_EQ(Child, std::to_string(Start));
#endif
}

}  // namespace
