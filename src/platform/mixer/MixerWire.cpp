#include "platform/mixer/MixerWire.h"

#include <cstring>
#include <optional>

#include "platform/driver/ServiceClient.h"

namespace mix {

namespace {

using drv::wire::Reader;
using drv::wire::Writer;

enum Op : std::uint8_t {
  kNumDevs = 1,
  kDevCaps,
  kOpen,
  kLineInfo,
  kLineControls,
  kGetDetails,
  kSetDetails,
  kClose,
};

template <typename Record>
void PutRecord(Writer& w, const Record& record) {
  w.Raw(&record, sizeof(Record));
}

template <typename Record>
bool GetRecord(Reader& r, Record& record) {
  auto bytes = r.Bytes(sizeof(Record));
  if (!r.Ok()) return false;
  std::memcpy(&record, bytes.data(), sizeof(Record));
  return true;
}

void PutValues(Writer& w, const std::vector<DWORD>& values) {
  w.U16(static_cast<std::uint16_t>(values.size()));
  for (DWORD v : values) w.U32(v);
}

bool GetValues(Reader& r, std::vector<DWORD>& values) {
  std::size_t count = r.U16();
  if (!r.Ok() || count > kMaxWireItems) return false;
  values.resize(count);
  for (DWORD& v : values) v = r.U32();
  return r.Ok();
}

}  // namespace

namespace {

// Sends one call; nullopt when the service is gone.
std::optional<std::vector<std::uint8_t>> Call(drv::ServiceClient& client, Writer& w) {
  return client.Call(drv::wire::kMixerCall, w.Data());
}

}  // namespace

UINT ServiceMixer::NumDevs() {
  Writer w;
  w.U8(kNumDevs);
  auto reply = Call(client_, w);
  if (!reply) return 0;
  Reader r(*reply);
  UINT count = r.U32();
  return r.Done() ? count : 0;
}

MMRESULT ServiceMixer::DevCaps(UINT id, MIXERCAPSA& caps) {
  Writer w;
  w.U8(kDevCaps);
  w.U32(id);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  MIXERCAPSA answered;
  if (!GetRecord(r, answered) || !r.Done()) return MMSYSERR_ERROR;
  if (result == MMSYSERR_NOERROR) caps = answered;
  return result;
}

MMRESULT ServiceMixer::OpenMixer(UINT id, win::HWND window, HMIXER& mixer) {
  Writer w;
  w.U8(kOpen);
  w.U32(id);
  w.U32(window);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  HMIXER handle = r.U32();
  if (!r.Done()) return MMSYSERR_ERROR;
  if (result == MMSYSERR_NOERROR) mixer = handle;
  return result;
}

MMRESULT ServiceMixer::LineInfo(HMIXER mixer, DWORD query, MIXERLINEA& line) {
  Writer w;
  w.U8(kLineInfo);
  w.U32(mixer);
  w.U32(query);
  PutRecord(w, line);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  MIXERLINEA answered;
  if (!GetRecord(r, answered) || !r.Done()) return MMSYSERR_ERROR;
  if (result == MMSYSERR_NOERROR) line = answered;
  return result;
}

MMRESULT ServiceMixer::LineControls(HMIXER mixer, DWORD lineId,
                                    std::vector<MIXERCONTROLA>& controls) {
  Writer w;
  w.U8(kLineControls);
  w.U32(mixer);
  w.U32(lineId);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  std::size_t count = r.U16();
  if (!r.Ok() || count > kMaxWireItems) return MMSYSERR_ERROR;
  std::vector<MIXERCONTROLA> answered(count);
  for (MIXERCONTROLA& control : answered) {
    if (!GetRecord(r, control)) return MMSYSERR_ERROR;
  }
  if (!r.Done()) return MMSYSERR_ERROR;
  if (result == MMSYSERR_NOERROR) controls = std::move(answered);
  return result;
}

MMRESULT ServiceMixer::GetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                                  std::vector<DWORD>& values) {
  Writer w;
  w.U8(kGetDetails);
  w.U32(mixer);
  w.U32(controlId);
  w.U32(channels);
  w.U32(items);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  std::vector<DWORD> answered;
  if (!GetValues(r, answered) || !r.Done()) return MMSYSERR_ERROR;
  if (result == MMSYSERR_NOERROR) values = std::move(answered);
  return result;
}

