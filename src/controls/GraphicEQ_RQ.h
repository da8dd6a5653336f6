// The equalizer editor: four draggable points (two in two-band mode) joined
// by a curve over the 0 dB baseline; x picks a frequency code from fixed
// tables, y a gain code (64 = 0 dB, 0.5 dB per pixel). It only edits and
// shows: every drag is reported through OnChange.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/GraphicControl_RQ.h"

namespace kit {

using TGraphicEQ_RQ_ChangeEvent = std::function<void(
    vcl::TObject* Sender, std::uint8_t Spot, std::uint8_t FreqLB, std::uint8_t FreqMLB,
    std::uint8_t FreqMHB, std::uint8_t FreqHB, std::uint8_t GainLB, std::uint8_t GainMLB,
    std::uint8_t GainMHB, std::uint8_t GainHB)>;

// Four texts, one per point.
using TEQBandsString = std::array<std::string, 4>;

class TGraphicEQ_RQ : public TGraphicControl_RQ {
 public:
  explicit TGraphicEQ_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }

  bool Band2() const { return band2_; }
  std::uint8_t FreqLB() const { return freq_[0]; }
  std::uint8_t FreqMLB() const { return freq_[1]; }
  std::uint8_t FreqMHB_LB() const { return freq_[2]; }
  std::uint8_t FreqHB() const { return freq_[3]; }
  std::uint8_t VolLB() const { return vol_[0]; }
  std::uint8_t VolMLB() const { return vol_[1]; }
  std::uint8_t VolMHB_LB() const { return vol_[2]; }
  std::uint8_t VolHB() const { return vol_[3]; }
  bool Active() const { return active_; }

  // No setter fires OnChange; codes are limited to 0..127.
  void SetBand2(bool value);
  void SetFreqLB(int code) { SetFreq(0, code); }
  void SetFreqMLB(int code) { SetFreq(1, code); }
  void SetFreqMHB_LB(int code) { SetFreq(2, code); }
  void SetFreqHB(int code) { SetFreq(3, code); }
  void SetVolLB(int code) { SetVol(0, code); }
  void SetVolMLB(int code) { SetVol(1, code); }
  void SetVolMHB_LB(int code) { SetVol(2, code); }
  void SetVolHB(int code) { SetVol(3, code); }
  void SetActive(bool value);
  void SetBands(int freqLB, int freqMLB, int freqMHB_LB, int freqHB, int volLB, int volMLB,
                int volMHB_LB, int volHB);
  void SetTextColor(gdi::TColor colour);
  // Pure blue is the curve drawing's transparent key: it is kept as (1, 0, 255).
  void SetCurveColor(gdi::TColor colour);
  gdi::TColor CurveColor() const { return curve_colour_; }

  TGraphicEQ_RQ_ChangeEvent OnChange;

  // Point i (0..3): top-left corner of its 5 x 5 square.
  gdi::TPoint Point(int i) const { return points_[i]; }
  float Gain(int i) const { return gains_[i]; }
  std::uint8_t Spot() const { return spot_; }
  const TEQBandsString& FreqTexts() const { return freq_texts_; }
  const TEQBandsString& GainTexts() const { return gain_texts_; }

  void Render() override;
  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  // While active, the keys move one point as a drag does: Up and Down by
  // half a decibel (Page Up and Page Down five), Left and Right to the next
  // frequency, Home and End as far as its neighbours let it; Space takes the
  // next point, Return resets all as a double click does.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;
  // The point the keys move (0..3).
  int KeyPoint() const { return key_point_; }

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  void Placing() override { UpdateTexts(); }

 private:
  void SetFreq(int i, int code);
  void SetVol(int i, int code);
  void PlaceFreq(int i, int code);
  void PlaceVol(int i, int code);
  void RecomputeGains();
  void Changed();
  void UpdateTexts();
  bool Shown(int i) const { return !band2_ || i >= 2; }
  int HitPoint(int x, int y) const;
  void DragTo(int x, int y);
  // Point i at (x, y) as far as it may go: on a frequency's place, between
  // its neighbours, inside the gain range.
  gdi::TPoint Snapped(int i, int x, int y) const;
  // Codes, texts and picture follow the points; the change is reported.
  void Moved();
  // Moves the key point as a drag to (x, y) would.
  void MoveKeyPoint(int x, int y);
  // The next x left (-1) or right (+1) of the key point that is another frequency.
  int NextFrequencyX(int direction) const;
  void Reset();
  void DeriveCodes();
  void Report();
  void DrawCurve(gdi::TCanvas& canvas, int dx, int dy) const;
  void DrawPoints(gdi::TCanvas& canvas, int dx, int dy) const;
  void DrawWithoutPictures();

  static inline gdi::TPoint class_sprite_origin_{};

  bool band2_ = false;
  bool active_ = true;
  std::array<std::uint8_t, 4> freq_{8, 22, 65, 43};
  std::array<std::uint8_t, 4> vol_{64, 64, 64, 64};
  std::array<gdi::TPoint, 4> points_{};
  std::array<float, 4> gains_{};
  std::uint8_t spot_ = 0;
  int key_point_ = 0;
  bool dragging_ = false;
  gdi::TPoint grab_;
  TEQBandsString freq_texts_;
  TEQBandsString gain_texts_;
  std::array<std::int16_t, 8> text_x_{};  // frequency texts, then gain texts
  gdi::TColor text_colour_ = gdi::RGB(136, 254, 255);
  gdi::TColor curve_colour_ = gdi::clBlack;
  // The render's scratch picture, kept between renders: each render covers
  // all of it with the active frame first, so it is never made or cleared again.
  gdi::TBitmap scratch_;
};

}  // namespace kit
