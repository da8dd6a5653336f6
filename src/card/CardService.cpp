/*
 * Adapts the simulated card to the card service. MakeServiceSession wraps a CardSession with the
 * meter, MIDI and snapshot handlers, passing mixer calls to the mixer wire server and card
 * controls to ServeCardControl. ServeCardControl reads the first byte as the control kind and
 * fills the reply. MeterReport turns an engine reading into the protocol's report, keeping only
 * the voice channels the card has.
 */
#include "card/CardService.h"

#include "cardmodel/CardControl.h"
#include "platform/mixer/MixerWire.h"

namespace card {

// MeterReport copies engine point numbers straight into the report's point ids, so the two
// numberings must agree; a change to either fails the build here.
static_assert(int{engine::kVoice1} == int{drv::kMeterVc1} &&
                  int{engine::kMeterOut1} == int{drv::kMeterOut1} &&
                  int{engine::kMeterPointCount} == int{drv::kMeterPointIds},
              "the protocol numbers the meter points as the engine does");

drv::MeterReport MeterReport(const SimCard& card, const MeterReading& reading) {
  drv::MeterReport report{true,
                          static_cast<std::uint32_t>(reading.sampleRate),
                          static_cast<std::uint32_t>(reading.window),
                          {}};
  // Voice points past the card's voice-channel count are skipped: with 8 channels, points from
  // kVoice1+8 up to kMeterOut1 are left out, while points outside the voice range are kept.
  for (int point = 0; point < engine::kMeterPointCount; ++point) {
    const bool voice = point >= engine::kVoice1 && point < engine::kMeterOut1;
    if (voice && static_cast<std::uint32_t>(point - engine::kVoice1) >= card.VcCount()) continue;
    const auto& levels = reading.levels[point];
    report.points.push_back({static_cast<std::uint8_t>(point),
                             {levels[0].peakDb, levels[1].peakDb},
                             {levels[0].rmsDb, levels[1].rmsDb}});
  }
  return report;
}

namespace {

class ServiceSession : public drv::IServiceSession {
 public:
  ServiceSession(SimCard& card, drv::Poster poster, MeterSource meters, MidiHandler midi,
                 SnapshotHandler snapshots)
      : session_(card, std::move(poster)),
        meters_(std::move(meters)),
        midi_(std::move(midi)),
        snapshots_(std::move(snapshots)) {}
  drv::IDriverDevice& Driver() override { return session_; }
  bool HoldsHandles() const override { return session_.HoldsHandles(); }
  bool MixerCall(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) override {
    return mix::ServeMixerCall(session_, in, out);
  }
  bool CardControl(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) override {
    return ServeCardControl(session_.Card(), in, out, meters_, midi_, snapshots_);
  }

 private:
  CardSession session_;
  MeterSource meters_;
  MidiHandler midi_;
  SnapshotHandler snapshots_;
};

}  // namespace

std::unique_ptr<drv::IServiceSession> MakeServiceSession(SimCard& card, drv::Poster poster,
                                                         MeterSource meters, MidiHandler midi,
                                                         SnapshotHandler snapshots) {
  return std::make_unique<ServiceSession>(card, std::move(poster), std::move(meters),
                                          std::move(midi), std::move(snapshots));
}

bool ServeCardControl(SimCard& card, std::span<const std::uint8_t> in,
                      std::vector<std::uint8_t>& out, const MeterSource& meters,
                      const MidiHandler& midi, const SnapshotHandler& snapshots) {
  drv::wire::Reader r(in);
  bool ok = false;
  // The first byte selects the control; an unknown kind, or trailing bytes after a fixed-size
  // control, returns false before out is touched.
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
    case drv::kControlMeters: {
      if (!r.Done()) return false;
      // With no meter source, or no current reading, the reply is an empty default report rather
      // than a failure.
      auto reading = meters ? meters() : std::nullopt;
      out = drv::EncodeMeterReport(reading ? MeterReport(card, *reading) : drv::MeterReport{});
      return true;
    }
    case drv::kControlMidi: {
      // MIDI and snapshot requests decode the bytes after the kind byte themselves; a card without
      // the handler still answers, with a refusal.
      auto request = drv::DecodeMidiRequest(in.subspan(1));
      if (!request) return false;
      out = drv::EncodeMidiAnswer(
          midi ? midi(*request)
               : drv::MidiAnswer{drv::MidiStatus::kRefused, 0,
                                 "this card has no MIDI controllers (vrxcardd with sound has)"});
      return true;
    }
    case drv::kControlSnapshot: {
      auto request = drv::DecodeSnapshotRequest(in.subspan(1));
      if (!request) return false;
      out = drv::EncodeSnapshotAnswer(
          snapshots ? snapshots(*request)
                    : drv::SnapshotAnswer{false, "this card service keeps no snapshots"});
      return true;
    }
    default:
      return false;
  }
  // Clip and clock controls reply with one byte: 1 when the card took the change, 0 otherwise; the
  // clock control always answers 1.
  out.assign(1, ok ? 1 : 0);
  return true;
}

}  // namespace card
