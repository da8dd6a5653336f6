/*
 * Shows the meter bridge as a borderless window with one child control per meter, drives
 * TMeterBridge from a timer, and lets the user drag the window. Each frame asks the bridge which
 * meters changed and invalidates only those controls. Painting a control marks its face drawn, so
 * a meter is not repainted until it changes again. The window itself paints the dB scale and the
 * status line, and the timer interval follows the bridge: short while the card sounds, long while
 * it is silent. Presses away from a clip mark are passed on in window coordinates, so a press on
 * any meter drags the whole bridge.
 */
#include "console/MeterBridgeWindow.h"

#include <array>

#include "platform/shell/Desktop.h"
#include "platform/vcl/Forms.h"

namespace console {

namespace L = meter_layout;

namespace {

// The scale figures in dB; each is placed through BarPixels so the ticks line up with the bars,
// and -30 sits 60 pixels above the foot.
constexpr std::array<int, 7> kScaleMarks = {0, -6, -12, -20, -30, -40, -60};

int BarFoot() {
  return L::kBarTop + L::kBarHeight;
}

// Text centred in [left, left + width).
void CentredText(gdi::TCanvas& canvas, int left, int width, int top, const std::string& text) {
  // The text is centred by half the spare width; text wider than the span starts to the left of
  // it.
  canvas.TextOut(left + (width - canvas.TextWidth(text)) / 2, top, text);
}

}  // namespace

// One meter's column: its name, clip mark, peak and RMS bars with the hold
// marker, and the peak figure. A click on the clip mark clears it; a press
// anywhere else drags the window.
class TMeterBridgeWindow::TMeterControl : public vcl::TGraphicControl {
 public:
  TMeterControl(TMeterBridgeWindow& window, int index)
      : vcl::TGraphicControl(&window), window_(window), index_(index) {
    // Each column stops at the top of the status line, so the window paints the status row itself.
    SetBounds(L::ColumnLeft(index), 0, L::kColumnWidth, L::kStatusTop);
    // Name and value are read when asked, so a description always follows the meter's current
    // state.
    OnDescribe = [this] {
      return vcl::TControlText{window_.bridge_.Meters().at(index_).name,
                               window_.bridge_.ValueText(index_)};
    };
  }

  void Paint() override {
    const TMeterColours& c = window_.colours_;
    const TMeterFace face = window_.bridge_.Face(index_);
    gdi::TCanvas& canvas = Canvas();
    canvas.Brush = {c.back, gdi::TBrushStyle::bsSolid};
    canvas.FillRect(ClientRect());
    canvas.Brush.Style = gdi::TBrushStyle::bsClear;
    canvas.Font.Color = c.text;
    CentredText(canvas, 0, Width(), L::kLabelTop, window_.bridge_.Meters().at(index_).label);
    canvas.Brush = {face.clip ? c.clip : c.unlit, gdi::TBrushStyle::bsSolid};
    canvas.FillRect(ClipMark());
    Bar(canvas, L::kPeakBarLeft, face.peak, c.peak);
    Bar(canvas, L::kRmsBarLeft, face.rms, c.rms);
    if (face.hold > 0) {
      canvas.Brush = {c.hold, gdi::TBrushStyle::bsSolid};
      // The hold marker is drawn downward from the hold height and cut off at the foot, so a hold
      // of 1 gives a one-pixel marker.
      const int top = BarFoot() - face.hold;
      canvas.FillRect({L::kPeakBarLeft, top, L::kPeakBarLeft + L::kBarWidth,
                       std::min(top + L::kHoldHeight, BarFoot())});
    }
    canvas.Brush.Style = gdi::TBrushStyle::bsClear;
    CentredText(canvas, 0, Width(), L::kPeakTextTop, face.peakText);
    // Marking the painted face drawn is what stops the next Frame from reporting this meter again
    // until its face changes.
    window_.bridge_.MarkDrawn(index_, face);
    ++window_.meterPaints_;
  }

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override {
    vcl::TGraphicControl::MouseDown(Button, Shift, X, Y);
    const gdi::TRect mark = ClipMark();
    // The hit area reaches 2 pixels past the clip mark on every side.
    const bool onMark =
        X >= mark.Left - 2 && X < mark.Right + 2 && Y >= mark.Top - 2 && Y < mark.Bottom + 2;
    if (Button == vcl::TMouseButton::mbLeft && onMark) {
      // Repaints only when the mark was lit; a click on the mark never starts a drag.
      if (window_.bridge_.ClickClip(index_)) Invalidate();
      return;
    }
    // The coordinates are shifted by the control's offset so the window receives its own
    // coordinates.
    window_.MouseDown(Button, Shift, X + Left(), Y + Top());
  }
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override {
    vcl::TGraphicControl::MouseMove(Shift, X, Y);
    window_.MouseMove(Shift, X + Left(), Y + Top());
  }
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override {
    vcl::TGraphicControl::MouseUp(Button, Shift, X, Y);
    window_.MouseUp(Button, Shift, X + Left(), Y + Top());
  }

