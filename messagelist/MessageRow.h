// A row of the live list, and how a received datagram becomes one.
#pragma once

#include <ctime>
#include <string>

struct TMessageRow {
  std::string Priority;  // facility name + "." + severity name
  std::string Date;
  std::string Sender;
  std::string Host;
  std::string Text;
};

// A datagram as it was handled: its text up to its first NUL, its sender's address as the
// Sender column shows it, and when it came (the date of a datagram that carries none).
struct TArrival {
  std::string Datagram;
  std::string Sender;
  std::time_t Received = 0;
};

TMessageRow MakeMessageRow(const TArrival& Arrival);
