// Settings files and skins reaching the window: the file type, the command
// line, dropped files, the options menu's file items, and switching skins.
#include <filesystem>
#include <string>
#include <vector>

#include "console/ConsoleNames.h"
#include "platform/driver/AtomicFile.h"
#include "platform/shell/Desktop.h"
#include "platform/shell/FileTypes.h"
#include "platform/vcl/DropFiles.h"
#include "settings/MixerSettings.h"
#include "shell/Faderon_main.h"
#include "shell/Startup.h"
#include "skin/SkinCheck.h"
#include "skin/SkinGeometry.h"

namespace faderon {

namespace {

// The gauge, the message loop and the strip table of a load in the window.
class TWindowLoad : public settings::ILoadObserver {
 public:
  explicit TWindowLoad(TfrmMain& form) : form_(form) {}
  void LoadStarted(int maximum) override {
    form_.mtrLoadMeter->SetMaxValue(maximum);
    form_.mtrLoadMeter->SetProgress(0);
    form_.SetLoadMeterVis(true);
  }
  void AddProgress(int amount) override { form_.mtrLoadMeter->AddProgress(amount); }
  void ProcessMessages() override { vcl::Application().ProcessMessages(); }
  void StripTableLoaded(const settings::TSettingsRecord& record) override {
    console::TStripLayout& layout = form_.Console().Layout;
    settings::TakeStripTable(record, layout.StripTable);
    layout.ApplyStripTable();
  }

