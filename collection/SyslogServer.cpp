#include "SyslogServer.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

TSyslogServer::TSyslogServer() = default;

TSyslogServer::~TSyslogServer() {
  {
    std::lock_guard<std::mutex> Lock(FEndMutex);
    FTerminated.store(true);
  }
  FStopCV.notify_all();
  // Never resumed (e.g. Listen failed): no thread to wait for.
  if (!FThread.joinable()) return;

  bool Ended;
  {
    // Serving nothing: a collector blocked in a delivery stays blocked for this long.
    std::unique_lock<std::mutex> Lock(FEndMutex);
    Ended = FEndedCV.wait_for(Lock, std::chrono::milliseconds(StopWaitMs),
                              [&] { return FEnded.load(); });
  }
  Socket.Close();
  if (!Ended && Window != nullptr) {
    // Serve the delivery the thread is blocked in, so it can finish its pass and see the flag.
    for (;;) {
      try {
        Window->ServeUntil([&] { return FEnded.load(); });
        break;
      } catch (...) {
        // A failing handler must not leave the thread unjoined; keep serving.
      }
    }
  }
  FThread.join();
}

void TSyslogServer::Listen() {
  Socket.CreateSocket();
  Socket.Bind(Port);
  Resume();
}

void TSyslogServer::Resume() { FThread = std::thread(&TSyslogServer::Execute, this); }

void TSyslogServer::Execute() {
  TDatagramBatch Batch(BatchSize, BufferSize);
  FDeliveries.reserve(BatchSize);
  while (!FTerminated.load()) {
    std::optional<std::string> Error;
    try {
      if (Socket.Handle() == TUDPSocket::InvalidHandle) {
        PauseUnlessTerminated(IdlePauseMs);
        continue;
      }
      if (!Socket.WaitForData(WaitTimeoutMs)) {
        ReportDrops();
        continue;
      }
      if (std::chrono::steady_clock::now() - FDropsReadAt >=
          std::chrono::milliseconds(DropReadIntervalMs))
        ReportDrops();
      // The last delivery's datagrams live in Batch until the window has handled them.
      // Waiting for that here, rather than right after posting them, lets a collector that
      // is not flooded sleep once per pass, in the socket wait, instead of twice.
      if (Window != nullptr) Window->WaitHandled();
      // The stop may have begun meanwhile, and its sequence closes the socket.
      if (FTerminated.load()) continue;
      DeliverMessages(Batch, Socket.ReceiveWaiting(Batch));
    } catch (const std::exception& E) {
      Error = E.what();
    } catch (...) {
      Error = "Unknown error";
    }
    if (Error) {
      try {
        ReportError(*Error);
      } catch (...) {
        // Nowhere left to report to; the pause below still keeps the loop calm.
      }
      PauseUnlessTerminated(ErrorPauseMs);
    }
  }
  // Batch goes with this thread: the last delivery must have been handled.
  if (Window != nullptr) Window->WaitHandled();
  {
    std::lock_guard<std::mutex> Lock(FEndMutex);
    FEnded.store(true);
  }
  FEndedCV.notify_all();
  // Wakes the window's thread if it is already serving in the stop sequence's final wait.
  if (Window != nullptr) Window->Notify();
}

void TSyslogServer::DeliverMessages(const TDatagramBatch& Batch, size_t Count) {
  // A failed receive still delivers one message: an empty one, with the sender the system
  // filled in, if any.
  FDeliveries.clear();
  for (size_t I = 0; I < Count; ++I)
    FDeliveries.push_back({WM_SYSLOG_MESSAGE, Batch.Text(I), Batch.From(I).Addr});
  if (Window != nullptr) Window->Post(FDeliveries);
}

void TSyslogServer::ReportError(std::string_view Text) {
  if (Window != nullptr) Window->Send(WM_SYSLOG_ERROR, Text, 0);
}

void TSyslogServer::ReportDrops() {
  FDropsReadAt = std::chrono::steady_clock::now();
  uint32_t Drops = 0;
  if (!Socket.ReadDropCount(Drops) || Drops == FReportedDrops) return;
  FReportedDrops = Drops;
  if (Window != nullptr) Window->Send(WM_SYSLOG_LOST, {}, Drops);
}

void TSyslogServer::PauseUnlessTerminated(int Ms) {
  std::unique_lock<std::mutex> Lock(FEndMutex);
  FStopCV.wait_for(Lock, std::chrono::milliseconds(Ms), [&] { return FTerminated.load(); });
}
