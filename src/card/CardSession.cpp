#include "card/CardSession.h"

#include <cstring>

namespace card {

namespace {

std::uint32_t ReadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint16_t ReadU16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}

// Block sizes of the messages that carry one.
constexpr drv::DWORD kRegisterBlock = 12;
constexpr drv::DWORD kSetBlock = 8;
constexpr drv::DWORD kGetBlock = 4;
constexpr drv::DWORD kSetVcBlock = 10;
constexpr drv::DWORD kVcRequestBlock = 14;
constexpr std::uint32_t kRegisterTag = 0x10000;

}  // namespace

CardSession::CardSession(SimCard& card, Poster poster)
    : card_(card), session_(card.AddSession(std::move(poster))) {}

CardSession::~CardSession() {
  card_.RemoveSession(session_);
}

drv::DWORD CardSession::Open() {
  return card_.OpenInstance(session_);
}

void CardSession::Close(drv::DWORD instance) {
  card_.CloseInstance(session_, instance);
}

drv::LRESULT CardSession::Message(drv::DWORD instance, drv::UINT msg, drv::DWORD p1, drv::DWORD p2,
                                  std::vector<drv::VdmBlock>& blocks) {
  if (!card_.OwnsInstance(session_, instance)) return 0;
  if (msg == kMsgOpenInstance) return p1 == 1 ? static_cast<drv::LRESULT>(instance) : 0;
  if (p1 != instance) return 0;
  switch (msg) {
    case kMsgVcCount:
      return static_cast<drv::LRESULT>(card_.VcCount());
    case kMsgCancel:
      return card_.Cancel(session_, instance, p2) ? 1 : 0;
    default:
      return BlockMessage(instance, msg, p2, blocks);
  }
}

drv::LRESULT CardSession::BlockMessage(drv::DWORD instance, drv::UINT msg, drv::DWORD address,
                                       std::vector<drv::VdmBlock>& blocks) {
  auto block = [&](drv::DWORD size) { return drv::FindInBlocks(blocks, address, size); };
  switch (msg) {
    case kMsgRegister: {
      std::uint8_t* b = block(kRegisterBlock);
      std::uint32_t tagged = b != nullptr ? ReadU32(b + 8) : 0;
      if (b == nullptr || (tagged & 0xFFFF0000) != kRegisterTag) return 0;
      return static_cast<drv::LRESULT>(
          card_.Register(session_, instance, ReadU32(b), tagged & 0xFFFF));
    }
    case kMsgSetParam: {
      std::uint8_t* b = block(kSetBlock);
      return b != nullptr && card_.WriteParam(ReadU32(b), ReadU32(b + 4)) ? 1 : 0;
    }
    case kMsgGetParam: {
      std::uint8_t* b = block(kGetBlock);
      auto value = b != nullptr ? card_.Param(ReadU32(b)) : std::nullopt;
      if (!value) return 0;  // an unknown parameter leaves the block as it was
      WriteU32(b, *value);
      return 1;
    }
    case kMsgCardInfo: {
      std::uint8_t* b = block(kRecordSize);
      if (b == nullptr || ReadU32(b) != kRecordSize) return 0;
      auto record = card_.CardInfo();
      std::memcpy(b, record.data(), record.size());
      return 1;
    }
    case kMsgSetVc: {
      std::uint8_t* b = block(kSetVcBlock);
      return b != nullptr && card_.WriteVc(ReadU16(b), ReadU32(b + 2), ReadU32(b + 6)) ? 1 : 0;
    }
    case kMsgGetVc: {
      std::uint8_t* request = block(kVcRequestBlock);
      if (request == nullptr) return 0;
      std::uint32_t length = std::min<std::uint32_t>(ReadU32(request + 6), kVcStateSize);
      std::uint8_t* reply = drv::FindInBlocks(blocks, ReadU32(request + 10), length);
      auto state = card_.VcState(ReadU16(request));
      if (reply == nullptr || !state) return 0;
      std::memcpy(reply, state->data(), length);
      return 1;
    }
    default:
      return 0;
  }
}

mix::UINT CardSession::NumDevs() {
  return card_.Codec() != nullptr ? 1 : 0;
}

mix::MMRESULT CardSession::DevCaps(mix::UINT id, mix::MIXERCAPSA& caps) {
  if (id != 0 || card_.Codec() == nullptr) return mix::MMSYSERR_BADDEVICEID;
  return card_.Codec()->DevCaps(caps);
}

mix::MMRESULT CardSession::OpenMixer(mix::UINT id, win::HWND window, mix::HMIXER& mixer) {
  if (id != 0 || card_.Codec() == nullptr) return mix::MMSYSERR_BADDEVICEID;
  mix::HMIXER handle = card_.Codec()->Open(session_, window);
  if (handle == 0) return mix::MMSYSERR_ERROR;
  mixer = handle;
  return mix::MMSYSERR_NOERROR;
}

mix::MMRESULT CardSession::LineInfo(mix::HMIXER mixer, mix::DWORD query, mix::MIXERLINEA& line) {
  if (card_.Codec() == nullptr) return mix::MMSYSERR_INVALHANDLE;
  return card_.Codec()->LineInfo(session_, mixer, query, line);
}

mix::MMRESULT CardSession::LineControls(mix::HMIXER mixer, mix::DWORD lineId,
                                        std::vector<mix::MIXERCONTROLA>& controls) {
  if (card_.Codec() == nullptr) return mix::MMSYSERR_INVALHANDLE;
  return card_.Codec()->LineControls(session_, mixer, lineId, controls);
}

mix::MMRESULT CardSession::GetDetails(mix::HMIXER mixer, mix::DWORD controlId, mix::DWORD channels,
                                      mix::DWORD items, std::vector<mix::DWORD>& values) {
  if (card_.Codec() == nullptr) return mix::MMSYSERR_INVALHANDLE;
  return card_.Codec()->GetDetails(session_, mixer, controlId, channels, items, values);
}

mix::MMRESULT CardSession::SetDetails(mix::HMIXER mixer, mix::DWORD controlId, mix::DWORD channels,
                                      mix::DWORD items, const std::vector<mix::DWORD>& values) {
  if (card_.Codec() == nullptr) return mix::MMSYSERR_INVALHANDLE;
  return card_.Codec()->SetDetails(session_, mixer, controlId, channels, items, values);
}

mix::MMRESULT CardSession::CloseMixer(mix::HMIXER mixer) {
  if (card_.Codec() == nullptr) return mix::MMSYSERR_INVALHANDLE;
  return card_.Codec()->Close(session_, mixer);
}

}  // namespace card
