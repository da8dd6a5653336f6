/*
 * Drives a QTimer from the Interval and Enabled fields: each change restarts it through Update,
 * and each timeout calls OnTimer with the timer as sender.
 */
#include "platform/vcl/ExtCtrls.h"

#include <QTimer>

namespace vcl {

struct TTimer::Impl {
  QTimer timer;
};

TTimer::TTimer() : impl_(std::make_unique<Impl>()) {
  QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer(this);
  });
  Update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned value) {
  if (value == interval_) return;
  interval_ = value;
  Update();
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Update();
}

// Stopping first makes every change restart the count from zero; a disabled timer or an interval
// of 0 stays stopped.
void TTimer::Update() {
  impl_->timer.stop();
  if (enabled_ && interval_ > 0) impl_->timer.start(static_cast<int>(interval_));
}

}  // namespace vcl
