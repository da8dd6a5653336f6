// The horizontal twin of the fader (pan and pitch faders, two-position
// switches): Min at the left, Max at the right.
#pragma once

#include "controls/GraphicTrack_RQ.h"

namespace kit {

using TGraphicSwitch_RQ_ChangeEvent = TGraphicTrack_RQ::TChangeEvent;

class TGraphicSwitch_RQ : public TGraphicTrack_RQ {
 public:
  explicit TGraphicSwitch_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  using TGraphicControl_RQ::SetInstanceSpriteOrigin;

  // Always stores and redraws, also when the value is unchanged.
  void SetCurrent(int value) override { StoreCurrent(value); }
  std::uint8_t KnobOffsetX() const { return knob_grab_; }
  std::uint8_t KnobWidth() const { return knob_size_; }
  // Take effect at the next placement.
  void SetKnobOffsetX(std::uint8_t value) { knob_grab_ = value; }
  void SetKnobWidth(std::uint8_t value) { knob_size_ = value; }

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }

 private:
  static inline gdi::TPoint class_sprite_origin_{};
};

}  // namespace kit
