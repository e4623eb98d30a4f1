// A delivery handler for the tests: keeps a copy of every delivery (on the serving
// thread) and can run an extra action for each.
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
    Records.push_back({Msg, std::string(Text), Param});
    if (OnDelivery) OnDelivery(Records.back());
  }

  std::vector<TDeliveryRecord> Records;
  std::function<void(const TDeliveryRecord&)> OnDelivery;
};
