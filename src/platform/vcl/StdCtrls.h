// The text label and the progress gauge: plain graphic controls of the
// toolkit, drawn over the window with the LCD font.
#pragma once

#include <string>

#include "platform/vcl/Controls.h"

namespace vcl {

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TWinControl* AOwner);

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  // A transparent label leaves what lies under it and draws only its text.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  const gdi::TFont& Font() const { return font_; }
  void SetFont(const gdi::TFont& value);
  void SetFontColor(TColor value);

  void Paint() override;

 private:
  void Changed();
  std::string caption_;
  bool transparent_ = false;
  TColor color_ = gdi::RGB(0xF0, 0xF0, 0xF0);
  gdi::TFont font_;
};

// A horizontal bar that fills with Progress between MinValue and MaxValue and
// shows the percentage done as text.
class TGauge : public TGraphicControl {
 public:
  explicit TGauge(TWinControl* AOwner);

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetProgress(int value);
  void AddProgress(int value) { SetProgress(progress_ + value); }
  // Whole percent done, 0 to 100.
  int PercentDone() const;

  TColor ForeColor() const { return fore_; }
  TColor BackColor() const { return back_; }
  TColor Color() const { return color_; }
  void SetForeColor(TColor value);
  void SetBackColor(TColor value);
  // The frame's colour.
  void SetColor(TColor value);
  const gdi::TFont& Font() const { return font_; }
  void SetFont(const gdi::TFont& value);

  void Paint() override;

 private:
  void Changed();
  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
  TColor fore_ = gdi::clBlack;
  TColor back_ = gdi::clWhite;
  TColor color_ = gdi::clBlack;
  gdi::TFont font_;
};

}  // namespace vcl
