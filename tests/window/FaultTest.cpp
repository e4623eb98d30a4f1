// The running program meeting faults from its surroundings: a full disk, a log file or
// folder pulled away, a settings store that cannot be written, a port it may not bind.
// A real window offscreen, real collectors on loopback, real files in a temporary home.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "AsOrdinaryUser.h"
#endif

#include <chrono>
#include <csignal>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>

#include "EditLib.h"
#include "MainForm.h"
#include "MessageListModel.h"
#ifndef _WIN32
#include "NamedPipe.h"
#endif
#include "SettingsDlg.h"
#include "WindowTestSupport.h"

namespace {

#ifndef _WIN32
// Whether this process may bind ports below the unprivileged range.
bool HasBindServiceCapability() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("CapEff:", 0) == 0) {
      constexpr unsigned NetBindService = 10;  // CAP_NET_BIND_SERVICE
      return (std::stoull(Line.substr(7), nullptr, 16) >> NetBindService) & 1u;
    }
  return false;
}

int UnprivilegedPortStart() {
  std::ifstream In("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  int Start = 1024;
  In >> Start;
  return Start;
}
#endif

class FaultTest : public ::testing::Test {
 protected:
  TTempHome Home;
  TUdpSender Sender;
  std::unique_ptr<TfrmMain> Window;

  void SetUp() override { QApplication::setApplicationName("Quillmere"); }
  void TearDown() override { Window.reset(); }

  void OpenWindow() {
    Window = std::make_unique<TfrmMain>();
    Window->show();
  }
  uint16_t Start() {
    Window->Port = 0;
    Window->Form().tbnStart->trigger();
    EXPECT_TRUE(Window->IsStarted());
    return Window->ListeningPort();
  }
  int Rows() const { return Window->Messages()->rowCount(); }
  QString LastMessage() const {
    return Window->Messages()->index(Rows() - 1, TMessageListModel::ColMessage).data().toString();
  }
  // Sends one datagram and waits until it is either listed or refused with a box.
  void SendAndWait(uint16_t Port, const std::string& Text, const TBoxCatcher& Boxes) {
    const int RowsBefore = Rows();
    const size_t BoxesBefore = Boxes.Texts.size();
    Sender.Send(Port, Text);
    ASSERT_TRUE(WaitFor([&] { return Rows() > RowsBefore || Boxes.Texts.size() > BoxesBefore; }))
        << "neither a row nor a box for " << Text;
  }
  std::string InHome(const char* Name) const { return (Home.Path() + "/" + Name).toStdString(); }
  void ExpectStopped() const {
    EXPECT_FALSE(Window->IsStarted());
    EXPECT_TRUE(Window->Form().tbnStart->isEnabled());
    EXPECT_FALSE(Window->Form().tbnStop->isEnabled());
    EXPECT_EQ(Window->StatusText(), "Syslog collector is stopped.");
  }
};

// The disk fills up: the administrator sees "I/O error 28." for every datagram that cannot
// be written, and no row for it; the lines already in the log stay; once the log points at
// a file that can be written again, the next datagram is logged and listed, and the
// collector has run on throughout.
TEST_F(FaultTest, FullDiskShowsIOError28AndLoggingResumesAfterwards) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no always-full device to point the log at";
#else
  OpenWindow();
  const std::string Log = InHome("syslog.log");
  Window->LogFile = Log;
  const uint16_t Port = Start();
  TBoxCatcher Boxes;
  SendAndWait(Port, "before", Boxes);
  ASSERT_EQ(Rows(), 1);

  Window->LogFile = "/dev/full";
  for (const char* Text : {"lost 1", "lost 2"}) SendAndWait(Port, Text, Boxes);
  ASSERT_EQ(Boxes.Texts.size(), 2u);
  EXPECT_EQ(Boxes.Texts[0], "I/O error 28.");
  EXPECT_EQ(Boxes.Texts[1], "I/O error 28.");
  EXPECT_EQ(Rows(), 1);

  Window->LogFile = Log;
  SendAndWait(Port, "after", Boxes);
  EXPECT_EQ(Boxes.Texts.size(), 2u);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(LastMessage(), "after");
  EXPECT_EQ(ReadFile(Log), "before\r\nafter\r\n");
  EXPECT_TRUE(Window->IsStarted());
#endif
}