 private:
  static gdi::TRect ClipMark() {
    return {L::kPeakBarLeft, L::kClipTop, L::kRmsBarLeft + L::kBarWidth,
            L::kClipTop + L::kClipHeight};
  }
  void Bar(gdi::TCanvas& canvas, int left, int lit, gdi::TColor colour) {
    const int right = left + L::kBarWidth;
    canvas.Brush = {window_.colours_.unlit, gdi::TBrushStyle::bsSolid};
    // The unlit part runs from the bar top down to the lit head, and the lit part fills from there
    // to the foot. Example: with 60 pixels lit, rows 25 to 85 are unlit and rows 85 to 145 are
    // lit.
    canvas.FillRect({left, L::kBarTop, right, BarFoot() - lit});
    canvas.Brush.Color = colour;
    canvas.FillRect({left, BarFoot() - lit, right, BarFoot()});
  }

  TMeterBridgeWindow& window_;
  int index_;
};

double TMeterBridgeWindow::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TMeterBridgeWindow::TMeterBridgeWindow(TMeterAsk ask, TClock clock)
    : bridge_(std::move(ask)), clock_(std::move(clock)) {
  SetCaption(kMeterBridgeTitle);
  SetBorderStyle(vcl::TBorderStyle::bsNone);
  SetOpaque(true);
  timer_.SetEnabled(false);
  timer_.SetInterval(kMeterFrameMs);
  timer_.OnTimer = [this](vcl::TObject*) { Frame(); };
  // Builds the first meter controls before any strips are known.
  FollowStrips(skin::TStripTable{});
}

TMeterBridgeWindow::~TMeterBridgeWindow() {
  timer_.SetEnabled(false);
}

void TMeterBridgeWindow::SetColours(const TMeterColours& colours) {
  colours_ = colours;
  SetColor(colours.back);
  Invalidate();
}

void TMeterBridgeWindow::FollowStrips(const skin::TStripTable& table) {
  // Rebuilds when the meter list changed, or when no controls exist yet; all controls are made
  // again because each holds a fixed index.
  if (!bridge_.FollowStrips(table) && !meters_.empty()) return;
  for (TMeterControl* meter : meters_) delete meter;
  meters_.clear();
  const int count = static_cast<int>(bridge_.Meters().size());
  for (int i = 0; i < count; ++i) meters_.push_back(new TMeterControl(*this, i));
  // The width follows the meter count but never falls below kMinWidth: two meters give 30+76+4 =
  // 110, which is widened to 140.
  SetBounds(Left(), Top(), L::BridgeWidth(count), L::kHeight);
  Invalidate();
}

void TMeterBridgeWindow::Open() {
  Show();
  // A frame runs at once so current levels are painted before the first tick.
  Frame();
  timer_.SetEnabled(true);
}

void TMeterBridgeWindow::Shut() {
  timer_.SetEnabled(false);
  // Cancelling the drag keeps a hidden window from moving on later mouse events.
  drag_.Cancel();
  Hide();
}

void TMeterBridgeWindow::Frame() {
  for (int index : bridge_.Frame(clock_())) meters_[index]->Invalidate();
  if (bridge_.TakeStatusChanged()) {
    Invalidate();
  }
  // The interval is set again on every frame, so it switches between 33 and 2000 ms as the sound
  // stops or starts.
  timer_.SetInterval(bridge_.NextFrameMs());
}

void TMeterBridgeWindow::Paint() {
  gdi::TCanvas& canvas = Canvas();
  canvas.Brush = {colours_.back, gdi::TBrushStyle::bsSolid};
  canvas.FillRect(ClientRect());
  PaintScale(canvas);
  canvas.Brush.Style = gdi::TBrushStyle::bsClear;
  canvas.Font.Color = colours_.text;
  canvas.TextOut(L::kScaleWidth, L::kStatusTop, bridge_.StatusText());
}

void TMeterBridgeWindow::PaintScale(gdi::TCanvas& canvas) {
  canvas.Font.Color = colours_.text;
  canvas.Brush.Style = gdi::TBrushStyle::bsClear;
  canvas.Pen.Color = colours_.text;
  for (int db : kScaleMarks) {
    const int y = BarFoot() - BarPixels(static_cast<float>(db), L::kBarHeight);
    const std::string text = std::to_string(db);
    // Each figure is right-aligned 6 pixels left of the scale edge and raised 6 pixels so it
    // centres on its tick.
    canvas.TextOut(L::kScaleWidth - 6 - canvas.TextWidth(text), y - 6, text);
    canvas.MoveTo(L::kScaleWidth - 4, y);
    canvas.LineTo(L::kScaleWidth, y);
  }
}

void TMeterBridgeWindow::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  vcl::TForm::MouseDown(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  // The drag works in screen cursor positions, bounded by the desktop work area.
  drag_.MouseDown(vcl::CursorPos(), desktop::DesktopWorkArea());
  moved_ = false;
}

void TMeterBridgeWindow::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  vcl::TForm::MouseMove(Shift, X, Y);
  if (!drag_.Dragging()) return;
  const gdi::TPoint to = drag_.MouseMove(vcl::CursorPos(), BoundsRect());
  // A drag position equal to the current place neither moves the window nor counts as a move.
  if (to.X == Left() && to.Y == Top()) return;
  SetBounds(to.X, to.Y, Width(), Height());
  moved_ = true;
}

void TMeterBridgeWindow::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  vcl::TForm::MouseUp(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft || !drag_.Dragging()) return;
  drag_.MouseUp();
  // OnMoved fires only after a drag that actually moved the window, so a plain press and release
  // reports no new place.
  if (moved_ && OnMoved) OnMoved();
}

}  // namespace console