 private:
  TfrmMain& form_;
};

// The document icon: a page with the fader cap of the program's icon.
gdi::TBitmap MakeDocumentIcon() {
  gdi::TBitmap icon(32, 32);
  gdi::TCanvas& c = icon.Canvas();
  c.Brush.Color = gdi::RGB(0xF0, 0xF0, 0xF0);
  c.FillRect(gdi::Rect(6, 2, 26, 30));
  c.Brush.Color = gdi::RGB(0x90, 0x90, 0x90);
  c.FillRect(gdi::Rect(15, 6, 17, 26));
  c.Brush.Color = gdi::RGB(0x40, 0x40, 0x40);
  c.FillRect(gdi::Rect(10, 13, 22, 19));
  c.Brush.Color = gdi::RGB(0xE0, 0x40, 0x30);
  c.FillRect(gdi::Rect(10, 15, 22, 17));
  return icon;
}

constexpr const char* kSettingsFilePattern = "*.fdn";
constexpr const char* kBuildTreeEntry = "faderon-build-tree";
// Far beyond any skin (the default is under 2 MB), short of filling a disk.
constexpr std::size_t kLargestSkinFile = 64u << 20;

// The user's presets folder is made the first time a dialog opens there.
void MakeFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

// A load or save can come from the menu, a drop, the command line or another
// start: the message says which file it was about.
std::string NamingFile(const std::string& path, const std::string& message) {
  return path + ": " + message;
}

}  // namespace

void TfrmMain::RegisterFileType() {
  vcl::DragAcceptFiles(*this, true);
  // Installed, the package brings the menu entry and the file type.
  if (desktop::RunsInstalled()) return;
  const gdi::TBitmap icon = MakeDocumentIcon();
  // A build tree registers under a name of its own, so that it never hides
  // the packaged entry. The result is not looked at: without a file type the
  // console still runs.
  desktop::RegisterFileType({kSettingsFilePattern, "application/x-faderon-settings",
                             "VRX Faderon Settings", kBuildTreeEntry, "VRX Faderon (build tree)",
                             desktop::ProgramPath(), &icon});
}

bool TfrmMain::LoadCommandLineFile() {
  if (setup_.Args.empty()) return false;
  return LoadMixerSetting(setup_.Args.front());
}

void TfrmMain::SetLoadMeterVis(bool Visible) {
  btOptions->SetVisible(!Visible);
  btMinimize->SetVisible(!Visible);
  btClose->SetVisible(!Visible);
  mtrLoadMeter->SetVisible(Visible);
}

bool TfrmMain::LoadMixerSetting(const std::string& FileName, const TRefusalHook& refused) {
  vcl::Screen().SetCursor(vcl::TCursor::crHourGlass);
  // A loaded file is one move, whether a press or a drop brought it.
  console_->Moves.EndStep();
  TWindowLoad load(*this);
  const settings::TLoadOutcome outcome = settings::LoadMixerSetting(FileName, console_->Port, load);
  vcl::Screen().SetCursor(vcl::TCursor::crDefault);
  if (outcome.busy) {
    if (refused) refused("another settings file is loading");
    return false;
  }
  if (!outcome.ok) {
    const std::string why =
        outcome.reason.empty() ? outcome.error : outcome.error + " (" + outcome.reason + ")";
    if (refused) refused(NamingFile(FileName, why));
    vcl::MessageDlg(NamingFile(FileName, outcome.error), vcl::TMsgDlgType::mtError, vcl::mbOK);
    return false;
  }
  SetLoadMeterVis(false);
  RefreshFromCard();
  LayoutStrips();
  console_->Moves.EndStep();
  return true;
}

void TfrmMain::WMDropFiles(win::TMessage& Message) {
  const auto drop = static_cast<vcl::HDROP>(Message.WParam);
  const win::UINT count = vcl::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  if (count >= 2) {
    vcl::MessageDlg("Do you really want to open " + std::to_string(count) +
                        " mixer settings at the same time ?",
                    vcl::TMsgDlgType::mtError, vcl::mbNo);
  } else if (count == 1) {
    const win::UINT length = vcl::DragQueryFileA(drop, 0, nullptr, 0);
    std::vector<char> name(length + 1);
    vcl::DragQueryFileA(drop, 0, name.data(), length + 1);
    // A second file while one loads waits for nobody: the running load wins.
    if (!settings::LoadRunning()) LoadMixerSetting(std::string(name.data(), length));
  }
  vcl::DragFinish(drop);
}

void TfrmMain::OpenFromAnotherStart(const std::string& file, const TRefusalHook& refused) {
  BringForward();
  if (file.empty()) return;
  if (settings::LoadRunning()) {
    refused(NamingFile(file, "another settings file is loading"));
    return;
  }
  LoadMixerSetting(file, refused);
}

void TfrmMain::miLoadMixerClick(vcl::TObject*) {
  if (settings::LoadRunning()) return;
  dlgOpenDialog.FileName = kSettingsFilePattern;
  MakeFolder(dlgOpenDialog.InitialDir);
  if (dlgOpenDialog.Execute()) LoadMixerSetting(dlgOpenDialog.FileName);
}

void TfrmMain::miSaveMixerClick(vcl::TObject*) {
  if (settings::LoadRunning()) return;
  dlgSaveDialog.FileName = kSettingsFilePattern;
  MakeFolder(dlgSaveDialog.InitialDir);
  if (!dlgSaveDialog.Execute()) return;
  const settings::TSettingsRecord record = settings::TakeMixerSettings(
      console_->Port, console_->Layout.StripTable, console_->SoloMute.SoloOwner);
  std::string reason;
  const std::string error = settings::SaveMixerSetting(dlgSaveDialog.FileName, record, &reason);
  if (!error.empty()) {
    vcl::MessageDlg(
        NamingFile(dlgSaveDialog.FileName, reason.empty() ? error : error + ": " + reason),
        vcl::TMsgDlgType::mtError, vcl::mbOK);
  }
}

void TfrmMain::miLoadSkinClick(vcl::TObject*) {
  dlgSkinLoad.FileName = "*.bmp";
  if (dlgSkinLoad.Execute()) LoadSkinFile(dlgSkinLoad.FileName);
}

bool TfrmMain::LoadSkinFile(const std::string& path) {
  // Read apart first: an unreadable file leaves the skin in use whole.
  gdi::TBitmap loaded;
  try {
    loaded.LoadFromFile(path);
  } catch (const std::exception& e) {
    vcl::MessageDlg(e.what(), vcl::TMsgDlgType::mtError, vcl::mbOK);
    return false;
  }
  // The same checks as faderon-skin's: a picture off the geometry would
  // leave a black face without title-bar buttons.
  if (const std::string defect = skin::DefectSummary(skin::CheckSkin(loaded)); !defect.empty()) {
    vcl::MessageDlg(NamingFile(path, "not a usable skin: " + defect), vcl::TMsgDlgType::mtError,
                    vcl::mbOK);
    return false;
  }
  const std::string name = std::filesystem::path(path).filename().string();
  std::string reason;
  if (KeepSkinFindable(path, name, reason)) {
    SkinName = name;
  } else {
    vcl::MessageDlg(
        NamingFile(path, "the skin is used now, but the next start cannot find it: " + reason),
        vcl::TMsgDlgType::mtError, vcl::mbOK);
  }
  // The same picture object: the kit keeps references to it.
  *SkinPicture = std::move(loaded);
  SkinPicture->SetHeight(SkinPicture->Height() + skin::kWorkRows);
  console_->Layout.ComposeFace();
  ProbeSkinColours();
  console_->Clock.SetInternalLabel(console_->Port.GetParam(device::dpSampleRate));
  console_->Clock.SetInputLabel(4 - static_cast<int>(console_->Port.GetParam(device::dpIn2Source)));
  RenderAllControls();
  Repaint();
  return true;
}

bool TfrmMain::KeepSkinFindable(const std::string& path, const std::string& name,
                                std::string& reason) {
  // Only the name is stored: a skin from elsewhere is copied where the next
  // start looks first.
  const std::string found = FindSkin(setup_.UserDir, setup_.ProgramDir, name);
  std::error_code same;
  if (std::filesystem::equivalent(path, found, same)) return true;
  if (setup_.UserDir.empty()) {
    reason = "it is not in a skin folder";
    return false;
  }
  const std::string folder = setup_.UserDir + kSkinFolder;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  std::string bytes;
  if (drv::ReadRegularFile(path, kLargestSkinFile, bytes, &reason) != drv::ReadResult::kRead) {
    if (reason.empty()) reason = "it cannot be read";
    return false;
  }
  return drv::WriteFileAtomically(folder + name, bytes, &reason, 0644);
}

void TfrmMain::RenderAllControls() {
  for (const skin::ControlGeometry& g : skin::Controls()) {
    vcl::TControl* c = FindComponent(g.name);
    if (auto* graphic = dynamic_cast<kit::TGraphicControl_RQ*>(c)) {
      graphic->Render();
    } else if (auto* windowed = dynamic_cast<kit::TWindowControl_RQ*>(c)) {
      windowed->Render();
    }
  }
}

void TfrmMain::MMMixmControlChange(win::TMessage& Message) {
  console_->CodecPanel.MixerControlChange(Message.WParam,
                                          static_cast<std::uint32_t>(Message.LParam));
}

}  // namespace faderon
