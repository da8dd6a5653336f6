// The vertical fader: Max at the top, Min at the bottom.
#pragma once

#include "controls/GraphicTrack_RQ.h"

namespace kit {

using TGraphicSlider_RQ_ChangeEvent = TGraphicTrack_RQ::TChangeEvent;

class TGraphicSlider_RQ : public TGraphicTrack_RQ {
 public:
  explicit TGraphicSlider_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  using TGraphicControl_RQ::SetInstanceSpriteOrigin;

  // Setting the value it already has does nothing.
  void SetCurrent(int value) override;
  std::uint8_t KnobOffsetY() const { return knob_grab_; }
  std::uint8_t KnobHeight() const { return knob_size_; }
  // Take effect at the next placement.
  void SetKnobOffsetY(std::uint8_t value) { knob_grab_ = value; }
  void SetKnobHeight(std::uint8_t value) { knob_size_ = value; }

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }

 private:
  static inline gdi::TPoint class_sprite_origin_{};
};

}  // namespace kit
