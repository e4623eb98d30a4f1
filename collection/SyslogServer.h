// The collector: a worker thread that owns one UDP socket, waits for datagrams and hands
// each one, with its sender's address, synchronously to the window's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>

#include "SyncChannel.h"
#include "UDPLib.h"

class TSyslogServer final {
public:
  static constexpr int32_t BufferSize = 8192;
  static constexpr int WaitTimeoutMs = 300;
  static constexpr int IdlePauseMs = 100;
  static constexpr int StopWaitMs = 1000;

  // Created suspended: the thread does not run until Listen succeeds.
  TSyslogServer();
  // The stop sequence: flag, bounded wait serving nothing, close the socket, then wait
  // for the thread while serving only its deliveries.
  ~TSyslogServer();
  TSyslogServer(const TSyslogServer&) = delete;
  TSyslogServer& operator=(const TSyslogServer&) = delete;

  // Creates and binds the socket, then lets the thread run. Errors propagate; the
  // thread then stays suspended.
  void Listen();

  TUDPSocket Socket;
  int32_t Port = 514;
  TSyncChannel* Window = nullptr;  // the receiver of the deliveries; set before Listen

private:
  void Resume();
  void Execute();
  void DeliverMessage(std::string_view Text, uint32_t Addr);
  void ReportError(std::string_view Text);

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FEnded{false};
  std::mutex FEndMutex;
  std::condition_variable FEndedCV;
};
