// The meter bridge's window: borderless, in the skin's colours and the LCD
// face, one meter per shown strip beside a dBFS scale, moved by dragging.
// While open it asks the card for its meters about 30 times a second, draws
// only the meters whose face changed, and asks only now and then while the
// card is silent.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "console/MeterBridge.h"
#include "console/WindowDrag.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"

namespace console {

inline constexpr const char* kMeterBridgeTitle = "VRX Faderon - Meters";

struct TMeterColours {
  gdi::TColor back = gdi::RGB(0x33, 0x33, 0x33);
  gdi::TColor text = gdi::RGB(0xC0, 0xC0, 0xC0);  // names, scale, peak figures
  gdi::TColor unlit = gdi::RGB(0x10, 0x10, 0x10);
  gdi::TColor peak = gdi::RGB(0x40, 0xE0, 0x40);
  gdi::TColor rms = gdi::RGB(0x20, 0x90, 0x20);
  gdi::TColor hold = gdi::RGB(0xFF, 0xFF, 0xFF);
  gdi::TColor clip = gdi::RGB(0xFF, 0x30, 0x30);
};

class TMeterBridgeWindow : public vcl::TForm {
 public:
  using TClock = std::function<double()>;  // seconds
  explicit TMeterBridgeWindow(TMeterAsk ask, TClock clock = SteadySeconds);
  ~TMeterBridgeWindow() override;

  void SetColours(const TMeterColours& colours);
  // Rebuilds the meters for the shown strips and fits the window to them.
  void FollowStrips(const skin::TStripTable& table);
  // Shows the window and starts asking; hides it and stops.
  void Open();
  void Shut();
  bool IsOpen() const { return Visible(); }

  // One frame now: what the timer runs.
  void Frame();
  TMeterBridge& Bridge() { return bridge_; }
  // Meters drawn so far (a meter whose face did not change is not drawn).
  int MeterPaints() const { return meterPaints_; }
  // Runs after the user dragged the window to a new place.
  std::function<void()> OnMoved;

  void Paint() override;
  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

 private:
  class TMeterControl;
  static double SteadySeconds();
  void PaintScale(gdi::TCanvas& canvas);

  TMeterBridge bridge_;
  TClock clock_;
  TMeterColours colours_;
  std::vector<TMeterControl*> meters_;  // owned by the form
  vcl::TTimer timer_;
  faderon::TWindowDrag drag_;
  bool moved_ = false;
  int meterPaints_ = 0;
};

}  // namespace console
