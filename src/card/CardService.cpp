#include "card/CardService.h"

#include "platform/mixer/MixerWire.h"

namespace card {

namespace {

enum ControlOp : std::uint8_t { kClip = 1, kClock = 2 };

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

std::optional<bool> Send(drv::ServiceClient& client, drv::wire::Writer& w) {
  auto reply = client.Call(drv::wire::kCardControl, w.Data());
  if (!reply) return std::nullopt;
  drv::wire::Reader r(*reply);
  std::uint8_t ok = r.U8();
  if (!r.Done()) return std::nullopt;
  return ok != 0;
}

}  // namespace

std::unique_ptr<drv::IServiceSession> MakeServiceSession(SimCard& card, drv::Poster poster) {
  return std::make_unique<ServiceSession>(card, std::move(poster));
}

std::optional<bool> SendClip(drv::ServiceClient& client, std::uint32_t param, std::uint16_t high,
                             std::uint16_t low) {
  drv::wire::Writer w;
  w.U8(kClip);
  w.U32(param);
  w.U16(high);
  w.U16(low);
  return Send(client, w);
}

std::optional<bool> SendClock(drv::ServiceClient& client, std::uint16_t hz) {
  drv::wire::Writer w;
  w.U8(kClock);
  w.U16(hz);
  return Send(client, w);
}

bool ServeCardControl(SimCard& card, std::span<const std::uint8_t> in,
                      std::vector<std::uint8_t>& out) {
  drv::wire::Reader r(in);
  bool ok = false;
  switch (r.U8()) {
    case kClip: {
      std::uint32_t param = r.U32();
      std::uint16_t high = r.U16(), low = r.U16();
      if (!r.Done()) return false;
      ok = card.ReportClip(param, high, low);
      break;
    }
    case kClock: {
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
