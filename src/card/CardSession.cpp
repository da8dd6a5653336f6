/*
 * Serves one client's driver messages and codec mixer calls against the shared simulated card,
 * using the session number the card assigns at construction and releases at destruction. Driver
 * messages are checked for instance ownership and the instance value in p1; most are then answered
 * by finding the request block at address p2 among the caller's blocks and reading or writing it.
 * Mixer calls pass through to the card's codec, failing when the card has none.
 */
#include "card/CardSession.h"

#include <cstring>

#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace card {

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
  // Open-instance is answered before the p1 check: it returns the instance only when p1 is 1.
  if (msg == drv::kDrvOpenInstance) return p1 == 1 ? static_cast<drv::LRESULT>(instance) : 0;
  if (p1 != instance) return 0;
  switch (msg) {
    case drv::kDrvVcCount:
      return static_cast<drv::LRESULT>(card_.VcCount());
    case drv::kDrvCancel:
      return card_.Cancel(session_, instance, p2) ? 1 : 0;
    default:
      return BlockMessage(instance, msg, p2, blocks);
  }
}

drv::LRESULT CardSession::BlockMessage(drv::DWORD instance, drv::UINT msg, drv::DWORD address,
                                       std::vector<drv::VdmBlock>& blocks) {
  // Every block lookup uses the address from p2; a null result makes the message answer 0.
  auto block = [&](drv::DWORD size) { return drv::FindInBlocks(blocks, address, size); };
  switch (msg) {
    case drv::kDrvRegister: {
      using B = drv::RegisterBlock;
      std::uint8_t* b = block(B::kSize);
      std::uint32_t tagged = b != nullptr ? le::Get32(b + B::kKind) : 0;
      // The kind word must carry the register tag in its high 16 bits; only the low 16 bits reach
      // the card, so kRegisterTag | 5 registers kind 5.
      if (b == nullptr || (tagged & 0xFFFF0000) != drv::kRegisterTag) return 0;
      return static_cast<drv::LRESULT>(
          card_.Register(session_, instance, le::Get32(b + B::kWindow), tagged & 0xFFFF));
    }
    case drv::kDrvSetParam: {
      using B = drv::SetParamBlock;
      std::uint8_t* b = block(B::kSize);
      const std::uint32_t param = b != nullptr ? le::Get32(b + B::kParam) : 0;
      if (b == nullptr || !card_.WriteParam(param, le::Get32(b + B::kValue))) return 0;
      // The value slot is overwritten with what the card kept, so a clamp parameter written above
      // its maximum reads back the maximum.
      le::Put32(b + B::kValue, card_.Param(param).value_or(0));
      return 1;
    }
    case drv::kDrvGetParam: {
      using B = drv::GetParamBlock;
      std::uint8_t* b = block(B::kSize);
      auto value = b != nullptr ? card_.Param(le::Get32(b + B::kParam)) : std::nullopt;
      if (!value) return 0;  // an unknown parameter leaves the block as it was
      // The value is written over the parameter-number slot of the same block.
      le::Put32(b + B::kParam, *value);
      return 1;
    }
    case drv::kDrvCardInfo: {
      std::uint8_t* b = block(drv::kCardInfoSize);
      // The caller must state the full record size in the block's size field; the whole record
      // then replaces the block.
      if (b == nullptr || le::Get32(b + drv::kInfoSize) != drv::kCardInfoSize) return 0;
      auto record = card_.CardInfo();
      std::memcpy(b, record.data(), record.size());
      return 1;
    }
    case drv::kDrvSetVc: {
      using B = drv::SetVcBlock;
      std::uint8_t* b = block(B::kSize);
      return b != nullptr && card_.WriteVc(le::Get16(b + B::kChannel), le::Get32(b + B::kItem),
                                           le::Get32(b + B::kValue))
                 ? 1
                 : 0;
    }
    case drv::kDrvGetVc: {
      using B = drv::VcRequestBlock;
      std::uint8_t* request = block(B::kSize);
      if (request == nullptr) return 0;
      // The copy is capped at the state block's size, and the reply buffer is looked up at its own
      // address given in the request.
      std::uint32_t length =
          std::min<std::uint32_t>(le::Get32(request + B::kLength), drv::kVcStateSize);
      std::uint8_t* reply = drv::FindInBlocks(blocks, le::Get32(request + B::kReply), length);
      auto state = card_.VcState(le::Get16(request + B::kChannel));
      if (reply == nullptr || !state) return 0;
      std::memcpy(reply, state->data(), length);
      return 1;
    }
    default:
      return 0;
  }
}

mix::UINT CardSession::NumDevs() {
  // The codec is mixer device 0; with no codec there are no mixer devices.
  return card_.Codec() != nullptr ? 1 : 0;
}

mix::MMRESULT CardSession::DevCaps(mix::UINT id, mix::MIXERCAPSA& caps) {
  if (id != 0 || card_.Codec() == nullptr) return mix::MMSYSERR_BADDEVICEID;
  return card_.Codec()->DevCaps(caps);
}

mix::MMRESULT CardSession::OpenMixer(mix::UINT id, win::HWND window, mix::HMIXER& mixer) {
  if (id != 0 || card_.Codec() == nullptr) return mix::MMSYSERR_BADDEVICEID;
  mix::HMIXER handle = card_.Codec()->Open(session_, window);
  // A zero handle from the codec means the open failed, and mixer is left unchanged.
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
