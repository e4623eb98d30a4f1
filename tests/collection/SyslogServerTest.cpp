#include "SyslogServer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeliveryRecorder.h"
#include "LoopbackSocket.h"

namespace {

using namespace std::chrono_literals;

constexpr std::array<uint8_t, 4> Loopback{127, 0, 0, 1};

// The test thread stands in for the window's thread: it serves the collector's deliveries.
class SyslogServerTest : public ::testing::Test {
 protected:
  void Start() {
    Server = std::make_unique<TSyslogServer>();
    Server->Port = 0;
    Server->Window = &Channel;
    Server->Listen();
    Port = Server->Socket.LocalPort();
    ASSERT_NE(Port, 0);
  }

  // Serves deliveries until Count have been handled; bounded so a lost datagram fails.
  bool ServeUntilCount(size_t Count, std::chrono::milliseconds Limit = 5000ms) {
    const auto Deadline = Clock::now() + Limit;
    while (Recorder.Records.size() < Count) {
      if (Clock::now() > Deadline) return false;
      if (!Channel.ServePending()) std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Waits, bounded, until the collector has posted a datagram and left it unserved. A lost
  // count posted before it is served (see the recorder), or the collector would not go on.
  bool WaitForPendingDatagram() {
    const auto Deadline = Clock::now() + 5s;
    for (;;) {
      const uint32_t Pending = Channel.PendingMsg();
      if (Pending == WM_SYSLOG_MESSAGE) return true;
      if (Clock::now() > Deadline) return false;
      if (Pending == WM_SYSLOG_LOST)
        Channel.ServePending();
      else
        std::this_thread::sleep_for(1ms);
    }
  }

  TDeliveryRecorder Recorder;
  TSyncChannel Channel{Recorder};
  TLoopbackSender Sender;
  std::unique_ptr<TSyslogServer> Server;  // last, so it stops before the channel goes
  uint16_t Port = 0;
};

TEST_F(SyslogServerTest, DeliversEachDatagramWithItsSender) {
  Start();
  for (const char* Text : {"<13>first", "<14>second", "<15>third"})
    ASSERT_TRUE(Sender.SendTo(Port, Text));

  ASSERT_TRUE(ServeUntilCount(3));
  const char* Expected[] = {"<13>first", "<14>second", "<15>third"};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Recorder.Records[I].Msg, WM_SYSLOG_MESSAGE);
    EXPECT_EQ(Recorder.Records[I].Text, Expected[I]);
    EXPECT_EQ(AddrBytes(Recorder.Records[I].Param), Loopback);
  }
}

TEST_F(SyslogServerTest, TheNextDatagramIsReceivedOnlyAfterTheLastWasHandled) {
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, "<13>first"));
  ASSERT_TRUE(WaitForPendingDatagram()) << "the datagram never reached the channel";
  // The collector is awake and the second datagram waits in the socket; receiving it now
  // would overwrite the text the pending delivery points to.
  ASSERT_TRUE(Sender.SendTo(Port, "<13>second, longer"));
  std::this_thread::sleep_for(400ms);

  ASSERT_TRUE(ServeUntilCount(2));
  EXPECT_EQ(Recorder.Records[0].Text, "<13>first");
  EXPECT_EQ(Recorder.Records[1].Text, "<13>second, longer");
}

TEST_F(SyslogServerTest, ADatagramHoldingANulKeepsAllItsBytes) {
  Start();
  const std::string Datagram("<13>before\0after", 16);
  ASSERT_TRUE(Sender.SendTo(Port, Datagram));

  ASSERT_TRUE(ServeUntilCount(1));
  const std::string& Text = Recorder.Records[0].Text;
  EXPECT_EQ(Text.size(), Datagram.size());
  ASSERT_NE(Text.find('\0'), std::string::npos);
  EXPECT_EQ(Text.substr(0, Text.find('\0')), "<13>before");
}

