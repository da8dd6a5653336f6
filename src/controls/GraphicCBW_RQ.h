// The skinned selection box: shows the selected entry and, when its arrow
// area is clicked, opens its list window under (or above) itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/SimpleCBWindow.h"
#include "controls/WindowControl_RQ.h"

namespace kit {

using TItemChanged = std::function<void(vcl::TObject* Sender, int Item)>;

class TGraphicCBW_RQ : public TWindowControl_RQ {
 public:
  explicit TGraphicCBW_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  static void SetListColor(gdi::TColor colour) { TSimpleCBWindow::SetListColor(colour); }
  static void SetHighlightColor(gdi::TColor colour) { TSimpleCBWindow::SetHighlightColor(colour); }
  // The box text and the list text.
  static void SetTextColor(gdi::TColor colour);
  using TWindowControl_RQ::SetInstanceSpriteOrigin;

  // Appends an entry and moves ActiveItem one on, to show the new entry (no drawing).
  void AddItem(const std::string& text);
  int ActiveItem() const { return active_item_; }
  // Shows that entry (an empty text outside the list); never fires OnItemChange.
  void SetActiveItem(int index);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& items) { items_ = items; }

  TItemChanged OnItemChange;

  bool IsOpen() const { return open_; }
  const std::string& ShownText() const { return shown_text_; }
  TSimpleCBWindow& ListWindow() { return *list_; }

  void Render() override;
  void Click() override;
  // The entries; picking one is as picking it from the list.
  vcl::TAccessState AccessState() const override;
  void AccessSetValue(int value) override;
  // Space opens the list at the selected entry; Up and Down pick the entry
  // above or below, Home and End the first and the last, as the list does.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  void Placing() override;
  // A notch picks the entry above (up) or below (down) the selected one, as
  // picking it from the list does; the ends of the list stop it.
  bool WheelStep(vcl::TShiftState Shift, int notch) override;

 private:
  void OpenList();
  void Closed();
  void Selected(int row);
  // Picks an entry inside the list, when it is another.
  void Pick(int row);

  static inline gdi::TPoint class_sprite_origin_{};
  static inline gdi::TColor text_colour_ = gdi::clBlack;
  static constexpr int kArrowWidth = 13;

  int active_item_ = 0;
  std::vector<std::string> items_;
  bool open_ = false;
  std::string shown_text_;
  TSimpleCBWindow* list_;  // owned through the toolkit's ownership
};

}  // namespace kit
