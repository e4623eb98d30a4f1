// The window's thread runs as a batch thread; a program it starts, as the About box starts
// the browser, must run in the class the user started ours with, whatever way it is started.
#include "WindowThreadClass.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AboutForm.h"

#ifdef __linux__
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

#ifdef __linux__
// A shell line that writes its own process's class, as /proc/PID/stat reports it, to Report.
QString ReportOwnClass(const QString& Report) {
  return QStringLiteral("cut -d' ' -f41 /proc/$$/stat > '%1.part' && mv '%1.part' '%1'")
      .arg(Report);
}

// The report of a program started to write it; bounded so that a program that never reports
// fails the test instead of hanging it.
std::string AwaitReport(const QString& Report) {
  for (int Tick = 0; Tick < 500; ++Tick) {
    std::ifstream In(Report.toStdString());
    std::string Policy;
    if (std::getline(In, Policy)) return Policy;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "no report after 5 s";
}

// The ways a program gets started: Qt 6.4 forks; newer Qt versions and other libraries use
// posix_spawn or vfork, which run no fork handlers.
struct TStartWay {
  const char* Name;
  std::function<void(const QString& Script)> Start;
};

void Wait(pid_t Child) {
  if (Child > 0) (void)waitpid(Child, nullptr, 0);
}

const std::vector<TStartWay> StartWays = {
    {"QProcess::startDetached (fork)",
     [](const QString& Script) {
       QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script});
     }},
    {"posix_spawn",
     [](const QString& Script) {
       const QByteArray Line = Script.toLocal8Bit();
       char Shell[] = "/bin/sh", Option[] = "-c";
       char* Argv[] = {Shell, Option, const_cast<char*>(Line.constData()), nullptr};
       pid_t Child = -1;
       if (posix_spawn(&Child, Shell, nullptr, nullptr, Argv, environ) == 0) Wait(Child);
     }},
    {"vfork",
     [](const QString& Script) {
       const QByteArray Line = Script.toLocal8Bit();
       char Shell[] = "/bin/sh", Option[] = "-c";
       char* Argv[] = {Shell, Option, const_cast<char*>(Line.constData()), nullptr};
       const pid_t Child = vfork();
       if (Child == 0) {
         execve(Shell, Argv, environ);
         _exit(127);
       }
       Wait(Child);
     }},
};

// Why the tests cannot measure a class against the ordinary one, if they cannot: a runner
// started in another class (chrt, a batch queue) keeps it, and nothing of ours changes then.
std::string NotInTheOrdinaryClass() {
  const int Class = sched_getscheduler(0);
  if (Class == SCHED_OTHER) return {};
  return "the tests run in scheduling class " + std::to_string(Class) +
         ", not the ordinary one: the program keeps a class it was started with";
}
#endif

// The batch class EnterBatchClass gave the window's thread is left for as long as a scope
// lasts: what the thread starts then begins in the ordinary class, whatever way it is started.
TEST(WindowThreadClass, ProgramsStartedInsideAStartClassScopeRunInTheOrdinaryClass) {
#ifndef __linux__
  GTEST_SKIP() << "the window's thread changes its scheduling class on Linux only";
#else
  if (const std::string Why = NotInTheOrdinaryClass(); !Why.empty()) GTEST_SKIP() << Why;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const TStartWay& Way : StartWays) {
    SCOPED_TRACE(Way.Name);
    const QString Report = Dir.filePath(QString::fromLatin1(Way.Name).section(' ', 0, 0));
    // A thread of its own, so that the test program's main thread keeps its class.
    int Before = -1, During = -1, After = -1;
    std::thread([&] {
      EnterBatchClass();
      Before = sched_getscheduler(0);
      {
        const TStartClassScope StartClass;
        During = sched_getscheduler(0);
        Way.Start(ReportOwnClass(Report));
      }
      After = sched_getscheduler(0);
    }).join();
    EXPECT_EQ(Before, SCHED_BATCH);
    EXPECT_EQ(AwaitReport(Report), std::to_string(SCHED_OTHER));
    EXPECT_EQ(During, SCHED_OTHER);
    EXPECT_EQ(After, SCHED_BATCH) << "the window's thread is a batch thread again";
  }
#endif
}

