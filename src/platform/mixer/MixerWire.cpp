/*
 * Carries each IMixerDevice call across the card service's socket as a byte message and back. The
 * client side, ServiceMixer, builds a request with Request(), sends it through Exchange() or
 * Fetch(), and only passes the answer on when it parses to the last byte. The service side,
 * ServeMixerCall, decodes the same layout, runs it on a real device, and writes the result code
 * followed by that call's answer fields. Both sides share the Op numbering, the raw struct images
 * and the kMaxWireItems cap, so any change to one side must be made on the other.
 */
#include "platform/mixer/MixerWire.h"

#include <cstring>
#include <utility>

#include "platform/driver/ServiceClient.h"

namespace mix {

namespace {

using drv::wire::Reader;
using drv::wire::Writer;

// The numbering starts at 1, so a zero byte is no operation and ends in the default refusal.
// Inserting or reordering entries renumbers the calls for both sides.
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
  // The count is sent as 16 bits, ahead of one 32-bit word per value.
  w.U16(static_cast<std::uint16_t>(values.size()));
  for (DWORD v : values) w.U32(v);
}

bool GetValues(Reader& r, std::vector<DWORD>& values) {
  std::size_t count = r.U16();
  // The count is checked against the cap before resize, so a message can never make the vector
  // hold more than 256 values.
  if (!r.Ok() || count > kMaxWireItems) return false;
  values.resize(count);
  for (DWORD& v : values) v = r.U32();
  return r.Ok();
}

void PutControls(Writer& w, const std::vector<MIXERCONTROLA>& controls) {
  w.U16(static_cast<std::uint16_t>(controls.size()));
  for (const MIXERCONTROLA& control : controls) PutRecord(w, control);
}

bool GetControls(Reader& r, std::vector<MIXERCONTROLA>& controls) {
  // Same cap as GetValues, so a bad count stops parsing before any MIXERCONTROLA is allocated.
  std::size_t count = r.U16();
  if (!r.Ok() || count > kMaxWireItems) return false;
  controls.resize(count);
  for (MIXERCONTROLA& control : controls) {
    if (!GetRecord(r, control)) return false;
  }
  return true;
}

// One call: its operation and its 32-bit arguments.
template <typename... Args>
Writer Request(Op op, Args... args) {
  // Layout is one operation byte followed by each argument as 32 bits; GetDetails, for example,
  // sends 1 + 4×4 = 17 bytes.
  Writer w;
  w.U8(op);
  (w.U32(args), ...);
  return w;
}

// Sends one call and reads the result code, then the rest of the reply with
// `readAnswer`. NODRIVER when the service is gone; ERROR when the reply does
// not parse to its last byte.
template <typename ReadAnswer>
MMRESULT Exchange(drv::ServiceClient& client, Writer w, ReadAnswer readAnswer) {
  auto reply = client.Call(drv::wire::kMixerCall, w.Data());
  if (!reply) return MMSYSERR_NODRIVER;
  Reader r(*reply);
  // The service writes its result code first even when a call fails, and still sends the answer
  // fields, so a failed call's reply parses like a successful one.
  MMRESULT result = r.U32();
  if (!readAnswer(r) || !r.Done()) return MMSYSERR_ERROR;
  return result;
}

MMRESULT Exchange(drv::ServiceClient& client, Writer w) {
  return Exchange(client, std::move(w), [](Reader&) { return true; });
}

// As Exchange, with an answer that reaches `out` only when the call succeeded.
template <typename Answer, typename ReadAnswer>
MMRESULT Fetch(drv::ServiceClient& client, Writer w, Answer& out, ReadAnswer readAnswer) {
  // The answer is parsed into a value-initialised temporary, so a failed or malformed reply leaves
  // the caller's `out` untouched.
  Answer answered{};
  MMRESULT result =
      Exchange(client, std::move(w), [&](Reader& r) { return readAnswer(r, answered); });
  if (result == MMSYSERR_NOERROR) out = std::move(answered);
  return result;
}

}  // namespace

UINT ServiceMixer::NumDevs() {
  // This reply has no result code, only the count; an unreachable service or a reply that doesn't
  // parse counts as zero devices.
  auto reply = client_.Call(drv::wire::kMixerCall, Request(kNumDevs).Data());
  if (!reply) return 0;
  Reader r(*reply);
  UINT count = r.U32();
  return r.Done() ? count : 0;
}

MMRESULT ServiceMixer::DevCaps(UINT id, MIXERCAPSA& caps) {
  return Fetch(client_, Request(kDevCaps, id), caps, GetRecord<MIXERCAPSA>);
}

