// The meter bridge in the main window: its menu item, its place under the
// console, its colours from the skin and its state kept with the console's.
#include "device/CardControlClient.h"
#include "platform/driver/Transport.h"
#include "platform/shell/Desktop.h"
#include "shell/Faderon_main.h"

namespace faderon {

namespace {

// The service's meters; the card inside the console makes no sound.
std::optional<drv::MeterReport> AskCardMeters() {
  drv::ServiceClient* client = drv::SharedServiceClient();
  if (client == nullptr) return drv::MeterReport{};
  if (!client->Connected()) return std::nullopt;
  return drv::AskMeters(*client);
}

}  // namespace

void TfrmMain::CreateMeterBridge() {
  meterBridge_ = std::make_unique<console::TMeterBridgeWindow>(AskCardMeters);
  meterBridge_->OnMoved = [this] {
    meterState_.place = std::pair{meterBridge_->Left(), meterBridge_->Top()};
  };
  console_->Layout.OnLaidOut = [this] {
    meterBridge_->FollowStrips(console_->Layout.StripTable);
    DockMeterBridge();
  };
  meterBridge_->FollowStrips(console_->Layout.StripTable);
  meterState_ = console::ReadMeterBridgeState(setup_.RegistryPath);
  // A place off every screen could never be reached again.
  if (meterState_.place) {
    const auto [left, top] = *meterState_.place;
    if (!desktop::IsOnAnyScreen(
            gdi::Rect(left, top, left + meterBridge_->Width(), top + meterBridge_->Height()))) {
      meterState_.place.reset();
    }
  }
  DockMeterBridge();
}

void TfrmMain::DockMeterBridge() {
  if (!meterBridge_) return;
  const auto [left, top] = meterState_.place.value_or(std::pair{Left(), Top() + Height()});
  meterBridge_->SetBounds(left, top, meterBridge_->Width(), meterBridge_->Height());
}

void TfrmMain::SetMeterBridgeOpen(bool open) {
  meterState_.open = open;
  miMeters->Checked = open;
  if (open) {
    DockMeterBridge();
    meterBridge_->Open();
  } else {
    meterBridge_->Shut();
  }
}

void TfrmMain::miMetersClick(vcl::TObject*) {
  SetMeterBridgeOpen(!meterBridge_->IsOpen());
}

void TfrmMain::SaveMeterBridgeState() {
  console::SaveMeterBridgeState(setup_.RegistryPath, meterState_);
}

}  // namespace faderon
