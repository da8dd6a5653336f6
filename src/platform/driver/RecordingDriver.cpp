/*
 * Forwards each call to the inner driver when there is one, and appends a record of the call to
 * `calls_`.
 */
#include "platform/driver/RecordingDriver.h"

namespace drv {

namespace {
// Nonzero, so Open succeeds when there is no inner driver, since 0 means refused.
constexpr DWORD kSilentInstance = 1;
}

DWORD RecordingDriver::Open() {
  DWORD instance = inner_ != nullptr ? inner_->Open() : kSilentInstance;
  calls_.push_back({DriverCall::Kind::kOpen, 0, 0, 0, static_cast<LRESULT>(instance), {}, {}});
  return instance;
}

LRESULT RecordingDriver::Message(DWORD instance, UINT msg, DWORD p1, DWORD p2,
                                 std::vector<VdmBlock>& blocks) {
  // `before` is copied before the inner driver can change the blocks. Without one, `after` equals
  // `before` and the result stays 0.
  DriverCall call{DriverCall::Kind::kMessage, msg, p1, p2, 0, blocks, {}};
  if (inner_ != nullptr) call.result = inner_->Message(instance, msg, p1, p2, blocks);
  call.after = blocks;
  calls_.push_back(std::move(call));
  return calls_.back().result;
}

void RecordingDriver::Close(DWORD instance) {
  if (inner_ != nullptr) inner_->Close(instance);
  calls_.push_back({DriverCall::Kind::kClose, 0, instance, 0, 0, {}, {}});
}

std::vector<DriverCall> RecordingDriver::Messages() const {
  std::vector<DriverCall> messages;
  for (const DriverCall& call : calls_) {
    if (call.kind == DriverCall::Kind::kMessage) messages.push_back(call);
  }
  return messages;
}

}  // namespace drv