// The log is a named pipe whose reader stopped reading and let it fill up. The window must
// keep serving: the datagram fails after a short wait with the error box, as any log error
// does, Stop still answers, and once the reader reads again the next datagram is logged.
TEST_F(FaultTest, LogPipeWhoseReaderStallsFailsTheDatagramAndTheWindowAnswers) {
#ifdef _WIN32
  GTEST_SKIP() << "a POSIX named pipe; Windows has no such file";
#else
  TNamedPipe Pipe(InHome("feed"));
  ASSERT_TRUE(Pipe.IsOpen());
  const int Filler = ::open(Pipe.Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Filler, 0);
  const std::string Block(4096, 'f');
  while (::write(Filler, Block.data(), Block.size()) > 0) {
  }
  ::close(Filler);
  // Bounded: a window that waits for the pipe for good is released after 10 s to fail.
  std::jthread Release([&](std::stop_token Finished) {
    for (int Tick = 0; Tick < 1000 && !Finished.stop_requested(); ++Tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Finished.stop_requested()) return;
    ADD_FAILURE() << "the window waited for the pipe";
    Pipe.Drain();
  });

  OpenWindow();
  Window->LogFile = Pipe.Path.string();
  const uint16_t Port = Start();
  TBoxCatcher Boxes;
  SendAndWait(Port, "stalled", Boxes);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "I/O error " + QString::number(EAGAIN) + ".");
  EXPECT_EQ(Rows(), 0);
  Window->Form().tbnStop->trigger();
  ExpectStopped();
  Release.request_stop();
  Release.join();

  Pipe.Drain();
  Start();
  SendAndWait(Window->ListeningPort(), "resumed", Boxes);
  EXPECT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Pipe.Drain(), "resumed\r\n");
#endif
}

#ifndef _WIN32
// Holds the size limit for files this process writes at Bytes, with the signal that a
// write beyond it raises ignored, so the write fails with EFBIG as on a full disk.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Bytes) : FOldSignal(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit Low = FOld;
    Low.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &Low);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FOld{};
  void (*FOldSignal)(int);
};
#endif

// The space runs out in the middle of a line: the administrator sees the error box and no
// row; the piece of the line that did fit must not stay in the file, or the next line,
// written once there is room again, would be glued to it.
TEST_F(FaultTest, LineCutShortByAFullDiskLeavesNoPiece) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit a test could lower to fill the disk";
#else
  OpenWindow();
  const std::string Log = InHome("syslog.log");
  Window->LogFile = Log;
  const uint16_t Port = Start();
  TBoxCatcher Boxes;
  SendAndWait(Port, "kept", Boxes);
  {
    const TFileSizeLimit Limit(ReadFile(Log).size() + 4);  // room for 4 more bytes
    SendAndWait(Port, "does not fit", Boxes);
  }
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "I/O error 27.");  // EFBIG, the limit's way of saying full
  EXPECT_EQ(Rows(), 1);
  SendAndWait(Port, "next", Boxes);
  EXPECT_EQ(ReadFile(Log), "kept\r\nnext\r\n");
  EXPECT_EQ(Rows(), 2);
#endif
}

