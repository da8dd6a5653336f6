// The console's snapshots: the "Snapshots" submenu of the title bar's menu,
// Ctrl+1..8 to recall and Ctrl+Shift+1..8 to store, and the comparison of
// the last recall with the mix as it was. The snapshots are the card
// service's when it runs (every console and remote sees the same eight),
// else the console's own, kept the same way in the user's data folder.
#include <string>

#include "platform/driver/Transport.h"
#include "settings/MixerSettings.h"
#include "settings/Snapshots.h"
#include "shell/Faderon_main.h"

namespace faderon {

namespace {

constexpr const char* kSnapshotFolder = "Snapshots/";

std::string SlotCaption(const char* verb, int slot, const settings::TSnapshotSlot& s) {
  std::string caption = std::string(verb) + " " + std::to_string(slot);
  if (!s.name.empty()) caption += ": " + s.name;
  if (!s.filled) caption += " (empty)";
  return caption;
}

void Refuse(const std::string& why) {
  vcl::MessageDlg(why, vcl::TMsgDlgType::mtError, vcl::mbOK);
}

}  // namespace

void TfrmMain::CreateSnapshotMenu() {
  miSnapshots->Name = "miSnapshots";
  for (int slot = 1; slot <= settings::kSnapshotSlots; ++slot) {
    vcl::TMenuItem* item = miSnapshots->Add("Recall " + std::to_string(slot),
                                            [this, slot](vcl::TObject*) { RecallSnapshot(slot); });
    item->Name = "miRecallSnapshot" + std::to_string(slot);
    item->ShortCut = "Ctrl+" + std::to_string(slot);
  }
  miSnapshots->Add("-");
  for (int slot = 1; slot <= settings::kSnapshotSlots; ++slot) {
    vcl::TMenuItem* item = miSnapshots->Add("Store " + std::to_string(slot),
                                            [this, slot](vcl::TObject*) { StoreSnapshot(slot); });
    item->Name = "miStoreSnapshot" + std::to_string(slot);
    item->ShortCut = "Ctrl+Shift+" + std::to_string(slot);
  }
  miSnapshots->Add("-");
  miCompareSnapshot = miSnapshots->Add("Compare with last recall",
                                       [this](vcl::TObject*) { CompareWithLastRecall(); });
  miCompareSnapshot->Name = "miCompareSnapshot";
  miCompareSnapshot->Enabled = false;
  mOptionsMenu.OnPopup = [this](vcl::TObject*) { ShowSnapshotNames(); };
}

// The names and which slots hold a snapshot, as the keeper has them now.
void TfrmMain::ShowSnapshotNames() {
  if (!console_) return;
  if (!snapshots_) {
    const std::string folder = setup_.UserDir.empty() ? settings::DefaultSnapshotFolder()
                                                      : setup_.UserDir + kSnapshotFolder;
    snapshots_ =
        std::make_unique<settings::TSnapshots>(drv::SharedServiceClient(), console_->Port, folder);
  }
  const drv::SnapshotAnswer answer = snapshots_->Ask({drv::kSnapshotList, 0, {}});
  const auto list = answer.ok ? settings::ParseSnapshotList(answer.text) : std::nullopt;
  if (!list) return;
  for (const auto& item : miSnapshots->Items()) {
    for (const char* verb : {"Recall", "Store"}) {
      const std::string prefix = std::string("mi") + verb + "Snapshot";
      if (!item->Name.starts_with(prefix)) continue;
      const int slot = std::stoi(item->Name.substr(prefix.size()));
      item->Caption = SlotCaption(verb, slot, (*list)[std::size_t(slot - 1)]);
    }
  }
}

bool TfrmMain::ApplyMix(const std::vector<std::uint8_t>& file) {
  // The card's values change; the strips shown and the solo stay the console's.
  console_->Moves.EndStep();
  settings::ILoadObserver quiet;
  const std::string error = settings::ApplySnapshot(file, console_->Port, quiet);
  RefreshFromCard();
  console_->Moves.EndStep();
  if (!error.empty()) Refuse(error);
  return error.empty();
}

bool TfrmMain::RecallSnapshot(int slot) {
  ShowSnapshotNames();
  if (!snapshots_ || settings::LoadRunning()) return false;
  const drv::SnapshotAnswer answer =
      snapshots_->Ask({drv::kSnapshotRead, static_cast<std::uint8_t>(slot), {}});
  if (!answer.ok) {
    Refuse(answer.text);
    return false;
  }
  const std::vector<std::uint8_t> recalled(answer.text.begin(), answer.text.end());
  TComparison comparison{
      settings::WriteSettings(settings::TakeMixerSettings(
          console_->Port, console_->Layout.StripTable, console_->SoloMute.SoloOwner)),
      recalled, true};
  if (!ApplyMix(recalled)) return false;
  comparison_ = std::move(comparison);
  miCompareSnapshot->Enabled = true;
  miCompareSnapshot->Checked = false;
  return true;
}

bool TfrmMain::StoreSnapshot(int slot) {
  ShowSnapshotNames();
  if (!snapshots_) return false;
  const drv::SnapshotAnswer answer =
      snapshots_->Ask({drv::kSnapshotStore, static_cast<std::uint8_t>(slot), {}});
  if (!answer.ok) Refuse(answer.text);
  return answer.ok;
}

bool TfrmMain::CompareWithLastRecall() {
  if (!comparison_ || settings::LoadRunning()) return false;
  TComparison& c = *comparison_;
  if (!ApplyMix(c.hearingRecalled ? c.before : c.recalled)) return false;
  c.hearingRecalled = !c.hearingRecalled;
  // Checked while the mix as it was is heard.
  miCompareSnapshot->Checked = !c.hearingRecalled;
  return true;
}

}  // namespace faderon