MMRESULT ServiceMixer::SetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                                  const std::vector<DWORD>& values) {
  Writer w;
  w.U8(kSetDetails);
  w.U32(mixer);
  w.U32(controlId);
  w.U32(channels);
  w.U32(items);
  PutValues(w, values);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  return r.Done() ? result : MMSYSERR_ERROR;
}

MMRESULT ServiceMixer::CloseMixer(HMIXER mixer) {
  Writer w;
  w.U8(kClose);
  w.U32(mixer);
  auto reply = Call(client_, w);
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  MMRESULT result = r.U32();
  return r.Done() ? result : MMSYSERR_ERROR;
}

namespace {

bool ServeLineControls(IMixerDevice& device, Reader& r, Writer& w) {
  HMIXER mixer = r.U32();
  DWORD lineId = r.U32();
  if (!r.Done()) return false;
  std::vector<MIXERCONTROLA> controls;
  MMRESULT result = device.LineControls(mixer, lineId, controls);
  if (controls.size() > kMaxWireItems) controls.clear(), result = MMSYSERR_ERROR;
  if (result != MMSYSERR_NOERROR) controls.clear();
  w.U32(result);
  w.U16(static_cast<std::uint16_t>(controls.size()));
  for (const MIXERCONTROLA& control : controls) PutRecord(w, control);
  return true;
}

bool ServeDetails(IMixerDevice& device, bool set, Reader& r, Writer& w) {
  HMIXER mixer = r.U32();
  DWORD controlId = r.U32(), channels = r.U32(), items = r.U32();
  std::vector<DWORD> values;
  if (set && !GetValues(r, values)) return false;
  if (!r.Done()) return false;
  if (set) {
    w.U32(device.SetDetails(mixer, controlId, channels, items, values));
    return true;
  }
  MMRESULT result = device.GetDetails(mixer, controlId, channels, items, values);
  if (result != MMSYSERR_NOERROR || values.size() > kMaxWireItems) values.clear();
  w.U32(result);
  PutValues(w, values);
  return true;
}

}  // namespace

bool ServeMixerCall(IMixerDevice& device, std::span<const std::uint8_t> in,
                    std::vector<std::uint8_t>& out) {
  Reader r(in);
  Writer w;
  std::uint8_t op = r.U8();
  switch (op) {
    case kNumDevs:
      if (!r.Done()) return false;
      w.U32(device.NumDevs());
      break;
    case kDevCaps: {
      UINT id = r.U32();
      if (!r.Done()) return false;
      MIXERCAPSA caps;
      w.U32(device.DevCaps(id, caps));
      PutRecord(w, caps);
      break;
    }
    case kOpen: {
      UINT id = r.U32();
      win::HWND window = r.U32();
      if (!r.Done()) return false;
      HMIXER mixer = 0;
      w.U32(device.OpenMixer(id, window, mixer));
      w.U32(mixer);
      break;
    }
    case kLineInfo: {
      HMIXER mixer = r.U32();
      DWORD query = r.U32();
      MIXERLINEA line;
      if (!GetRecord(r, line) || !r.Done()) return false;
      w.U32(device.LineInfo(mixer, query, line));
      PutRecord(w, line);
      break;
    }
    case kLineControls:
      if (!ServeLineControls(device, r, w)) return false;
      break;
    case kGetDetails:
    case kSetDetails:
      if (!ServeDetails(device, op == kSetDetails, r, w)) return false;
      break;
    case kClose: {
      HMIXER mixer = r.U32();
      if (!r.Done()) return false;
      w.U32(device.CloseMixer(mixer));
      break;
    }
    default:
      return false;
  }
  out = std::move(w.Data());
  return true;
}

}  // namespace mix
