#include "card/CardService.h"

#include "platform/driver/CardControl.h"
#include "platform/mixer/MixerWire.h"

namespace card {

namespace {

class ServiceSession : public drv::IServiceSession {
 public:
  ServiceSession(SimCard& card, drv::Poster poster) : session_(card, std::move(poster)) {}
  drv::IDriverDevice& Driver() override { return session_; }
  bool HoldsHandles() const override { return session_.HoldsHandles(); }
  bool MixerCall(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) override {
    return mix::ServeMixerCall(session_, in, out);
  }
  bool CardControl(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) override {
    return ServeCardControl(session_.Card(), in, out);
  }

 private:
  CardSession session_;
};

}  // namespace

std::unique_ptr<drv::IServiceSession> MakeServiceSession(SimCard& card, drv::Poster poster) {
  return std::make_unique<ServiceSession>(card, std::move(poster));
}

bool ServeCardControl(SimCard& card, std::span<const std::uint8_t> in,
                      std::vector<std::uint8_t>& out) {
  drv::wire::Reader r(in);
  bool ok = false;
  switch (r.U8()) {
    case drv::kControlClip: {
      std::uint32_t param = r.U32();
      std::uint16_t high = r.U16(), low = r.U16();
      if (!r.Done()) return false;
      ok = card.ReportClip(param, high, low);
      break;
    }
    case drv::kControlClock: {
      std::uint16_t hz = r.U16();
      if (!r.Done()) return false;
      card.SetExternalClock(hz);
      ok = true;
      break;
    }
    default:
      return false;
  }
  out.assign(1, ok ? 1 : 0);
  return true;
}

}  // namespace card
