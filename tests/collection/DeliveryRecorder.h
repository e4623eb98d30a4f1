// A delivery handler for the tests: keeps a copy of every datagram and error (on the
// serving thread) and can run an extra action for each. Lost counts are kept apart: on
// Windows the count is the whole computer's, so any program's losses on the machine bring a
// report at any time, which a test of the deliveries must not take for one of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SyncChannel.h"

struct TDeliveryRecord {
  uint32_t Msg;
  std::string Text;
  uint32_t Param;
};

class TDeliveryRecorder final : public IDeliveryHandler {
 public:
  void HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) override {
    if (Msg == WM_SYSLOG_LOST) {
      Lost.push_back(Param);
      return;
    }
    Records.push_back({Msg, std::string(Text), Param});
    if (OnDelivery) OnDelivery(Records.back());
  }

  // The latest lost count, 0 before the first report.
  uint32_t LatestLost() const { return Lost.empty() ? 0 : Lost.back(); }

  std::vector<TDeliveryRecord> Records;
  std::vector<uint32_t> Lost;  // each lost count reported, in order
  std::function<void(const TDeliveryRecord&)> OnDelivery;
};
