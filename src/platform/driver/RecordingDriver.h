// A driver for tests: logs every call with the blocks before and after, and
// passes it on to another driver, or answers as a silent driver (0, blocks
// untouched) when there is none.
#pragma once

#include <vector>

#include "platform/driver/Driver.h"

namespace drv {

struct DriverCall {
  enum class Kind { kOpen, kMessage, kClose };
  Kind kind = Kind::kMessage;
  UINT msg = 0;
  DWORD p1 = 0;
  DWORD p2 = 0;
  LRESULT result = 0;
  std::vector<VdmBlock> before;
  std::vector<VdmBlock> after;
};

class RecordingDriver : public IDriverDevice {
 public:
  explicit RecordingDriver(IDriverDevice* inner = nullptr) : inner_(inner) {}

  DWORD Open() override;
  LRESULT Message(DWORD instance, UINT msg, DWORD p1, DWORD p2,
                  std::vector<VdmBlock>& blocks) override;
  void Close(DWORD instance) override;
  // Passed on unrecorded: it is no message.
  bool Poll() override { return inner_ == nullptr || inner_->Poll(); }

  const std::vector<DriverCall>& Calls() const { return calls_; }
  // Only the driver messages, in order.
  std::vector<DriverCall> Messages() const;
  void Clear() { calls_.clear(); }

 private:
  IDriverDevice* inner_;
  std::vector<DriverCall> calls_;
};

}  // namespace drv