// A line that does not fit, in the middle of one delivery: its box shows while the
// datagrams after it in that delivery wait; it gets no row; they are logged and listed once
// the box is closed.
TEST_F(FaultTest, ALogErrorInsideADeliveryHoldsTheRestUntilItsBoxIsClosed) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit a test could lower to fail one line";
#else
  OpenWindow();
  const std::string Log = InHome("syslog.log");
  Window->LogFile = Log;
  const uint16_t Port = Start();
  // This thread, the window's, turns no event loop meanwhile: the collector hands "held"
  // over and waits; the rest queue behind it and come together in the next delivery.
  Sender.Send(Port, "held");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string TooLong(200, 'x');
  for (const std::string& Datagram :
       {std::string("one"), std::string("two"), TooLong, std::string("four"), std::string("five")})
    Sender.Send(Port, Datagram);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::vector<QString> Boxes;
  std::string LogWhileBoxOpen;
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    Boxes.push_back(Box->text());
    LogWhileBoxOpen = ReadFile(Log);
    Box->button(QMessageBox::Ok)->click();
  });
  Watch.start(10);
  {
    const TFileSizeLimit Limit(100);  // room for every line but the long one
    ASSERT_TRUE(WaitFor([&] { return Rows() == 5; }));
  }
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "I/O error 27.");
  EXPECT_EQ(LogWhileBoxOpen, "held\r\none\r\ntwo\r\n");
  EXPECT_EQ(ReadFile(Log), "held\r\none\r\ntwo\r\nfour\r\nfive\r\n");
  const char* Listed[] = {"held", "one", "two", "four", "five"};
  for (int Row = 0; Row < 5; ++Row)
    EXPECT_EQ(Window->Messages()->index(Row, TMessageListModel::ColMessage).data().toString(),
              Listed[Row]);
#endif
}

// The log file is deleted, later renamed, while the collector runs: no box; the next
// datagram creates the file again with its own line first; a renamed file keeps its lines
// untouched and a new file under the old name takes the next line.
TEST_F(FaultTest, DeletedOrRenamedLogFileIsStartedAfreshAndOldLinesStay) {
  OpenWindow();
  const std::string Log = InHome("syslog.log");
  const std::string Renamed = InHome("syslog.log.1");
  Window->LogFile = Log;
  const uint16_t Port = Start();
  TBoxCatcher Boxes;
  SendAndWait(Port, "one", Boxes);

  ASSERT_EQ(std::remove(Log.c_str()), 0);
  SendAndWait(Port, "two", Boxes);
  EXPECT_EQ(ReadFile(Log), "two\r\n");

  ASSERT_EQ(std::rename(Log.c_str(), Renamed.c_str()), 0);
  SendAndWait(Port, "three", Boxes);
  EXPECT_EQ(ReadFile(Renamed), "two\r\n");
  EXPECT_EQ(ReadFile(Log), "three\r\n");

  EXPECT_TRUE(Boxes.Texts.empty());
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(Window->IsStarted());
}

// The log's folder is removed while the collector runs: each datagram shows "Invalid
// filename." and adds no row, and neither folder nor file is made; once the folder is back,
// logging resumes into a new file there.
TEST_F(FaultTest, RemovedLogFolderShowsInvalidFilenameUntilItIsBack) {
  OpenWindow();
  const QString Folder = Home.Path() + "/logs";
  ASSERT_TRUE(QDir().mkpath(Folder));
  const std::string Log = (Folder + "/syslog.log").toStdString();
  Window->LogFile = Log;
  const uint16_t Port = Start();
  TBoxCatcher Boxes;
  SendAndWait(Port, "kept", Boxes);
  ASSERT_EQ(Rows(), 1);

  ASSERT_TRUE(QDir(Folder).removeRecursively());
  SendAndWait(Port, "refused", Boxes);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "Invalid filename.");
  EXPECT_EQ(Rows(), 1);
  EXPECT_FALSE(QFile::exists(Folder));

  ASSERT_TRUE(QDir().mkpath(Folder));
  SendAndWait(Port, "resumed", Boxes);
  EXPECT_EQ(Boxes.Texts.size(), 1u);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(LastMessage(), "resumed");
  EXPECT_EQ(ReadFile(Log), "resumed\r\n");
  EXPECT_TRUE(Window->IsStarted());
}

// A settings store that cannot be written (made so in ways that hold even for root).
struct TStoreCase {
  const char* Name;
  std::function<void(const TTempHome&)> Prepare;
  bool KeepsStoredSettings;  // the store can still be read
};

const std::string StoredLog = "/var/log/quillmere-stored.log";

