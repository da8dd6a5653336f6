// The strip selector buttons: a toggle like the VRX button with a text that
// shifts with the pressed-in picture and changes colour.
#pragma once

#include <string>

#include "controls/GraphicButtonBase_RQ.h"

namespace kit {

using TGraphicTextButton_RQ_ClickEvent = TToggleClickEvent;

// The text position is cached in text_x_ and text_y_. ShowState and the setters keep it at the
// margins plus, while pushed, the move offsets.
class TGraphicTextButton_RQ : public TGraphicToggleButton_RQ {
 public:
  explicit TGraphicTextButton_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  // These colours are static and shared by all text buttons.
  static void SetPushedTextColor(gdi::TColor colour) { pushed_colour_ = colour; }
  static void SetReleasedTextColor(gdi::TColor colour) { released_colour_ = colour; }

  const std::string& Text() const { return text_; }
  // Stores the text and redraws once placed; the text position does not depend on the text.
  void SetText(const std::string& value);
  std::uint8_t MarginLeft() const { return margin_left_; }
  std::uint8_t MarginTop() const { return margin_top_; }
  std::uint8_t MoveRight() const { return move_right_; }
  std::uint8_t MoveDown() const { return move_down_; }
  void SetMarginLeft(std::uint8_t value);
  void SetMarginTop(std::uint8_t value);
  // These change the text position only while pushed, since the released position holds no move.
  void SetMoveRight(std::uint8_t value);
  void SetMoveDown(std::uint8_t value);
  // The position where Render draws the text.
  gdi::TPoint TextPos() const { return {text_x_, text_y_}; }

  void Render() override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  void ShowState(bool on) override;

 private:
  static inline gdi::TPoint class_sprite_origin_{};
  static inline gdi::TColor pushed_colour_ = gdi::RGB(0, 255, 255);
  static inline gdi::TColor released_colour_ = gdi::RGB(254, 254, 254);

  std::string text_ = "TXT";
  std::uint8_t margin_left_ = 4;
  std::uint8_t margin_top_ = 2;
  std::uint8_t move_right_ = 1;
  std::uint8_t move_down_ = 1;
  // These start equal to the margins, which is the released state's position.
  std::uint8_t text_x_ = 4;
  std::uint8_t text_y_ = 2;
};

}  // namespace kit