// The collector is held on its first datagram while many more come than its small queue
// holds. Every one dropped after the queue filled came after the last one that got in, and
// nothing follows the flood: the count must be read without a datagram to carry it.
TEST_F(SyslogServerTest, DatagramsTheSystemDroppedAreReportedExactly) {
#ifdef _WIN32
  uint32_t ComputerBefore = 0;
  ASSERT_TRUE(ReadComputerUdpDiscards(ComputerBefore));
#endif
  Start();
  ASSERT_TRUE(SetReceiveBufferSize(Server->Socket.Handle(), 1));  // the system's smallest
  ASSERT_TRUE(Sender.SendTo(Port, "<13>held"));
  ASSERT_TRUE(WaitForPendingDatagram()) << "the datagram never reached the channel";
  constexpr size_t Sent = 301;
  for (size_t I = 1; I < Sent; ++I) ASSERT_TRUE(Sender.SendTo(Port, "<13>flood"));

  const auto Received = [&] { return Recorder.Records.size(); };
  const auto Deadline = Clock::now() + 5s;
  while (Received() + Recorder.LatestLost() < Sent && Clock::now() < Deadline)
    if (!Channel.ServePending()) std::this_thread::sleep_for(1ms);
  const uint32_t Lost = Recorder.LatestLost();
#ifdef _WIN32
  // The computer's count: other programs' losses on the machine may add to ours, but the
  // count reported never holds more than the computer's grew by while the test ran.
  uint32_t ComputerAfter = 0;
  ASSERT_TRUE(ReadComputerUdpDiscards(ComputerAfter));
  EXPECT_GE(Received() + Lost, Sent) << Received() << " received, " << Lost << " lost";
  EXPECT_LE(Lost, ComputerAfter - ComputerBefore);
#else
  EXPECT_EQ(Received() + Lost, Sent) << Received() << " received, " << Lost << " lost";
#endif
  EXPECT_GT(Lost, 0u);
  for (const TDeliveryRecord& Record : Recorder.Records) EXPECT_EQ(Record.Msg, WM_SYSLOG_MESSAGE);
  // A report only when the count changed, and it only grows.
  for (size_t I = 1; I < Recorder.Lost.size(); ++I)
    EXPECT_GT(Recorder.Lost[I], Recorder.Lost[I - 1]);
}

// Nothing of ours is dropped. On Linux the count is the socket's own, so nothing is reported.
// On Windows it is the computer's, which other programs' losses move meanwhile: a report may
// hold only what the computer's count grew by while the test ran, never what it had counted
// before the socket was made, and with no loss anywhere there is none.
TEST_F(SyslogServerTest, NothingIsReportedLostWhenNothingWas) {
#ifdef _WIN32
  uint32_t ComputerBefore = 0;
  ASSERT_TRUE(ReadComputerUdpDiscards(ComputerBefore));
#endif
  Start();
  for (int I = 0; I < 50; ++I) ASSERT_TRUE(Sender.SendTo(Port, "<13>kept"));
  ASSERT_TRUE(ServeUntilCount(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(TSyslogServer::WaitTimeoutMs + 100));
  while (Channel.ServePending()) {
  }
  Server.reset();  // no report after the computer's count is read below
  for (const TDeliveryRecord& Record : Recorder.Records) EXPECT_EQ(Record.Msg, WM_SYSLOG_MESSAGE);
#ifdef _WIN32
  uint32_t ComputerAfter = 0;
  ASSERT_TRUE(ReadComputerUdpDiscards(ComputerAfter));
  for (const uint32_t Lost : Recorder.Lost) EXPECT_LE(Lost, ComputerAfter - ComputerBefore);
#else
  EXPECT_TRUE(Recorder.Lost.empty()) << Recorder.LatestLost() << " reported lost";
#endif
}

struct TSizeCase {
  const char* Name;
  size_t Sent;
  size_t Delivered;
};
void PrintTo(const TSizeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SyslogServerSizeTest : public SyslogServerTest,
                             public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(SyslogServerSizeTest, DeliversAtMostTheBufferFromTheStart) {
  const TSizeCase& Case = GetParam();
  std::string Datagram(Case.Sent, '\0');
  for (size_t I = 0; I < Datagram.size(); ++I) Datagram[I] = static_cast<char>('A' + I % 26);
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, Datagram));

  ASSERT_TRUE(ServeUntilCount(1));
  EXPECT_EQ(Recorder.Records[0].Msg, WM_SYSLOG_MESSAGE);
  EXPECT_EQ(Recorder.Records[0].Text.size(), Case.Delivered);
  EXPECT_TRUE(Recorder.Records[0].Text == Datagram.substr(0, Case.Delivered));
  EXPECT_EQ(AddrBytes(Recorder.Records[0].Param), Loopback);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SyslogServerSizeTest,
                         ::testing::Values(TSizeCase{"Empty", 0, 0}, TSizeCase{"Short", 5, 5},
                                           TSizeCase{"OneBelowBuffer", 8191, 8191},
                                           TSizeCase{"ExactlyTheBuffer", 8192, 8192},
                                           TSizeCase{"OneOverBuffer", 8193, 8192},
                                           TSizeCase{"Larger", 9000, 8192},
                                           TSizeCase{"LargestUdp", 65507, 8192}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SyslogServerTest, StopsSoonAfterListen) {
  Start();
  const auto Begin = Clock::now();
  Server.reset();
  const long long Took = MsSince(Begin);
  std::cout << "stopped " << Took << " ms after Listen\n";
  EXPECT_LT(Took, 2000);
  EXPECT_TRUE(Recorder.Records.empty());
}

TEST_F(SyslogServerTest, StopsWithinOneWaitWhenIdle) {
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, "<13>now idle"));
  ASSERT_TRUE(ServeUntilCount(1));  // the collector is back in its wait
  const auto Begin = Clock::now();
  Server.reset();
  const long long Took = MsSince(Begin);
  std::cout << "stopped " << Took << " ms after going idle\n";
  EXPECT_LT(Took, 2000);
}