const TStoreCase StoreCases[] = {
    {"FolderIsAFile",
     [](const TTempHome& Home) {
       QDir().mkpath(Home.Path() + "/.config");
       std::ofstream(Home.Path().toStdString() + "/.config/Morvant") << "not a folder";
     },
     false},
    {"StoreIsAFolder",
     [](const TTempHome& Home) { QDir().mkpath(QString::fromStdString(Home.StorePath())); }, false},
    {"ConfigFolderCannotHoldFolders",
     [](const TTempHome&) { qputenv("XDG_CONFIG_HOME", "/proc/self/fdinfo"); }, false},
    {"ReadableButLockedAgainstWriting",
     [](const TTempHome& Home) {
       Home.WriteStore("\"Port\"=dword:00001234\r\n\"SaveLog\"=dword:00000001\r\n\"Log\"=\"" +
                       StoredLog + "\"");
       QDir().mkpath(QString::fromStdString(Home.StorePath() + ".lock"));
     },
     true},
};

void PrintTo(const TStoreCase& Case, std::ostream* Out) { *Out << Case.Name; }

class FaultStoreTest : public FaultTest, public ::testing::WithParamInterface<TStoreCase> {};

// Start-up with such a store opens the window stopped, without a box, with the settings
// that could be read (or the defaults). Saving in the settings dialog shows "Failed to set
// data for 'Port'" and the dialog stays open, so the administrator can cancel; the window's
// Port and LogFile and the store's bytes stay as they were.
TEST_P(FaultStoreTest, StartsStoppedAndSavingFailsWithTheDialogStillOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "faults of the store file; Windows keeps the settings in the registry";
#else
  GetParam().Prepare(Home);
  const std::string StoreBefore = ReadFile(Home.StorePath());
  TBoxCatcher Boxes;
  OpenWindow();
  EXPECT_TRUE(Boxes.Texts.empty());
  ExpectStopped();
  const int32_t Port = GetParam().KeepsStoredSettings ? 0x1234 : 514;
  const std::string LogFile = GetParam().KeepsStoredSettings ? StoredLog : "";
  EXPECT_EQ(Window->Port, Port);
  EXPECT_EQ(Window->LogFile, LogFile);

  bool StayedOpen = false;
  QString PathShown;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<TfrmSettings*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    PathShown = Dialog->findChild<QLineEdit*>("edtFile")->text();
    Dialog->findChild<TNaturalEdit*>("edtPort")->SetValue(2000);
    QTest::mouseClick(Dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    StayedOpen = QApplication::activeModalWidget() == Dialog;
    QTest::keyClick(Dialog, Qt::Key_Escape);
  });
  Window->Form().tbnSettings->trigger();

  EXPECT_EQ(PathShown.toStdString(), LogFile);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "Failed to set data for 'Port'");
  EXPECT_TRUE(StayedOpen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Window->Port, Port);
  EXPECT_EQ(Window->LogFile, LogFile);
  EXPECT_EQ(ReadFile(Home.StorePath()), StoreBefore);
  ExpectStopped();
#endif
}

INSTANTIATE_TEST_SUITE_P(Stores, FaultStoreTest, ::testing::ValuesIn(StoreCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Port 514 without the right to bind privileged ports: the administrator sees "Unable to
// bind socket on 514 port." and the window stays stopped, ready for another try. The same
// holds when another program already has the port. Root may bind it, so the check runs as
// an ordinary user.
TEST_F(FaultTest, PrivilegedPortIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets every program bind port 514";
#else
  if (UnprivilegedPortStart() <= 514)
    GTEST_SKIP() << "the system lets every program bind port 514 "
                    "(net.ipv4.ip_unprivileged_port_start is "
                 << UnprivilegedPortStart() << ")";
  RunAsOrdinaryUser(
      [this] {
        if (HasBindServiceCapability())
          GTEST_SKIP() << "this program may bind privileged ports (CAP_NET_BIND_SERVICE)";
        OpenWindow();
        EXPECT_EQ(Window->Port, 514);
        TBoxCatcher Boxes;
        Window->Form().tbnStart->trigger();
        ASSERT_EQ(Boxes.Texts.size(), 1u);
        EXPECT_EQ(Boxes.Texts[0], "Unable to bind socket on 514 port.");
        ExpectStopped();
      },
      {Home.Path().toStdString()});
#endif
}

}  // namespace