// A program the user started as a batch program (chrt --batch, a batch queue) keeps that
// class, and so does what it starts: EnterBatchClass leaves such a class alone, and a scope
// must not make the thread ordinary either. Whether the batch class is ours is settled once,
// when the program starts, so the check runs in a copy of the test program started as a batch
// program.
TEST(WindowThreadClass, ABatchClassTheProgramWasStartedWithIsKeptForWhatItStarts) {
#ifndef __linux__
  GTEST_SKIP() << "the window's thread changes its scheduling class on Linux only";
#else
  if (std::getenv("QUILLMERE_TEST_BATCH_COPY") == nullptr) {
    const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string Filter =
        std::string("--gtest_filter=") + Test->test_suite_name() + "." + Test->name();
    char* Argv[] = {Program.data(), Filter.data(), nullptr};
    // The mark tells the copy that it is the copy, so it never starts another.
    char Mark[] = "QUILLMERE_TEST_BATCH_COPY=1";
    std::vector<char*> Environment;
    for (char** Entry = environ; *Entry; ++Entry) Environment.push_back(*Entry);
    Environment.push_back(Mark);
    Environment.push_back(nullptr);
    // A process begins in the class of the thread that starts it: a throw-away batch thread
    // starts the copy, and this program's own threads keep their class.
    int Spawned = -1;
    pid_t Copy = -1;
    std::thread([&] {
      const sched_param Zero{};
      if (sched_setscheduler(0, SCHED_BATCH, &Zero) == 0)
        Spawned = posix_spawn(&Copy, Program.c_str(), nullptr, nullptr, Argv, Environment.data());
    }).join();
    ASSERT_EQ(Spawned, 0) << std::strerror(Spawned < 0 ? errno : Spawned);
    int Status = 0;
    ASSERT_EQ(waitpid(Copy, &Status, 0), Copy);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << "the copy started as a batch program failed (its output is above)";
    return;
  }
  ASSERT_EQ(sched_getscheduler(0), SCHED_BATCH) << "the copy did not start as a batch program";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const TStartWay& Way : StartWays) {
    SCOPED_TRACE(Way.Name);
    const QString Report = Dir.filePath(QString::fromLatin1(Way.Name).section(' ', 0, 0));
    int During = -1;
    std::thread([&] {
      EnterBatchClass();  // as the program starts: a batch class it was given is not ours
      const TStartClassScope StartClass;
      During = sched_getscheduler(0);
      Way.Start(ReportOwnClass(Report));
    }).join();
    EXPECT_EQ(During, SCHED_BATCH);
    EXPECT_EQ(AwaitReport(Report), std::to_string(SCHED_BATCH));
  }
#endif
}

// The About box's own way to the browser, Qt's desktop services, with a stand-in for the
// platform's service (the offscreen platform has none): it starts its "browser" the way no
// fork handler sees, and the browser reports the class it was born in.
class TBrowserStandIn final : public QObject {
  Q_OBJECT

 public:
  explicit TBrowserStandIn(QString Report) : FReport(std::move(Report)) {}

 public slots:
  void Open(const QUrl&) {
#ifdef __linux__
    StartWays[1].Start(ReportOwnClass(FReport));  // posix_spawn
#endif
  }

 private:
  QString FReport;
};

TEST(WindowThreadClass, TheAboutBoxStartsTheBrowserInTheStartClass) {
#ifndef __linux__
  GTEST_SKIP() << "the window's thread changes its scheduling class on Linux only";
#else
  if (const std::string Why = NotInTheOrdinaryClass(); !Why.empty()) GTEST_SKIP() << Why;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Report = Dir.filePath(QStringLiteral("class"));
  TBrowserStandIn Browser(Report);
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &Browser, "Open");

  // The test program's main thread is the window's thread here; it is ordinary again after.
  EnterBatchClass();
  const int Before = sched_getscheduler(0);
  {
    QWidget Owner;
    TfrmAbout Box(&Owner);
    Box.Label4Click();
  }
  const int After = sched_getscheduler(0);
  const sched_param Ordinary{};
  (void)sched_setscheduler(0, SCHED_OTHER, &Ordinary);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

  EXPECT_EQ(Before, SCHED_BATCH);
  EXPECT_EQ(AwaitReport(Report), std::to_string(SCHED_OTHER)) << "the browser's class";
  EXPECT_EQ(After, SCHED_BATCH);
#endif
}

}  // namespace

#include "WindowThreadClassTest.moc"