TEST_F(SyslogServerTest, StopWhileADeliveryWaitsServesItInTheFinalWait) {
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, "<13>waiting"));
  ASSERT_TRUE(WaitForPendingDatagram()) << "the datagram never reached the channel";
  // Another one waits in the socket; the stopping collector must not take it.
  ASSERT_TRUE(Sender.SendTo(Port, "<13>left in the socket"));
  std::this_thread::sleep_for(50ms);

  // The socket is closed only after the bounded wait; a delivery served then was held
  // back during that wait, as it must be.
  TSyslogServer* Stopping = Server.get();
  TUDPSocket::THandle HandleWhenServed = 0;
  Recorder.OnDelivery = [&](const TDeliveryRecord&) {
    HandleWhenServed = Stopping->Socket.Handle();
  };
  const auto Begin = Clock::now();
  Server.reset();
  const long long Took = MsSince(Begin);
  std::cout << "stop with a waiting delivery took " << Took << " ms\n";

  ASSERT_EQ(Recorder.Records.size(), 1u);
  EXPECT_EQ(Recorder.Records[0].Text, "<13>waiting");
  EXPECT_EQ(HandleWhenServed, TUDPSocket::InvalidHandle);
  EXPECT_LT(Took, 5000);
}

TEST_F(SyslogServerTest, AFailedListenLeavesADestroyableCollector) {
  TUDPSocket Holder;
  Holder.CreateSocket();
  Holder.Bind(0);

  Server = std::make_unique<TSyslogServer>();
  Server->Port = Holder.LocalPort();
  Server->Window = &Channel;
  try {
    Server->Listen();
    ADD_FAILURE() << "Listen on a taken port succeeded";
  } catch (const EUDPSocketError& E) {
    EXPECT_EQ(E.what(), "Unable to bind socket on " + std::to_string(Holder.LocalPort()) + " port");
  }
  const auto Begin = Clock::now();
  Server.reset();
  EXPECT_LT(MsSince(Begin), 2000);
}

TEST_F(SyslogServerTest, AFailingWaitIsReportedAtAPace) {
  Start();
  const TUDPSocket::THandle Handle = Server->Socket.Handle();
  // Closing the descriptor inside a handler makes each following wait fail.
  bool Closed = false;
  Recorder.OnDelivery = [&](const TDeliveryRecord& Record) {
    if (Record.Msg == WM_SYSLOG_MESSAGE) Closed = CloseBehindOwner(Handle);
  };
  ASSERT_TRUE(Sender.SendTo(Port, "<13>close now"));
  ASSERT_TRUE(ServeUntilCount(1));
  if (!Closed) GTEST_SKIP() << "no way to close a socket behind its owner here";

  // Serve for a while; each failing pass is followed by a pause, not by the next at once.
  const auto Begin = Clock::now();
  while (Clock::now() - Begin < 500ms)
    if (!Channel.ServePending()) std::this_thread::sleep_for(1ms);
  const auto Window = MsSince(Begin);
  // Windows wakes a wait in progress on the closed socket as if data had come; the
  // receive then fails and, like any failed receive, is handed over as an empty datagram.
  // The waits after it fail.
  size_t First = 1;
  if (Recorder.Records.size() > 1 && Recorder.Records[1].Msg == WM_SYSLOG_MESSAGE &&
      Recorder.Records[1].Text.empty())
    First = 2;

  // Put a socket back under the number inside the next report, so the collector's own
  // Close does not hit a reused descriptor.
  bool Refilled = false;
  Recorder.OnDelivery = [&](const TDeliveryRecord& Record) {
    if (Record.Msg == WM_SYSLOG_ERROR && !Refilled) Refilled = RefillWithFreshSocket(Handle);
  };
  const size_t Reports = Recorder.Records.size() - First;
  ASSERT_TRUE(ServeUntilCount(Recorder.Records.size() + 1));
  ASSERT_TRUE(Refilled);
  Server.reset();

  std::cout << Reports << " error reports in " << Window << " ms\n";
  ASSERT_GE(Reports, 1u);
  for (size_t I = First; I < Recorder.Records.size(); ++I) {
    EXPECT_EQ(Recorder.Records[I].Msg, WM_SYSLOG_ERROR);
    EXPECT_EQ(Recorder.Records[I].Text, "Unable to select socket");
    EXPECT_EQ(Recorder.Records[I].Param, 0u);
  }
  // At most one report per pause, plus the one in progress.
  EXPECT_LE(Reports, static_cast<size_t>(Window / 100 + 2));
}

}  // namespace
