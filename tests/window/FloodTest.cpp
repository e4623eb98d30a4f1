// A flood of hostile datagrams at full speed into the real window, offscreen, while its
// own thread keeps opening the settings dialog and stopping and starting the collector.
// Nothing may crash or hang, the log must hold exactly the datagrams the collector took,
// in order, the list must stay bounded and memory flat.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "MainForm.h"
#include "MessageListModel.h"
#include "SettingsDlg.h"
#include "SyslogServer.h"
#include "WindowTestSupport.h"

namespace {

// Every datagram starts with its sequence number, "#00001234 ", so a log line names the
// datagram it came from; the rest is generated from that number alone.
constexpr size_t HeaderSize = 10;
constexpr size_t MaxDatagram = 9000;
constexpr double WarmUpSeconds = 3;
constexpr double AllowedGrowthMB = 64;

uint64_t NextRandom(uint64_t& State) {  // splitmix64: the same numbers on every system
  uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

// Text bytes as a hostile sender mixes them: CR, LF, other controls, bytes of 0x80 and up
// (mostly not valid UTF-8), among printable ASCII. Takes 16 random bits.
char TextByte(unsigned R) {
  const unsigned Value = R >> 4;
  switch (R & 15) {
    case 0:
      return '\r';
    case 1:
      return '\n';
    case 2:
      return static_cast<char>(1 + Value % 31);
    case 3:
      return static_cast<char>(0x80 + Value % 0x80);
    default:
      return static_cast<char>(0x20 + Value % 0x5F);
  }
}

std::string Datagram(uint32_t Seq) {
  uint64_t State = Seq;
  const size_t Length = HeaderSize + NextRandom(State) % (MaxDatagram - HeaderSize + 1);
  const uint64_t Kind = NextRandom(State) % 4;
  std::string Bytes(Length, '\0');
  // snprintf's NUL lands on the first byte after the header, which the loop overwrites.
  std::snprintf(Bytes.data(), HeaderSize + 1, "#%08u ", static_cast<unsigned>(Seq));
  // Several bytes from each random number: the sender must keep up with the collector.
  uint64_t R = 0;
  int Left = 0;
  const auto Next16 = [&] {
    if (Left == 0) {
      R = NextRandom(State);
      Left = 4;
    }
    --Left;
    const unsigned Bits = R & 0xFFFF;
    R >>= 16;
    return Bits;
  };
  for (size_t I = HeaderSize; I < Length; ++I) {
    const unsigned Bits = Next16();
    switch (Kind) {
      case 0:
        Bytes[I] = static_cast<char>(Bits & 0xFF);
        break;  // NULs among them
      case 1:
        Bytes[I] = static_cast<char>(1 + Bits % 255);
        break;  // every byte but NUL
      default:
        Bytes[I] = TextByte(Bits);
        break;  // text, no NUL
    }
  }
  if (Kind == 3 && Length > HeaderSize)  // text with one NUL somewhere after the header
    Bytes[HeaderSize + NextRandom(State) % (Length - HeaderSize)] = '\0';
  return Bytes;
}

// The datagram's line in the log: what the collector receives (at most its buffer's worth)
// up to the first NUL, then CR LF.
std::string ExpectedLine(uint32_t Seq) {
  std::string Line = Datagram(Seq);
  Line.resize(std::min<size_t>(Line.size(), TSyslogServer::BufferSize));
  Line.resize(std::min(Line.size(), Line.find('\0')));
  return Line + "\r\n";
}

struct TLogWalk {
  uint64_t Lines = 0;
  int64_t LastSeq = -1;
  std::deque<uint32_t> Tail;  // the newest lines' sequence numbers, as many as the list holds
  std::string Fault;  // empty when the whole file is as expected
};

// Lines may hold CR and LF of their own, so the file is walked by regenerating each line
// from the sequence number at its start, never by splitting at line breaks.
TLogWalk WalkLog(const std::string& Path, uint32_t Sent) {
  TLogWalk Walk;
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    Walk.Fault = "no log file";
    return Walk;
  }
  std::string Header(HeaderSize, '\0'), Rest;
  uint64_t Offset = 0;
  const auto Fail = [&](const std::string& Why) {
    Walk.Fault = Why + " at offset " + std::to_string(Offset) + ", after line " +
                 std::to_string(Walk.Lines) + " (sequence " + std::to_string(Walk.LastSeq) + ")";
  };
  while (In.read(Header.data(), HeaderSize)) {
    unsigned Seq = 0;
    char Space = 0;
    int Used = 0;
    if (Header[0] != '#' || std::sscanf(Header.c_str() + 1, "%8u%c%n", &Seq, &Space, &Used) != 2 ||
        Used != 9 || Space != ' ') {
      Fail("no sequence header");
      return Walk;
    }
    if (static_cast<int64_t>(Seq) <= Walk.LastSeq || Seq >= Sent) {
      Fail("sequence " + std::to_string(Seq) + " out of order or never sent");
      return Walk;
    }
    const std::string Expected = ExpectedLine(Seq);
    Rest.resize(Expected.size() - HeaderSize);
    if (Expected.compare(0, HeaderSize, Header) != 0 ||
        !In.read(Rest.data(), static_cast<std::streamsize>(Rest.size())) ||
        Expected.compare(HeaderSize, std::string::npos, Rest) != 0) {
      Fail("line of sequence " + std::to_string(Seq) + " differs");
      return Walk;
    }
    Offset += Expected.size();
    ++Walk.Lines;
    Walk.LastSeq = Seq;
    Walk.Tail.push_back(Seq);
    if (Walk.Tail.size() > static_cast<size_t>(TMessageListModel::MaxRows)) Walk.Tail.pop_front();
  }
  if (In.gcount() != 0) Fail("a cut line at the end");
  return Walk;
}

double ResidentMB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS Counters{};
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &Counters, sizeof Counters);
  return static_cast<double>(Counters.WorkingSetSize) / 1048576.0;
