// Popup menus: items with captions and click handlers; a caption of "-" is a
// separator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Types.h"

namespace vcl {

class TControl;
class TWinControl;

class TMenuItem : public TObject {
 public:
  explicit TMenuItem(std::string caption = {}, TNotifyEvent onClick = {});

  std::string Caption;
  std::string Name;
  bool Enabled = true;
  bool Visible = true;
  int Tag = 0;
  // Keys that choose the item without the menu, as "Ctrl+Shift+Z"; the menu
  // shows them beside the caption.
  std::string ShortCut;
  // Shown with a check mark.
  bool Checked = false;
  TNotifyEvent OnClick;

  bool IsSeparator() const { return Caption == "-"; }
  // Runs the item as a choice of the user would.
  void Click();

  // An item with items of its own opens them as a submenu; it owns them.
  TMenuItem* Add(std::string caption, TNotifyEvent onClick = {});
  const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }

 private:
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

class TPopupMenu : public TObject {
 public:
  TPopupMenu();
  ~TPopupMenu() override;

  // The menu owns its items; Add answers the item for further setting.
  TMenuItem* Add(std::string caption, TNotifyEvent onClick = {});
  const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }

  // Shows the menu with its top-left corner at the screen point and returns;
  // the chosen item's OnClick runs later, from the message loop.
  void Popup(int x, int y);
  // The items' shortcuts work while `window` is active (call once, after
  // the items are added).
  void ActivateShortCuts(TWinControl& window);
  // Closes the menu if it is open, choosing nothing.
  void CloseUp();
  bool IsOpen() const;

  // The control whose right click opened the menu last (null for Popup calls).
  TControl* PopupComponent = nullptr;
  TNotifyEvent OnPopup;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

}  // namespace vcl
