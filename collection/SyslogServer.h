// The collector: a worker thread that owns one UDP socket, waits for datagrams and hands
// every datagram already waiting, each with its sender's address, to the window's thread
// in one delivery; it receives again only after the window has handled all of them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "SyncChannel.h"
#include "UDPLib.h"

class TSyslogServer final {
 public:
  static constexpr int32_t BufferSize = 8192;
  // The most datagrams one delivery carries. Each delivery costs both threads a sleep and a
  // wake-up, dear across cores: on 5 cores, 128 took 260,000/s without loss where 32 took
  // 204,000/s, and kept 80 % of a 100,000-datagram burst where 32 kept 62 %; on 2 cores
  // 289,000/s and 90 % against 283,000/s and 86 %, and 256 no more than 128. 128 bounds the
  // buffers (1 MB for the thread's life) and how long the window's thread handles one
  // delivery before painting and input get their turn (under a millisecond with the log on).
  static constexpr size_t BatchSize = 128;
  static constexpr int WaitTimeoutMs = 300;
  static constexpr int IdlePauseMs = 100;
  static constexpr int StopWaitMs = 1000;
  // While datagrams flow, the system's drop count is read at most this often; it is also
  // read at each wait that times out, so the end of a flood shows without another datagram.
  static constexpr int DropReadIntervalMs = 250;

  // Created suspended: the thread does not run until Listen succeeds.
  TSyslogServer();
  // The stop sequence: flag, bounded wait serving nothing, close the socket, then wait
  // for the thread while serving only its deliveries.
  ~TSyslogServer();
  TSyslogServer(const TSyslogServer&) = delete;
  TSyslogServer& operator=(const TSyslogServer&) = delete;

  // Creates and binds the socket, then lets the thread run. Errors propagate; the
  // thread then stays suspended. Called once.
  void Listen();

  TUDPSocket Socket;
  int32_t Port = 514;
  TSyncChannel* Window = nullptr;  // the receiver of the deliveries; set before Listen

 private:
  // After a pass whose error was reported: a wait that keeps failing must not spin a core
  // or flood the window with reports.
  static constexpr int ErrorPauseMs = 100;

  void Resume();
  void Execute();
  // Hands the Count datagrams in Batch over in one delivery, handled on the window's thread
  // while this one waits for the next datagram; Execute waits for the handling before it
  // receives again.
  void DeliverMessages(const TDatagramBatch& Batch, size_t Count);
  void ReportError(std::string_view Text);
  // Hands the system's drop count to the window when it changed since the last hand-over.
  void ReportDrops();
  // Sleeps up to Ms, ending early when the stop flag is set.
  void PauseUnlessTerminated(int Ms);

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FEnded{false};
  std::mutex FEndMutex;              // guards the waits on the two flags below
  std::condition_variable FEndedCV;  // FEnded was set
  std::condition_variable FStopCV;   // FTerminated was set
  // The collector thread's own: one delivery's messages, allocated once.
  std::vector<TDelivery> FDeliveries;
  // The collector thread's own: the count last handed over, and when it was last read.
  uint32_t FReportedDrops = 0;
  std::chrono::steady_clock::time_point FDropsReadAt;
};