#else
  std::ifstream Statm("/proc/self/statm");
  long Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return static_cast<double>(Resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
#endif
}

int FloodSeconds() {
  bool Ok = false;
  const int Seconds = qEnvironmentVariableIntValue("QUILLMERE_FLOOD_SECONDS", &Ok);
  return Ok && Seconds > 0 ? Seconds : 15;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMERE_FLOOD_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUILLMERE_FLOOD_UNDER_ASAN)
constexpr bool MemoryIsMeasurable = false;  // the sanitizer's quarantine holds freed memory
#else
constexpr bool MemoryIsMeasurable = true;
#endif

// The window's side: a fixed round of user actions, one after the other from timers, each
// checked. The settings dialog is closed by a timer inside its own modal loop.
class TUserActions {
 public:
  TUserActions(TfrmMain& Window, uint16_t Port, qint64 UntilMs)
      : FWindow(Window), FPort(Port), FUntilMs(UntilMs) {
    FClock.start();
  }
  void Begin() { Schedule(); }
  bool Done() const { return FDone; }
  int Dialogs = 0, Restarts = 0;

 private:
  void Schedule() {
    QTimer::singleShot(50 + FStep * 37 % 200, [this] { Act(); });
  }

  void Act() {
    if (FClock.elapsed() >= FUntilMs) {
      FDone = true;
      return;
    }
    const Ui::frmMain& Form = FWindow.Form();
    switch (FStep++ % 7) {
      case 0:
        RunDialog(Form.miSettings, false);
        break;
      case 1:
        Form.tbnStop->trigger();
        break;  // datagrams sent now are lost by design
      case 2:
        RunDialog(Form.tbnSettings, true);
        break;  // while stopped: nothing restarts
      case 3:
        Form.tbnStart->trigger();
        ++Restarts;
        break;
      case 4:
        RunDialog(Form.tbnSettings, true);
        break;  // while started: same port, no restart
      case 5:
        Form.tbnStop->trigger();
        Form.tbnStart->trigger();
        ++Restarts;
        break;
      case 6:
        RunDialog(Form.miSettings, false);
        break;
    }
    const bool ShouldRun = FStep % 7 != 2 && FStep % 7 != 3;  // stopped after steps 1 and 2
    EXPECT_EQ(FWindow.IsStarted(), ShouldRun) << "after step " << FStep - 1;
    if (ShouldRun) {
      EXPECT_EQ(FWindow.ListeningPort(), FPort) << "after step " << FStep - 1;
    }
    Schedule();
  }

