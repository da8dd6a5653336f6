// The console's one window: a borderless form painted from the skin. It owns
// every control, the menus and dialogs, and one console object, and connects
// each control's event to its console handler. Its methods are defined across
// files by concern: lifecycle, tray, title bar and dragging; the controls'
// design; handing the skin to the kit; the wiring to the console.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/FacePicture.h"
#include "console/MeterBridgeWindow.h"
#include "console/WindowDrag.h"
#include "controls/GraphicCBW_RQ.h"
#include "controls/GraphicEQ_RQ.h"
#include "controls/GraphicKnob_RQ.h"
#include "controls/GraphicLabel_RQ.h"
#include "controls/GraphicP2Button_RQ.h"
#include "controls/GraphicPanMeter_RQ.h"
#include "controls/GraphicQButton_RQ.h"
#include "controls/GraphicQuadPad_RQ.h"
#include "controls/GraphicSlider_RQ.h"
#include "controls/GraphicSwitch_RQ.h"
#include "controls/GraphicTextButton_RQ.h"
#include "controls/GraphicVRXButton_RQ.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "settings/Snapshots.h"
#include "shell/FormControls.h"
#include "skin/SkinGeometry.h"

namespace faderon {

using device::TVrx64;
using device::TVRXCodecMixer;
using kit::TGraphicCBW_RQ;
using kit::TGraphicControl_RQ;
using kit::TGraphicEQ_RQ;
using kit::TGraphicKnob_RQ;
using kit::TGraphicLabel_RQ;
using kit::TGraphicP2Button_RQ;
using kit::TGraphicPanMeter_RQ;
using kit::TGraphicQButton_RQ;
using kit::TGraphicQuadPad_RQ;
using kit::TGraphicSlider_RQ;
using kit::TGraphicSwitch_RQ;
using kit::TGraphicTextButton_RQ;
using kit::TGraphicVRXButton_RQ;
using vcl::TGauge;
using vcl::TLabel;

// What the window is made with, besides the skin picture.
struct TConsoleSetup {
  std::string ProgramDir;         // holds Skins/, Resources/, Presets/ (trailing separator)
  std::string SkinName;           // file name of the loaded skin
  std::vector<std::string> Args;  // command-line arguments after the program's name
  std::string RegistryPath;       // the settings store; empty: the user's own
  std::string UserDir;            // the user's data folder (Skins/, Presets/), trailing separator
  bool OpenMeters = false;        // open the meter bridge whatever the last run left
};

class TfrmMain : public vcl::TForm {
 public:
  // Takes the loaded skin (grown by its work rows) and runs FormCreate.
  TfrmMain(std::unique_ptr<gdi::TBitmap> skin, TConsoleSetup setup);
  // FormDestroy.
  ~TfrmMain() override;

  // ---- Controls (kit and toolkit), menus and dialogs ----
#define FADERON_DECLARE_CONTROL(cls, name) cls* name = nullptr;
  FADERON_FORM_CONTROLS(FADERON_DECLARE_CONTROL)
#undef FADERON_DECLARE_CONTROL

  vcl::TPopupMenu mOptionsMenu;
  vcl::TMenuItem* miLoadMixer = nullptr;
  vcl::TMenuItem* miSaveMixer = nullptr;
  vcl::TMenuItem* N1 = nullptr;
  vcl::TMenuItem* miLoadSkin = nullptr;
  vcl::TMenuItem* N2 = nullptr;
  vcl::TMenuItem* miUndo = nullptr;
  vcl::TMenuItem* miRedo = nullptr;
  vcl::TOpenDialog dlgOpenDialog;
  vcl::TSaveDialog dlgSaveDialog;
  vcl::TOpenDialog dlgSkinLoad;
  // The console's pop-up menus, opened by the right button on their controls.
  vcl::TPopupMenu mStripMenu;
  vcl::TPopupMenu mQuadMenu;
  vcl::TPopupMenu mPanMenu;
  vcl::TPopupMenu mMuteMenu;
  vcl::TPopupMenu mReverbMenu;
  vcl::TPopupMenu mChorusMenu;
  vcl::TPopupMenu mEchoMenu;
  vcl::TTimer tiTimerClip;

  // ---- Lifecycle, tray, title bar, dragging (shell/) ----
  void FormCreate();
  void FormDestroy();
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormPaint(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                     int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                   int Y);
  // Ctrl+Q closes, as the close button does.
  void FormKeyDown(vcl::TObject* Sender, vcl::TKey& Key, vcl::TShiftState Shift);
  void CloseApp();
  void MinimizeToTray();
  void RestoreFromTray();
  // A later start asked this one to come forward.
  void BringForward();
  void WMTrayCallback(win::TMessage& Message);
  void btCloseClick(vcl::TObject* Sender);
  void btMinimizeClick(vcl::TObject* Sender);
  void btOptionsClick(vcl::TObject* Sender);
  void AppActivate(vcl::TObject* Sender);

  // ---- Skin layout ----
  void CutSkin();
  void ProbeSkinColours();

  // ---- The console ----
  console::TConsole& Console() {
    return *console_;
  }
  const console::TConsoleControls& Controls() const {
    return controls_;
  }
  void RefreshFromCard() {
    console_->RefreshFromCard();
  }
  void LayoutStrips() {
    console_->Layout.LayoutStrips();
  }
  void ReadLastState();
  void SaveLastState();
  void WMDriverNotify(win::TMessage& Message);
  // The card service went away (WParam 0) or a new one was joined (1).
  void WMCardService(win::TMessage& Message);
  void SetMixingControlsEnabled(bool enabled);

