// The load generator: sends numbered syslog datagrams to a loopback port, at full speed or
// at a steady rate, so that a receiver can tell afterwards which ones it lost and whether
// it kept their order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TLoadPlan {
  uint16_t Port = 0;
  double Rate = 0;      // datagrams a second; 0 sends at full speed
  uint64_t Count = 0;   // how many to send
  double Seconds = 60;  // sending stops after this long even when Count is not reached
  size_t Size = 100;    // bytes per datagram (the header alone when it is longer)
  uint32_t RunId = 0;   // written into every datagram, so stray ones of other runs show
};

struct TLoadResult {
  uint64_t Sent = 0;
  uint64_t SendErrors = 0;  // datagrams the system refused to send (retried afterwards)
  double Seconds = 0;       // from the first send to the last
  double CpuSeconds = 0;    // the sending thread's own CPU time
  double Rate() const { return Seconds > 0 ? static_cast<double>(Sent) / Seconds : 0; }
};

// Blocks until Count datagrams are sent, Seconds have passed or Stop (when given) is set.
// Throws std::runtime_error when the socket cannot be made.
TLoadResult SendLoad(const TLoadPlan& Plan, const std::atomic<bool>* Stop = nullptr);

// "<13>Dec 15 12:00:00 loadgen q <RunId> <Seq> " padded with 'x' to Size bytes.
std::string MakeDatagram(uint32_t RunId, uint64_t Seq, size_t Size);
// Writes the same bytes into Out (which holds at least Size bytes, and at least
// MaxHeaderSize) and returns the length.
size_t FormatDatagram(char* Out, uint32_t RunId, uint64_t Seq, size_t Size);
inline constexpr size_t MaxHeaderSize = 64;

// Finds " q <RunId> <Seq> " in a received line; false when the line is not one of ours.
bool ParseDatagram(std::string_view Line, uint32_t& RunId, uint64_t& Seq);
