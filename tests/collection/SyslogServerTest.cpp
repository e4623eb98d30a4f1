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

// Leaves the system's drop count out of Recorder: on Windows it is the computer's, which
// other programs' floods move, and its reports come in deliveries of their own.
void IgnoreDropReports(TDeliveryRecorder& Recorder) {
  Recorder.OnDelivery = [&Recorder](const TDeliveryRecord& Record) {
    if (Record.Msg == WM_SYSLOG_LOST) Recorder.Records.pop_back();
  };
}

// The address a receiver sees for datagrams from Sender: 127.0.0.2 for one made for it, but
// Wine sends from 127.0.0.1 whatever loopback address a socket was bound to.
std::array<uint8_t, 4> SeenFrom(TLoopbackSender& Sender) {
  TUDPSocket Probe;
  Probe.CreateSocket();
  Probe.Bind(0);
  TSockAddrIn From;
  char Byte = 0;
  if (!Sender.SendTo(Probe.LocalPort(), "probe") || !Probe.WaitForData(2000) ||
      Probe.ReceiveFrom(&Byte, 1, From) < 0)
    return {};
  return AddrBytes(From.Addr);
}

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

// What queues while the window's thread is busy comes in as few deliveries as a batch
// allows, in order, each datagram with its own bytes, length and sender: one slot must never
// show another's.
TEST_F(SyslogServerTest, DatagramsThatQueuedComeTogetherInOrderEachWithItsOwnSender) {
  IgnoreDropReports(Recorder);
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, "<13>held"));
  ASSERT_TRUE(WaitForPendingDatagram()) << "the datagram never reached the channel";
  TLoopbackSender Other(0x7F000002);
  const std::array<uint8_t, 4> OtherAddr = SeenFrom(Other);
  constexpr size_t Count = TSyslogServer::BatchSize + 8;
  std::vector<std::string> Expected;
  std::vector<std::array<uint8_t, 4>> Senders;
  for (size_t I = 0; I < Count; ++I) {
    std::string Datagram = "<13>datagram " + std::to_string(I);
    switch (I % 6) {
      case 2:
        Datagram.resize(TSyslogServer::BufferSize, 'x');
        break;
      case 3:  // cut to the buffer
        Datagram.resize(9000, 'y');
        break;
      case 4:
        Datagram += std::string("\0after the NUL", 15);
        break;
      case 5:
        Datagram.clear();
        break;
      default:
        break;
    }
    const bool FromOther = I % 4 >= 2;
    ASSERT_TRUE((FromOther ? Other : Sender).SendTo(Port, Datagram)) << I;
    Expected.push_back(Datagram.substr(0, TSyslogServer::BufferSize));
    Senders.push_back(FromOther ? OtherAddr : Loopback);
  }
  std::this_thread::sleep_for(50ms);

  // Each ServePending takes one delivery whole.
  ASSERT_TRUE(Channel.ServePending());
  ASSERT_EQ(Recorder.Records.size(), 1u);
  do {
    ASSERT_TRUE(WaitForPendingDatagram());
    ASSERT_TRUE(Channel.ServePending());
  } while (Recorder.Records.size() == 1);
#ifdef _WIN32
  // Windows tells a queued datagram by its bytes waiting: an empty one ends a delivery.
  EXPECT_GT(Recorder.Records.size(), 2u) << "the first delivery";
#else
  EXPECT_EQ(Recorder.Records.size(), 1 + TSyslogServer::BatchSize) << "the first delivery";
#endif
  ASSERT_TRUE(ServeUntilCount(1 + Count));
  std::this_thread::sleep_for(50ms);
  while (Channel.ServePending()) {
  }

  ASSERT_EQ(Recorder.Records.size(), 1 + Count);
  for (size_t I = 0; I < Count; ++I) {
    const TDeliveryRecord& Record = Recorder.Records[1 + I];
    EXPECT_EQ(Record.Msg, WM_SYSLOG_MESSAGE) << I;
    EXPECT_EQ(Record.Text.size(), Expected[I].size()) << I;
    EXPECT_TRUE(Record.Text == Expected[I]) << "datagram " << I << " differs";
    EXPECT_EQ(AddrBytes(Record.Param), Senders[I]) << I;
  }
}