  // ---- Settings files, dropped files and skins ----
  void RegisterFileType();
  bool LoadCommandLineFile();
  // Told why a file was refused, before the user is.
  using TRefusalHook = std::function<void(const std::string& why)>;
  // True when the file was read and sent to the card completely.
  bool LoadMixerSetting(const std::string& FileName, const TRefusalHook& refused = {});
  void SetLoadMeterVis(bool Visible);
  // False, with a message, when the file is no readable picture: the skin in
  // use then stays.
  bool LoadSkinFile(const std::string& path);
  // Makes the skin file's name find its picture at the next start, copying
  // it into the user's skin folder when it lies elsewhere; false with why.
  bool KeepSkinFindable(const std::string& path, const std::string& name, std::string& reason);
  void RenderAllControls();
  void MMMixmControlChange(win::TMessage& Message);
  void WMDropFiles(win::TMessage& Message);
  // A later start was given `file` (empty: none): come forward and load it
  // as if it had been dropped; `refused` hears why it was not loaded.
  void OpenFromAnotherStart(
      const std::string& file, const TRefusalHook& refused = [](auto&) {});
  void miLoadMixerClick(vcl::TObject* Sender);
  void miSaveMixerClick(vcl::TObject* Sender);
  void miLoadSkinClick(vcl::TObject* Sender);

  // ---- Snapshots (shell/Snapshots.cpp) ----
  vcl::TMenuItem* miSnapshots = nullptr;
  vcl::TMenuItem* miCompareSnapshot = nullptr;
  // The "Snapshots" submenu: Recall and Store per slot, with their keys.
  void CreateSnapshotMenu();
  // Each shows why in a message when refused (an empty slot, a card that
  // is gone) and answers false. A recall is one move, and remembers the
  // mix as it was for the comparison.
  bool RecallSnapshot(int slot);
  bool StoreSnapshot(int slot);
  // Between the last recalled snapshot and the mix as it was before it.
  bool CompareWithLastRecall();

  // ---- Meter bridge (shell/Meters.cpp) ----
  vcl::TMenuItem* miMeters = nullptr;
  void miMetersClick(vcl::TObject* Sender);
  void SetMeterBridgeOpen(bool open);
  // Under the console, unless the user placed the bridge elsewhere.
  void DockMeterBridge();
  void SaveMeterBridgeState();
  console::TMeterBridgeWindow* MeterBridge() const {
    return meterBridge_.get();
  }

  // ---- Console-wide state ----
  std::unique_ptr<gdi::TBitmap> SkinPicture;
  std::unique_ptr<console::TFacePicture> FacePicture;
  std::unique_ptr<TVrx64> Vrx;
  std::unique_ptr<TVRXCodecMixer> CodecMixer;
  std::string SkinName;
  const TWindowDrag& Drag() const {
    return drag_;
  }
  // The control of that name; nullptr when there is none.
  vcl::TControl* FindComponent(const std::string& name) const;
  // The control of that name and class. A missing or other one means the
  // control tables and the form disagree: a logic_error names it.
  template <class T>
  T* Control(const std::string& name) const {
    vcl::TControl* found = FindComponent(name);
    if (found == nullptr) throw std::logic_error("the window has no control named " + name);
    auto* control = dynamic_cast<T*>(found);
    if (control == nullptr) {
      throw std::logic_error("the window's control " + name + " is not of the class wired to it");
    }
    return control;
  }

  // How CutSkin places one skinned control.
  struct TPlacement {
    const skin::ControlGeometry* geometry;
    std::function<void(gdi::TPoint)> SetBackOrigin;
    std::function<void(gdi::TPoint)> SetInstanceSpriteOrigin;  // empty: class has none
  };

 private:
  void CreateControls();
  void DesignControls();
  void CreateMenu();
  void CreatePopupMenus();
  void DesignDialogs();
  void FillControlGroups();
  void FillMixStrip(console::TMixStrip& strip, const std::string& s, const std::string& quad,
                    bool hasMute, bool hasPitch) const;
  void ConnectHandlers();
  void ConnectStrips();
  void ConnectVoiceChannels();
  void ConnectEffects();
  void ConnectClock();
  void PlaceControlsOf(skin::ControlClass cls);
  void FillDropDownList(const skin::DropDownList& list);
  template <class T>
  T* Make(const char* name);

  TConsoleSetup setup_;
  console::TConsoleControls controls_;
  std::unique_ptr<console::TConsole> console_;
  std::map<std::string, vcl::TControl*> components_;
  std::vector<TPlacement> placements_;
  gdi::TBitmap icon_;
  // The controls switched off while no card answers, to switch on again.
  std::vector<vcl::TControl*> disabledWhileNoCard_;
  TWindowDrag drag_;
  void CreateMeterBridge();
  std::unique_ptr<console::TMeterBridgeWindow> meterBridge_;
  console::TMeterBridgeState meterState_;
  std::unique_ptr<settings::TSnapshots> snapshots_;
  // The last recall: the snapshot and the mix before it, as settings files,
  // and which of the two the card holds.
  struct TComparison {
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> recalled;
    bool hearingRecalled = true;
  };
  std::optional<TComparison> comparison_;
  void ShowSnapshotNames();
  bool ApplyMix(const std::vector<std::uint8_t>& file);
};

}  // namespace faderon
