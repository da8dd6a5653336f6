// The surround panner: a handle dragged over a 40 x 40 field; left/right and
// front/back values, lines to the field's corners and the share of each
// corner as numbers. It draws through DrawPad.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "controls/GraphicControl_RQ.h"

namespace kit {

using TGraphicQuadPad_RQ_ChangeEvent =
    std::function<void(vcl::TObject* Sender, int ValueLR, int ValueFB)>;

// Top-left, top-right, bottom-left, bottom-right.
using TDisplayText = std::array<std::string, 4>;

class TGraphicQuadPad_RQ : public TGraphicControl_RQ {
 public:
  explicit TGraphicQuadPad_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  static void SetTextColor(gdi::TColor colour) { text_colour_ = colour; }
  static void SetLineColor(gdi::TColor colour) { line_colour_ = colour; }

  int MaxLR() const { return max_lr_; }
  int MaxFB() const { return max_fb_; }
  int CurrentLR() const { return current_lr_; }
  int CurrentFB() const { return current_fb_; }
  // A maximum of 0 is refused (it would leave no step per pixel).
  void SetMaxLR(int value);
  void SetMaxFB(int value);
  // Move the handle; never fire OnChange.
  void SetCurrentLR(int value);
  void SetCurrentFB(int value);

  TGraphicQuadPad_RQ_ChangeEvent OnChange;

  void DrawPad();
  void Render() override { DrawPad(); }

  gdi::TPoint Handle() const { return handle_; }
  const TDisplayText& CornerTexts() const { return corners_; }

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void DblClick() override;
  // Up and Down move to the front and back (Page Up and Page Down ten),
  // Left and Right, Home and End across; Return centres, as a double click.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  // A notch moves the handle one unit the way the wheel turns: up to the
  // front, down to the back; with Shift, up to the right, down to the left.
  bool WheelStep(vcl::TShiftState Shift, int notch) override;

 private:
  void RecomputeCorners();
  void FollowPointer(int x, int y);
  void Report();
  // Moves by whole units, inside the field, and reports a change.
  void MoveBy(int lr, int fb);
  void Centre();

  static inline gdi::TPoint class_sprite_origin_{};
  static inline gdi::TColor text_colour_ = gdi::RGB(136, 254, 255);
  static inline gdi::TColor line_colour_ = gdi::clBlack;

  int max_lr_ = 128;
  int max_fb_ = 128;
  int current_lr_ = 0;
  int current_fb_ = 0;
  float centre_lr_ = 64;
  float centre_fb_ = 64;
  float position_lr_ = 64;
  float position_fb_ = 64;
  float step_lr_ = 3.2f;
  float step_fb_ = 3.2f;
  float corner_factor_ = 1.0f / 64;
  gdi::TPoint handle_{24, 37};
  TDisplayText corners_;
  bool dragging_ = false;
  bool double_clicked_ = false;
  bool pointer_outside_ = true;
};

}  // namespace kit