// A receive that fails while datagrams wait becomes one empty message from 0.0.0.0, as any
// failed receive does, not the bytes its slot held before; every datagram around it still
// comes, once and in order.
TEST_F(SyslogServerTest, AReceiveErrorAmongQueuedDatagramsIsOneEmptyMessageAndTheRestFollow) {
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, "<13>held"));
  ASSERT_TRUE(WaitForPendingDatagram()) << "the datagram never reached the channel";
  for (const char* Text : {"<13>a1", "<13>a2"}) ASSERT_TRUE(Sender.SendTo(Port, Text));
  if (!ProvokeReceiveError(Server->Socket.Handle()))
    GTEST_SKIP() << "no receive error can be provoked here with the queued datagrams kept "
                    "(Wine reports no error after a send to a closed UDP port)";
  for (const char* Text : {"<13>b1", "<13>b2"}) ASSERT_TRUE(Sender.SendTo(Port, Text));

  ASSERT_TRUE(ServeUntilCount(6));
  std::this_thread::sleep_for(100ms);
  while (Channel.ServePending()) {
  }
  ASSERT_EQ(Recorder.Records.size(), 6u);
  std::vector<std::string> Datagrams;
  size_t Empty = 0;
  for (const TDeliveryRecord& Record : Recorder.Records) {
    EXPECT_EQ(Record.Msg, WM_SYSLOG_MESSAGE);
    if (Record.Text.empty()) {
      ++Empty;
      EXPECT_EQ(Record.Param, 0u) << "the failed receive's sender";
    } else {
      Datagrams.push_back(Record.Text);
      EXPECT_EQ(AddrBytes(Record.Param), Loopback) << Record.Text;
    }
  }
  EXPECT_EQ(Empty, 1u);
  EXPECT_EQ(Datagrams,
            (std::vector<std::string>{"<13>held", "<13>a1", "<13>a2", "<13>b1", "<13>b2"}));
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

TEST_F(SyslogServerTest, StopWhileABatchWaitsServesAllOfItInTheFinalWait) {
  IgnoreDropReports(Recorder);
  Start();
  ASSERT_TRUE(Sender.SendTo(Port, "<13>first"));
  ASSERT_TRUE(WaitForPendingDatagram()) << "the datagram never reached the channel";
  // Queued while the first is held: they come in the next delivery together.
  for (const char* Text : {"<13>one", "<13>two", "<13>three"})
    ASSERT_TRUE(Sender.SendTo(Port, Text));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(Channel.ServePending());
  ASSERT_TRUE(WaitForPendingDatagram());
  // Another one waits in the socket; the stopping collector must not take it.
  ASSERT_TRUE(Sender.SendTo(Port, "<13>left in the socket"));
  std::this_thread::sleep_for(50ms);

  // The socket is closed only after the bounded wait; a delivery served then was held
  // back during that wait, as it must be.
  TSyslogServer* Stopping = Server.get();
  std::vector<TUDPSocket::THandle> HandleWhenServed;
  Recorder.OnDelivery = [&](const TDeliveryRecord& Record) {
    if (Record.Msg == WM_SYSLOG_LOST)
      Recorder.Records.pop_back();
    else
      HandleWhenServed.push_back(Stopping->Socket.Handle());
  };
  const auto Begin = Clock::now();
  Server.reset();
  const long long Took = MsSince(Begin);
  std::cout << "stop with a waiting batch took " << Took << " ms\n";

  ASSERT_EQ(Recorder.Records.size(), 4u);
  EXPECT_EQ(Recorder.Records[1].Text, "<13>one");
  EXPECT_EQ(Recorder.Records[3].Text, "<13>three");
  ASSERT_EQ(HandleWhenServed.size(), 3u);
  for (const TUDPSocket::THandle Handle : HandleWhenServed)
    EXPECT_EQ(Handle, TUDPSocket::InvalidHandle);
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
