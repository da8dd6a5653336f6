/*
 * Builds Qt menus from trees of TMenuItem. Popup rebuilds a fresh QMenu from the visible items on
 * each call, while ActivateShortCuts attaches one QShortcut to a window's widget for each item
 * with a key sequence. Both routes end in TMenuItem::Click. TPopupMenu keeps a guarded pointer to
 * its last QMenu so it can close it, test it or delete it.
 */
#include "platform/vcl/Menus.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QShortcut>

#include "platform/vcl/VclPrivate.h"

namespace vcl {

TMenuItem::TMenuItem(std::string caption, TNotifyEvent onClick)
    : Caption(std::move(caption)), OnClick(std::move(onClick)) {}

void TMenuItem::Click() {
  // A disabled item ignores clicks, including shortcut activations, which do not test Enabled
  // themselves.
  if (Enabled && OnClick) OnClick(this);
}

TMenuItem* TMenuItem::Add(std::string caption, TNotifyEvent onClick) {
  items_.push_back(std::make_unique<TMenuItem>(std::move(caption), std::move(onClick)));
  return items_.back().get();
}

namespace {

void AddItems(QMenu& menu, const std::vector<std::unique_ptr<TMenuItem>>& items) {
  for (const auto& item : items) {
    // Hidden items and all their subitems are left out of the menu.
    if (!item->Visible) continue;
    if (item->IsSeparator()) {
      menu.addSeparator();
      continue;
    }
    if (!item->Items().empty()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(item->Caption));
      sub->setEnabled(item->Enabled);
      AddItems(*sub, item->Items());
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item->Caption));
    action->setEnabled(item->Enabled);
    // Only a checked item is made checkable, so an unchecked one shows no check box.
    action->setCheckable(item->Checked);
    action->setChecked(item->Checked);
    if (!item->ShortCut.empty()) {
      action->setShortcut(QKeySequence(QString::fromStdString(item->ShortCut)));
      action->setShortcutVisibleInContextMenu(true);
    }
    TMenuItem* chosen = item.get();
    // Queued, so the handler runs after the menu has gone, as after a menu command.
    QObject::connect(
        action, &QAction::triggered, qApp, [chosen] { chosen->Click(); }, Qt::QueuedConnection);
  }
}

void AddShortCuts(QWidget* widget, const std::vector<std::unique_ptr<TMenuItem>>& items) {
  for (const auto& item : items) {
    // Recurses first, so subitems get shortcuts even under a hidden or disabled parent; Visible is
    // not consulted here.
    AddShortCuts(widget, item->Items());
    if (item->ShortCut.empty()) continue;
    // The shortcut is a child of the widget and dies with it; each call adds another shortcut for
    // every key sequence.
    auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(item->ShortCut)), widget);
    TMenuItem* chosen = item.get();
    QObject::connect(shortcut, &QShortcut::activated, [chosen] { chosen->Click(); });
  }
}

}  // namespace

struct TPopupMenu::Impl {
  QPointer<QMenu> menu;
  // Deleting through the QPointer does nothing if the menu has already deleted itself on close.
  ~Impl() { delete menu.data(); }
};

TPopupMenu::TPopupMenu() : impl_(std::make_unique<Impl>()) {}
TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Add(std::string caption, TNotifyEvent onClick) {
  items_.push_back(std::make_unique<TMenuItem>(std::move(caption), std::move(onClick)));
  return items_.back().get();
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  // The previous menu, if it still exists, is deleted before a new one is built, so each
  // TPopupMenu has at most one QMenu.
  delete impl_->menu.data();
  auto* menu = new QMenu();
  // The menu frees itself once closed; the QPointer then reads null, so IsOpen answers false.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AddItems(*menu, items_);
  impl_->menu = menu;
  menu->popup(QPoint(x, y));
}

void TPopupMenu::ActivateShortCuts(TWinControl& window) {
  AddShortCuts(detail::ControlAccess::Widget(window), items_);
}

void TPopupMenu::CloseUp() {
  if (impl_->menu) impl_->menu->close();
}

bool TPopupMenu::IsOpen() const {
  return impl_->menu && impl_->menu->isVisible();
}

namespace detail {

// The control is recorded before Popup so OnPopup can read which control asked.
void PopupAt(TPopupMenu& menu, TControl* component, int x, int y) {
  menu.PopupComponent = component;
  menu.Popup(x, y);
}

}  // namespace detail

}  // namespace vcl