MMRESULT ServiceMixer::OpenMixer(UINT id, win::HWND window, HMIXER& mixer) {
  // The window travels as a plain 32-bit value alongside the device id.
  return Fetch(client_, Request(kOpen, id, window), mixer, [](Reader& r, HMIXER& handle) {
    handle = r.U32();
    return true;
  });
}

MMRESULT ServiceMixer::LineInfo(HMIXER mixer, DWORD query, MIXERLINEA& line) {
  // The caller's line record travels in the request because it names the line to look up; on
  // success the service's filled-in copy replaces it.
  Writer w = Request(kLineInfo, mixer, query);
  PutRecord(w, line);
  return Fetch(client_, std::move(w), line, GetRecord<MIXERLINEA>);
}

MMRESULT ServiceMixer::LineControls(HMIXER mixer, DWORD lineId,
                                    std::vector<MIXERCONTROLA>& controls) {
  return Fetch(client_, Request(kLineControls, mixer, lineId), controls, GetControls);
}

MMRESULT ServiceMixer::GetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                                  std::vector<DWORD>& values) {
  return Fetch(client_, Request(kGetDetails, mixer, controlId, channels, items), values, GetValues);
}

MMRESULT ServiceMixer::SetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                                  const std::vector<DWORD>& values) {
  Writer w = Request(kSetDetails, mixer, controlId, channels, items);
  // The values come after the four arguments; the service reads them with GetValues before it
  // checks for the end of the message.
  PutValues(w, values);
  return Exchange(client_, std::move(w));
}

MMRESULT ServiceMixer::CloseMixer(HMIXER mixer) {
  return Exchange(client_, Request(kClose, mixer));
}

namespace {

bool ServeLineControls(IMixerDevice& device, Reader& r, Writer& w) {
  HMIXER mixer = r.U32();
  DWORD lineId = r.U32();
  if (!r.Done()) return false;
  std::vector<MIXERCONTROLA> controls;
  MMRESULT result = device.LineControls(mixer, lineId, controls);
  // A list over the cap is reported as ERROR here, because the client's GetControls would refuse
  // it anyway.
  if (controls.size() > kMaxWireItems) controls.clear(), result = MMSYSERR_ERROR;
  // On failure an empty list is sent, so the reply keeps its shape: result code, then a zero
  // count.
  if (result != MMSYSERR_NOERROR) controls.clear();
  w.U32(result);
  PutControls(w, controls);
  return true;
}

bool ServeDetails(IMixerDevice& device, bool set, Reader& r, Writer& w) {
  HMIXER mixer = r.U32();
  DWORD controlId = r.U32(), channels = r.U32(), items = r.U32();
  std::vector<DWORD> values;
  // Only a set call carries values; for a get, `values` starts empty and the device fills it.
  if (set && !GetValues(r, values)) return false;
  if (!r.Done()) return false;
  if (set) {
    w.U32(device.SetDetails(mixer, controlId, channels, items, values));
    return true;
  }
  MMRESULT result = device.GetDetails(mixer, controlId, channels, items, values);
  // Failed or oversized answers are sent as a zero count, so the client never reads more than the
  // cap.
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
      // Each operation refuses trailing bytes, so a message with extra bytes counts as malformed
      // rather than being partly used.
      if (!r.Done()) return false;
      w.U32(device.NumDevs());
      break;
    case kDevCaps: {
      UINT id = r.U32();
      if (!r.Done()) return false;
      // Default-constructed and zeroed, so a failed DevCaps still sends a full, zeroed record.
      MIXERCAPSA caps;
      w.U32(device.DevCaps(id, caps));
      PutRecord(w, caps);
      break;
    }
    case kOpen: {
      UINT id = r.U32();
      win::HWND window = r.U32();
      if (!r.Done()) return false;
      // Zero is what the reply carries as the handle when the open fails.
      HMIXER mixer = 0;
      w.U32(device.OpenMixer(id, window, mixer));
      w.U32(mixer);
      break;
    }
    case kLineInfo: {
      HMIXER mixer = r.U32();
      DWORD query = r.U32();
      MIXERLINEA line;
      // The request must hold the whole MIXERLINEA image; the device fills in that same record.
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
      // Unknown operation bytes, including 0, make the call malformed.
      return false;
  }
  // `out` is written only on this path, so on false the caller's buffer keeps what it held.
  out = std::move(w.Data());
  return true;
}

}  // namespace mix
