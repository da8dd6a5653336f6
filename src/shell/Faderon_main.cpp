// The main window's lifecycle: creation in its fixed order, painting, the
// close routine and destruction, the tray icon, the title-bar buttons and the
// options menu.
#include "shell/Faderon_main.h"

#include "console/ConsoleNames.h"
#include "console/ControlTexts.h"
#include "platform/shell/Desktop.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/SingleInstance.h"
#include "shell/TaskBarIcon.h"

namespace faderon {

namespace {

constexpr gdi::TColor kDesignColour = gdi::RGB(0x33, 0x33, 0x33);
constexpr int kDesignWidth = 1128;
constexpr int kDesignHeight = 460;

bool IsLeftClick(win::LPARAM lParam) {
  const win::LPARAM mouse = lParam & 0xFFFF;
  return mouse == desktop::WM_LBUTTONDOWN || mouse == desktop::WM_LBUTTONDBLCLK;
}

// A small fader cap on black (black is see-through in the tray).
gdi::TBitmap MakeIcon() {
  gdi::TBitmap icon(16, 16);
  gdi::TCanvas& c = icon.Canvas();
  c.Brush.Color = gdi::RGB(0x90, 0x90, 0x90);
  c.FillRect(gdi::Rect(7, 1, 9, 15));
  c.Brush.Color = gdi::RGB(0xE8, 0xE8, 0xE8);
  c.FillRect(gdi::Rect(3, 5, 13, 10));
  c.Brush.Color = gdi::RGB(0xE0, 0x40, 0x30);
  c.FillRect(gdi::Rect(3, 7, 13, 8));
  return icon;
}

}  // namespace

TfrmMain::TfrmMain(std::unique_ptr<gdi::TBitmap> skin, TConsoleSetup setup)
    : SkinPicture(std::move(skin)),
      SkinName(setup.SkinName),
      setup_(std::move(setup)),
      icon_(MakeIcon()) {
  Name = "frmMain";
  SetBorderStyle(vcl::TBorderStyle::bsNone);
  SetCaption(kApplicationTitle);
  SetIcon(icon_);
  SetColor(kDesignColour);
  SetOpaque(true);  // FormPaint covers the window with the face
  SetBounds(Left(), Top(), kDesignWidth, kDesignHeight);
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) {
    FormMouseMove(s, sh, x, y);
  };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnKeyDown = [this](vcl::TObject* s, vcl::TKey& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  SetMessageHandler(win::WM_VRX_NOTIFY, [this](win::TMessage& m) { WMDriverNotify(m); });
  SetMessageHandler(win::MM_MIXM_CONTROL_CHANGE,
                    [this](win::TMessage& m) { MMMixmControlChange(m); });
  SetMessageHandler(win::WM_DROPFILES, [this](win::TMessage& m) { WMDropFiles(m); });
  SetMessageHandler(win::WM_TRAY_CALLBACK, [this](win::TMessage& m) { WMTrayCallback(m); });
  SetMessageHandler(win::WM_VRX_SERVICE, [this](win::TMessage& m) { WMCardService(m); });
  CreateControls();
  DesignControls();
  FillControlGroups();
  CreateMenu();
  DesignDialogs();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  FormDestroy();
}

// While the card service is gone the face says so where the user looks (the
// pan meters, as for a clip), the tray tip and title say so, and the mixing
// controls take no moves, which the card could not keep. Once a service is
// joined the face is read from the card again. On a card of its own the
// window says that nothing is heard.
void TfrmMain::WMCardService(win::TMessage& Message) {
  enum : win::WPARAM { kLost = 0, kJoined = 1, kPrivate = 2 };
  if (Message.WParam == kPrivate) {
    const std::string text = std::string(" - ") + kPrivateCardText;
    SetCaption(kApplicationTitle + text);
    AddTrayIcon(Handle(), icon_, (kTrayTip + text).c_str());
    return;
  }
  const bool back = Message.WParam == kJoined;
  SetCaption(back ? kApplicationTitle
                  : std::string(kApplicationTitle) + " - card service lost, reconnecting");
  AddTrayIcon(Handle(), icon_, back ? kTrayTip : kNoCardTrayTip);
  SetMixingControlsEnabled(back);
  if (!back) {
    // A clip shown just before the loss would put the level figures back
    // over the message when its display ends.
    tiTimerClip.SetEnabled(false);
    for (const skin::ControlGeometry& g : skin::Controls()) {
      if (auto* meter = dynamic_cast<TGraphicPanMeter_RQ*>(FindComponent(g.name))) {
        meter->ShowText(kNoCardText);
      }
    }
    return;
  }
  // A new service holds a card of its own: lock it for the console again.
  console_->Port.SetParam(device::dpLockedMode, device::kLockedByConsole);
  RefreshFromCard();
  // The moves were made on the card that went away.
  console_->Moves.Clear();
}

void TfrmMain::SetMixingControlsEnabled(bool enabled) {
  if (!enabled) {
    disabledWhileNoCard_.clear();
    for (const skin::ControlGeometry& g : skin::Controls()) {
      vcl::TControl* c = FindComponent(g.name);
      // The title bar still closes, hides and opens the menu.
      if (c == nullptr || !c->Enabled() || c == btClose || c == btMinimize || c == btOptions) {
        continue;
      }
      c->SetEnabled(false);
      disabledWhileNoCard_.push_back(c);
    }
    return;
  }
  for (vcl::TControl* c : disabledWhileNoCard_) c->SetEnabled(true);
  disabledWhileNoCard_.clear();
}

void TfrmMain::CreateMenu() {
  // Undo and Redo lead the menu, so that "Load Skin" stays its last item.
  miUndo = mOptionsMenu.Add("Undo", [this](vcl::TObject*) { console_->Undo(); });
  miRedo = mOptionsMenu.Add("Redo", [this](vcl::TObject*) { console_->Redo(); });
  N2 = mOptionsMenu.Add("-");
  miMeters = mOptionsMenu.Add("Meters", [this](vcl::TObject* s) { miMetersClick(s); });
  miMeters->Name = "miMeters";
  mOptionsMenu.Add("-");
  miLoadMixer = mOptionsMenu.Add("Load Mixer", [this](vcl::TObject* s) { miLoadMixerClick(s); });
  miSaveMixer = mOptionsMenu.Add("Save Mixer", [this](vcl::TObject* s) { miSaveMixerClick(s); });
  miSnapshots = mOptionsMenu.Add("Snapshots");
  CreateSnapshotMenu();
  N1 = mOptionsMenu.Add("-");
  miLoadSkin = mOptionsMenu.Add("Load Skin", [this](vcl::TObject* s) { miLoadSkinClick(s); });
  miLoadMixer->Name = "miLoadMixer";
  miSaveMixer->Name = "miSaveMixer";
  N1->Name = "N1";
  miLoadSkin->Name = "miLoadSkin";
  N2->Name = "N2";
  miUndo->Name = "miUndo";
  miRedo->Name = "miRedo";
  miUndo->ShortCut = "Ctrl+Z";
  miRedo->ShortCut = "Ctrl+Shift+Z";
  miLoadMixer->ShortCut = "Ctrl+O";
  miSaveMixer->ShortCut = "Ctrl+S";
  mOptionsMenu.ActivateShortCuts(*this);
  btClose->OnClick = [this](vcl::TObject* s) { btCloseClick(s); };
  btMinimize->OnClick = [this](vcl::TObject* s) { btMinimizeClick(s); };
  btOptions->OnClick = [this](vcl::TObject* s) { btOptionsClick(s); };
}

void TfrmMain::FormCreate() {
  vcl::TApplication& app = vcl::Application();
  app.OnActivate = [this](vcl::TObject* s) { AppActivate(s); };
  app.OnMinimize = [this](vcl::TObject*) { MinimizeToTray(); };
  app.OnRestore = [this](vcl::TObject*) { RestoreFromTray(); };
  app.OnUserInput = [this](vcl::TObject*) {
    if (console_) console_->Moves.GestureStarts();
  };
  // Dropped files reach WMDropFiles once the desktop delivers them.
  RegisterFileType();
  // The user's presets, which they can write; the shipped ones, read-only,
  // are offered beside them for loading.
  const std::string shipped = setup_.ProgramDir + kPresetFolder;
  const std::string own = setup_.UserDir.empty() ? shipped : setup_.UserDir + kPresetFolder;
  dlgOpenDialog.InitialDir = own;
  dlgSaveDialog.InitialDir = own;
  if (own != shipped) {
    dlgOpenDialog.InitialDirName = dlgSaveDialog.InitialDirName = "My presets";
    dlgOpenDialog.Places = {{"Shipped presets", shipped}};
  }
  dlgSkinLoad.InitialDir = setup_.ProgramDir + kSkinFolder;

  Vrx = std::make_unique<TVrx64>();
  Vrx->Open();
  Vrx->RegisterAllNotify(Handle());
  Vrx->SetParam(device::dpLockedMode, device::kLockedByConsole);

  CodecMixer = std::make_unique<TVRXCodecMixer>();
  if (CodecMixer->OpenMixer(Handle())) CodecMixer->MapControls();
  console_ = std::make_unique<console::TConsole>(*Vrx, CodecMixer.get(), controls_);
  ConnectHandlers();
  CreateMeterBridge();
  console::DescribeControls(console_->Port, controls_);
  CreatePopupMenus();

  CutSkin();
  console_->Layout.Attach(this, FacePicture.get());
  console_->ResetConsoleState();
  drag_.Cancel();
  console_->Layout.EnableVcStrips();
  RefreshFromCard();
  // A file given at start brings its strips, not a place: the window stands
  // where it stood.
  console_->Layout.ReadLastPosition(setup_.RegistryPath);
  if (!LoadCommandLineFile()) {
    ReadLastState();
    LayoutStrips();
  }
  AddTrayIcon(Handle(), icon_);
  if (meterState_.open || setup_.OpenMeters) SetMeterBridgeOpen(true);
  // What the start set up is where the user's moves begin.
  console_->Moves.Clear();
}

void TfrmMain::FormDestroy() {
  DeleteTrayIcon(Handle());
  // The kit keeps plain references to the pictures: drop them first.
  TGraphicControl_RQ::SetBackBitmap(nullptr);
  TGraphicControl_RQ::SetSkinBitmap(nullptr);
  SkinPicture.reset();
  FacePicture.reset();
  meterBridge_.reset();
  console_.reset();
  Vrx.reset();
  CodecMixer.reset();
  vcl::TApplication& app = vcl::Application();
  app.OnActivate = nullptr;
  app.OnMinimize = nullptr;
  app.OnRestore = nullptr;
  app.OnUserInput = nullptr;
}

void TfrmMain::FormPaint(vcl::TObject*) {
  if (!FacePicture || !console_) return;
  FacePicture->Draw(Canvas());
}

void TfrmMain::FormClose(vcl::TObject*, vcl::TCloseAction&) {
  CloseApp();
}

void TfrmMain::CloseApp() {
  Hide();
  DeleteTrayIcon(Handle());
  SaveLastState();
  SaveMeterBridgeState();
  meterBridge_->Shut();
  // Nothing else on this desktop caches the font: no broadcast is needed.
  gdi::RemoveFontResource(setup_.ProgramDir + kFontFile);
  vcl::Application().Terminate();
}

void TfrmMain::MinimizeToTray() {
  vcl::Application().Minimize();
  // Without a notification area a hidden window could not be brought back:
  // it stays iconified instead.
  if (desktop::IsTrayAvailable()) Hide();
  if (meterBridge_) meterBridge_->Shut();
}

void TfrmMain::RestoreFromTray() {
  Show();
  if (meterState_.open) meterBridge_->Open();
  vcl::Application().Restore();
  BringToFront();
}

void TfrmMain::BringForward() {
  if (!Visible() || WindowState() == vcl::TWindowState::wsMinimized) {
    RestoreFromTray();
  } else {
    BringToFront();
  }
}

void TfrmMain::WMTrayCallback(win::TMessage& Message) {
  if (!IsLeftClick(Message.LParam)) return;
  if (Visible()) {
    MinimizeToTray();
  } else {
    RestoreFromTray();
  }
}

// Ctrl+Q closes as the close button does; the menu's own keys are its items'.
void TfrmMain::FormKeyDown(vcl::TObject* Sender, vcl::TKey& Key, vcl::TShiftState Shift) {
  if ((Shift & (vcl::ssCtrl | vcl::ssAlt | vcl::ssShift)) != vcl::ssCtrl || Key != 'Q') return;
  Key = 0;
  btCloseClick(Sender);
}

void TfrmMain::btCloseClick(vcl::TObject*) {
  CloseApp();
}

void TfrmMain::btMinimizeClick(vcl::TObject*) {
  MinimizeToTray();
}

void TfrmMain::btOptionsClick(vcl::TObject*) {
  const gdi::TPoint at = vcl::CursorPos();
  mOptionsMenu.Popup(at.X, at.Y);
}

void TfrmMain::AppActivate(vcl::TObject*) {
  if (console_) console_->Configuration.AppActivate();
}

void TfrmMain::WMDriverNotify(win::TMessage& Message) {
  console_->WMDriverNotify(static_cast<std::uint32_t>(Message.WParam),
                           static_cast<std::int32_t>(Message.LParam));
}

void TfrmMain::ReadLastState() {
  console_->Layout.ReadLastState(setup_.RegistryPath);
}

void TfrmMain::SaveLastState() {
  console_->Layout.SaveLastState(setup_.RegistryPath, console_->SoloMute.SoloOwner, SkinName);
}

// ---- Dragging the borderless window by its face ----

void TfrmMain::FormMouseDown(vcl::TObject*, vcl::TMouseButton Button, vcl::TShiftState, int, int) {
  if (Button != vcl::TMouseButton::mbLeft) return;
  drag_.MouseDown(vcl::CursorPos(), desktop::DesktopWorkArea());
}

void TfrmMain::FormMouseMove(vcl::TObject*, vcl::TShiftState, int, int) {
  if (!drag_.Dragging()) return;
  const gdi::TPoint to = drag_.MouseMove(vcl::CursorPos(), BoundsRect());
  SetBounds(to.X, to.Y, Width(), Height());
  DockMeterBridge();
}

void TfrmMain::FormMouseUp(vcl::TObject*, vcl::TMouseButton Button, vcl::TShiftState, int, int) {
  if (Button == vcl::TMouseButton::mbLeft) drag_.MouseUp();
}

}  // namespace faderon
