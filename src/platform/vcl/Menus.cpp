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
  if (Enabled && OnClick) OnClick(this);
}

struct TPopupMenu::Impl {
  QPointer<QMenu> menu;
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
  delete impl_->menu.data();
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const auto& item : items_) {
    if (!item->Visible) continue;
    if (item->IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(item->Caption));
    action->setEnabled(item->Enabled);
    if (!item->ShortCut.empty()) {
      action->setShortcut(QKeySequence(QString::fromStdString(item->ShortCut)));
      action->setShortcutVisibleInContextMenu(true);
    }
    TMenuItem* chosen = item.get();
    // Queued, so the handler runs after the menu has gone, as after a menu command.
    QObject::connect(
        action, &QAction::triggered, qApp, [chosen] { chosen->Click(); }, Qt::QueuedConnection);
  }
  impl_->menu = menu;
  menu->popup(QPoint(x, y));
}

void TPopupMenu::ActivateShortCuts(TWinControl& window) {
  QWidget* widget = detail::ControlAccess::Widget(window);
  for (const auto& item : items_) {
    if (item->ShortCut.empty()) continue;
    auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(item->ShortCut)), widget);
    TMenuItem* chosen = item.get();
    QObject::connect(shortcut, &QShortcut::activated, [chosen] { chosen->Click(); });
  }
}

void TPopupMenu::CloseUp() {
  if (impl_->menu) impl_->menu->close();
}

bool TPopupMenu::IsOpen() const {
  return impl_->menu && impl_->menu->isVisible();
}

namespace detail {

void PopupAt(TPopupMenu& menu, TControl* component, int x, int y) {
  menu.PopupComponent = component;
  menu.Popup(x, y);
}

}  // namespace detail

}  // namespace vcl
