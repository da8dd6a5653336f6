// The timer: OnTimer every Interval milliseconds while Enabled.
#pragma once

#include <memory>

#include "platform/vcl/Types.h"

namespace vcl {

class TTimer : public TObject {
 public:
  TTimer();
  ~TTimer() override;

  unsigned Interval() const { return interval_; }
  // Setting the value it already has does nothing (the count goes on).
  void SetInterval(unsigned value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

  // Runs while Enabled with an Interval above 0.
  TNotifyEvent OnTimer;

 private:
  void Update();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  unsigned interval_ = 1000;
  bool enabled_ = true;
};

}  // namespace vcl
