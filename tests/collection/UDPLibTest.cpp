/*
 * Tests the UDP socket wrapper against real sockets on the local machine. The fixture's socket
 * starts unopened and each test opens it when needed, which lets some tests use it while it is
 * missing. Failed binds and waits are expected as exceptions with an exact text, a failed receive
 * as a result of -1. Ports are chosen by the system and read back, so no test depends on a fixed
 * number being free.
 */
#include "UDPLib.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#endif

#include "LoopbackSocket.h"

namespace {

// Throws EUDPSocketError with exactly Message.
template <typename F>
void ExpectSocketError(F&& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no error, expected: " << Message;
  } catch (const EUDPSocketError& E) {
    // Only this type is caught; another exception leaves the helper and fails the test through the
    // framework.
    EXPECT_EQ(E.what(), Message);
  }
}

class UDPSocketTest : public ::testing::Test {
 protected:
  // An open socket bound to a port the system chose.
  uint16_t OpenOnFreePort() {
    Socket.CreateSocket();
    Socket.Bind(0);
    return Socket.LocalPort();
  }

  TUDPSocket Socket;
};

struct TBindCase {
  const char* Name;
  // Wider than a 16-bit port, so that values out of range reach Bind uncut.
  int32_t Port;
  bool Binds;
};
// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// TBindCase.
void PrintTo(const TBindCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UDPSocketBindTest : public UDPSocketTest, public ::testing::WithParamInterface<TBindCase> {};

TEST_P(UDPSocketBindTest, BindsOnlyPortsTheRecordCanHold) {
  const TBindCase& Case = GetParam();
  Socket.CreateSocket();
  if (Case.Binds) {
    Socket.Bind(Case.Port);
    EXPECT_NE(Socket.LocalPort(), 0);
  } else {
    // The message must name the port as it was asked for, not its low 16 bits.
    ExpectSocketError([&] { Socket.Bind(Case.Port); },
                      "Unable to bind socket on " + std::to_string(Case.Port) + " port");
    // Not bound to some cut-down port either (70000 would become 4464).
    EXPECT_EQ(Socket.LocalPort(), 0);
    // A refused bind leaves the socket open but unbound; it does not close it.
    EXPECT_NE(Socket.Handle(), TUDPSocket::InvalidHandle);
  }
}

// The refused values include both neighbours of the range 0 to 65535. Cut to 16 bits, 65536 would
// become 0 and bind to a port of the system's choice, and -1 would become 65535.
INSTANTIATE_TEST_SUITE_P(Ports, UDPSocketBindTest,
                         ::testing::Values(TBindCase{"SystemChosen", 0, true},
                                           TBindCase{"Negative", -1, false},
                                           TBindCase{"JustPastRange", 65536, false},
                                           TBindCase{"SettingsMaximum", 70000, false},
                                           TBindCase{"Huge", 2147483647, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(UDPSocketTest, BindingATakenPortFailsAndKeepsTheSocketOpen) {
  // Lives to the end of the test, so the port is still taken when the second bind is tried.
  TUDPSocket Holder;
  Holder.CreateSocket();
  Holder.Bind(0);
  const uint16_t Taken = Holder.LocalPort();

  Socket.CreateSocket();
  ExpectSocketError([&] { Socket.Bind(Taken); },
                    "Unable to bind socket on " + std::to_string(Taken) + " port");
  EXPECT_NE(Socket.Handle(), TUDPSocket::InvalidHandle);
}

TEST_F(UDPSocketTest, NoOtherSocketTakesOurPortEvenAskingForAddressReuse) {
  const uint16_t Port = OpenOnFreePort();
  // Both addresses are tried because a system may treat a bind to one specific address differently
  // from a bind to all of them.
  EXPECT_FALSE(BindsWithAddressReuse(Port, INADDR_ANY));
  EXPECT_FALSE(BindsWithAddressReuse(Port, INADDR_LOOPBACK));
#ifdef _WIN32
  BOOL Exclusive = FALSE;
  int Len = sizeof Exclusive;
  ASSERT_EQ(::getsockopt(static_cast<SOCKET>(Socket.Handle()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                         reinterpret_cast<char*>(&Exclusive), &Len),
            0);
  EXPECT_TRUE(Exclusive);
#endif
}

TEST_F(UDPSocketTest, AsksForALargeReceiveBuffer) {
  Socket.CreateSocket();
  const int Granted = ReceiveBufferSize(Socket.Handle());
  const int Default = DefaultReceiveBufferSize();
  std::cout << "SO_RCVBUF granted " << Granted << " bytes (default " << Default << ")\n";
  // The size is printed but not compared with the default, since the system may limit what a
  // program asks for.
  EXPECT_GT(Granted, 0);
  // Started programs must not inherit the socket and keep the port bound.
#ifdef _WIN32
  DWORD Flags = 0;
  ASSERT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(Socket.Handle()), &Flags));
  EXPECT_EQ(Flags & HANDLE_FLAG_INHERIT, 0u);
#else
  EXPECT_NE(::fcntl(static_cast<int>(Socket.Handle()), F_GETFD) & FD_CLOEXEC, 0);
#endif
}

TEST_F(UDPSocketTest, CloseIsHarmlessWhenRepeatedOrNeverOpened) {
  // The first call meets a socket that was never opened, the last one a socket already closed.
  Socket.Close();
  EXPECT_EQ(Socket.Handle(), TUDPSocket::InvalidHandle);
  OpenOnFreePort();
  Socket.Close();
  EXPECT_EQ(Socket.Handle(), TUDPSocket::InvalidHandle);
  Socket.Close();
  EXPECT_EQ(Socket.Handle(), TUDPSocket::InvalidHandle);
}

TEST_F(UDPSocketTest, WaitTimesOutWithNothingPendingAndReturnsAtOnceWithOne) {
  const uint16_t Port = OpenOnFreePort();

  auto Start = Clock::now();
  EXPECT_FALSE(Socket.WaitForData(300));
  const long long Waited = MsSince(Start);
  std::cout << "empty wait of 300 ms took " << Waited << " ms\n";
  // It did wait (a slip in the time-out's seconds/microseconds split returns at once); the
  // margin allows for a coarse system timer.
  EXPECT_GE(Waited, 250);

  TLoopbackSender Sender;
  ASSERT_TRUE(Sender.SendTo(Port, "x"));
  Start = Clock::now();
  EXPECT_TRUE(Socket.WaitForData(10000));
  // Half the time-out given above, so a wait that sat out its full 10000 ms despite the datagram
  // fails here.
  EXPECT_LT(MsSince(Start), 5000);
}

TEST_F(UDPSocketTest, WaitOnAMissingSocketFails) {
  ExpectSocketError([&] { Socket.WaitForData(10); }, "Unable to select socket");
  OpenOnFreePort();
  // The socket is open now, so the negative time-out alone causes the error; it must not be taken
  // as a wait without end.
  ExpectSocketError([&] { Socket.WaitForData(-1); }, "Unable to select socket");
}

TEST_F(UDPSocketTest, ReceiveGivesTheSenderAndCutsToTheBuffer) {
  const uint16_t Port = OpenOnFreePort();
  TLoopbackSender Sender;
  ASSERT_TRUE(Sender.SendTo(Port, "hello world"));

  // Smaller than the 11 bytes sent: the call must return 5 and drop the rest, also on Windows,
  // where the system reports a cut datagram as an error.
  std::array<char, 5> Buffer{};
  TSockAddrIn From;
  ASSERT_TRUE(Socket.WaitForData(5000));
  ASSERT_EQ(Socket.ReceiveFrom(Buffer.data(), static_cast<int32_t>(Buffer.size()), From), 5);
  EXPECT_EQ(std::string(Buffer.data(), Buffer.size()), "hello");
  EXPECT_EQ(AddrBytes(From.Addr), (std::array<uint8_t, 4>{127, 0, 0, 1}));
  // The record keeps the port in network byte order, hence the conversion of the sender's own
  // number.
  EXPECT_EQ(From.Port, htons(Sender.OwnPort()));
}

TEST_F(UDPSocketTest, ReceiveOnAMissingSocketReturnsMinusOneAndKeepsTheRecord) {
  std::array<char, 16> Buffer{};
  TSockAddrIn From;
  // A recognisable value, so that a failed receive that cleared or filled the record would show.
  From.Addr = 0x01020304;
  EXPECT_EQ(Socket.ReceiveFrom(Buffer.data(), static_cast<int32_t>(Buffer.size()), From), -1);
  EXPECT_EQ(From.Addr, 0x01020304u);
  OpenOnFreePort();
  // A negative size must be refused up front: no datagram was sent, so a call that went on to
  // receive could block.
  EXPECT_EQ(Socket.ReceiveFrom(Buffer.data(), -1, From), -1);
}

}  // namespace
