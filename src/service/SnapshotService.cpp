#include "service/SnapshotService.h"

#include <cstdlib>
#include <iostream>

#include "platform/driver/Driver.h"
#include "platform/mixer/Mixer.h"

namespace vrxcardd {

namespace {

// The window the link's codec mixer names; nothing is ever posted to it.
constexpr win::HWND kNoWindow = 1;

}  // namespace

SnapshotService::SnapshotService(card::SimCard& card, std::string folder)
    : session_(card, [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {}),
      store_(std::move(folder)) {
  // The card in this process is the service's own: the link reaches it as a
  // program reaches the card inside it.
  ::setenv("VRX_DRIVER", "embedded", 1);
  drv::SetEmbeddedDriver(&session_);
  mix::SetEmbeddedMixer(&session_);
  if (!link_.Open()) std::cerr << "vrxcardd: the snapshots' link to the card did not open\n";
  codec_.ShowError = [](const std::string& text) { std::cerr << "vrxcardd: " << text << '\n'; };
  if (codec_.OpenMixer(kNoWindow)) codec_.MapControls();
  port_ = std::make_unique<device::TCardPort>(link_, &codec_);
}

SnapshotService::~SnapshotService() {
  drv::SetEmbeddedDriver(nullptr);
  mix::SetEmbeddedMixer(nullptr);
}

drv::SnapshotAnswer SnapshotService::Answer(const drv::SnapshotRequest& request) {
  return settings::AnswerSnapshot(store_, *port_, request);
}

std::string SnapshotService::Recall(int slot) {
  return Answer({drv::kSnapshotRecall, static_cast<std::uint8_t>(slot), {}}).text;
}

}  // namespace vrxcardd