  // Opens the dialog and closes it unchanged, with OK or with Esc.
  void RunDialog(QAction* Command, bool Ok) {
    CloseDialogSoon(Ok, 200);
    Command->trigger();
    ++Dialogs;
  }
  void CloseDialogSoon(bool Ok, int TriesLeft) {
    QTimer::singleShot(20 + FStep * 13 % 100, [=, this] {
      auto* Dialog = qobject_cast<TfrmSettings*>(QApplication::activeModalWidget());
      if (!Dialog) {  // not up yet, or an unexpected box above it (the catcher takes that)
        if (TriesLeft > 0)
          CloseDialogSoon(Ok, TriesLeft - 1);
        else
          ADD_FAILURE() << "the settings dialog never came up";
        return;
      }
      if (Ok)
        QTest::mouseClick(Dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
      else
        QTest::keyClick(Dialog, Qt::Key_Escape);
    });
  }

  TfrmMain& FWindow;
  uint16_t FPort;
  qint64 FUntilMs;
  QElapsedTimer FClock;
  int FStep = 0;
  bool FDone = false;
};

TEST(FloodTest, HostileDatagramsAtFullSpeedWhileTheWindowIsWorked) {
  QApplication::setApplicationName("Quillmere");
  TTempHome Home;
  const std::string Log = (Home.Path() + "/flood.log").toStdString();
  // The dialog shows the stored path; OK without changes must keep logging to it.
  Home.WriteStore("\"SaveLog\"=dword:00000001\r\n\"Log\"=\"" + Log + "\"");
  TBoxCatcher Boxes;
  auto Window = std::make_unique<TfrmMain>();
  Window->show();
  ASSERT_EQ(Window->LogFile, Log);

  // The list full from the start, so that memory growing during the flood means a leak.
  const std::string KeptLog = std::exchange(Window->LogFile, std::string());
  for (uint32_t Seq = 0; Seq < TMessageListModel::MaxRows; ++Seq) {
    const std::string Line = ExpectedLine(Seq);
    Window->WMSyslogMessage(std::string_view(Line).substr(0, Line.size() - 2), 0x0100007F);
  }
  Window->LogFile = KeptLog;

  // Rows join the list once per frame, and rows that would leave it at once never join.
  int Inserted = 0, PeakRows = 0;
  QObject::connect(Window->Messages(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int First, int Last) {
                     Inserted += Last - First + 1;
                     PeakRows = std::max(PeakRows, Window->Messages()->rowCount());
                     if (Window->Messages()->rowCount() > TMessageListModel::MaxRows)
                       ADD_FAILURE() << "the list holds " << Window->Messages()->rowCount();
                   });

  Window->Port = 0;
  Window->Form().tbnStart->trigger();
  ASSERT_TRUE(Window->IsStarted());
  const uint16_t Port = Window->ListeningPort();
  Window->Port = Port;  // every later Start binds this port again

  const int Seconds = FloodSeconds();
  std::atomic<bool> StopSending{false};
  std::atomic<uint32_t> Sent{0};
  std::atomic<uint32_t> SendFailures{0};
  std::thread Flood([&] {
    TUdpSender Out;
    for (uint32_t Seq = 0; !StopSending.load(std::memory_order_relaxed); ++Seq) {
      try {
        Out.Send(Port, Datagram(Seq));
      } catch (const std::exception&) {
        SendFailures.fetch_add(1, std::memory_order_relaxed);
      }
      Sent.store(Seq + 1, std::memory_order_relaxed);
    }
  });

  QElapsedTimer Clock;
  Clock.start();
  std::vector<std::pair<double, double>> Samples;  // seconds, resident MB
  QTimer Sampler;
  QObject::connect(&Sampler, &QTimer::timeout,
                   [&] { Samples.emplace_back(Clock.elapsed() / 1000.0, ResidentMB()); });
  Sampler.start(1000);

  TUserActions Actions(*Window, Port, Seconds * 1000LL);
  Actions.Begin();
  const bool Finished = WaitFor([&] { return Actions.Done(); }, (Seconds + 60) * 1000);
  StopSending = true;
  Flood.join();
  Sampler.stop();
  ASSERT_TRUE(Finished) << "the window's actions did not come to an end";

  // Stopping hands over a delivery in progress, so afterwards the log is complete.
  Window->Form().tbnStop->trigger();
  ASSERT_FALSE(Window->IsStarted());
  const int Listed = Window->Messages()->rowCount();
  const TLogWalk Walk = WalkLog(Log, Sent);

  double Baseline = 0, Peak = 0;
  for (const auto& [At, MB] : Samples) {
    Peak = std::max(Peak, MB);
    if (At >= WarmUpSeconds && Baseline == 0) Baseline = MB;
  }
  double PeakAfterWarmUp = Baseline;
  for (const auto& [At, MB] : Samples)
    if (At >= WarmUpSeconds) PeakAfterWarmUp = std::max(PeakAfterWarmUp, MB);

  std::printf(
      "flood: %d s, %u datagrams sent (%u send failures), %d rows inserted, %llu logged, "
      "%d listed (peak %d), %d dialogs, %d restarts, peak RSS %.1f MB\n",
      Seconds, Sent.load(), SendFailures.load(), Inserted,
      static_cast<unsigned long long>(Walk.Lines), Listed, PeakRows, Actions.Dialogs,
      Actions.Restarts, Peak);
  std::printf("RSS samples (s: MB):");
  for (const auto& [At, MB] : Samples) std::printf(" %.1f: %.1f", At, MB);
  std::printf("\n");

  EXPECT_TRUE(Boxes.Texts.empty()) << "first box: " << Boxes.Texts.front().toStdString();
  EXPECT_TRUE(Walk.Fault.empty()) << Walk.Fault;
  EXPECT_GT(Inserted, 0);
  EXPECT_LE(PeakRows, TMessageListModel::MaxRows);
  EXPECT_EQ(Listed, TMessageListModel::MaxRows);
  // The flood happened: at least a list's worth of its datagrams were taken (a Linux machine
  // takes tens of thousands in the flood's seconds), so the list must hold only them and the
  // memory samples were taken under it.
  if (Walk.Lines < TMessageListModel::MaxRows) {
#ifdef _WIN32
    // Under Wine the sending thread keeps Wine's server, which every socket call goes
    // through, busy for itself: the program takes a few hundred datagrams in the flood.
    GTEST_SKIP() << "only " << Walk.Lines << " datagrams of the flood were taken, too few to "
                 << "judge the list and the memory under a flood";
#else
    FAIL() << "only " << Walk.Lines << " datagrams of the flood were taken";
#endif
  }
  // The list ends with the newest datagrams taken, in order, each once: the log's tail.
  ASSERT_EQ(Walk.Tail.size(), static_cast<size_t>(Listed)) << "logged datagrams missing from the list";
  for (int Row = 0; Row < Listed; ++Row) {
    const uint32_t Seq = Walk.Tail[static_cast<size_t>(Row)];
    char Header[HeaderSize + 1];
    std::snprintf(Header, sizeof Header, "#%08u ", static_cast<unsigned>(Seq));
    ASSERT_TRUE(Window->Messages()
                    ->index(Row, TMessageListModel::ColMessage)
                    .data()
                    .toString()
                    .startsWith(QLatin1String(Header)))
        << "row " << Row << " is not the datagram of sequence " << Seq;
  }
  ASSERT_GT(Baseline, 0) << "no memory sample after the warm-up";
  if (MemoryIsMeasurable)
    EXPECT_LT(PeakAfterWarmUp - Baseline, AllowedGrowthMB);
  else
    std::printf("memory growth %.1f MB not judged under AddressSanitizer\n",
                PeakAfterWarmUp - Baseline);
}

}  // namespace
