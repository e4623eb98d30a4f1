// What the system counts for a collector measured from outside: the CPU time of its process
// and its threads, each thread's voluntary sleeps (its wake-ups), and the datagrams dropped on
// its socket and what waits in its queue.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct TThreadStats {
  pid_t Tid = 0;
  std::string Name;
  double CpuSeconds = 0;
  long long VoluntarySwitches = 0;
};

// CPU time of a process, all threads included. Throws std::runtime_error when the process is
// gone, so that a collector that died never passes for one that took no CPU.
double ProcessCpuSeconds(pid_t Pid);
// Every thread of the process.
std::vector<TThreadStats> ThreadStats(pid_t Pid);
// Datagrams the system dropped on the UDP sockets bound to Port since they were made, as
// /proc/net/udp counts them (the count the program's "Lost: N" shows on Linux); -1 when no
// socket holds the port.
long long SocketDrops(uint16_t Port);
// The bytes waiting in the receive queues of the UDP sockets bound to Port (each datagram
// counted at what the kernel charges for it, its buffer's true size); -1 when none holds it.
long long SocketQueueBytes(uint16_t Port);
