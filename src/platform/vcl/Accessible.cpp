// The controls as assistive technology sees them: each control's widget gets
// an accessible interface that names it, says its kind and value and lets a
// screen reader change it through the control, as the mouse would. A list's
// entries are its accessible children.
#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/VclPrivate.h"

namespace vcl::detail {
namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// A change from assistive technology is a press of the user's.
void UserInput() {
  // A change from assistive technology has no sender, so null is passed; without a handler nothing
  // happens.
  if (Application().OnUserInput) Application().OnUserInput(nullptr);
}

// Declared ahead because EntryAccessible keeps a pointer to its list and its methods, defined
// below, call into it.
class ControlAccessible;

// One entry of a list: selecting it picks it, as a click in the list would.
class EntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The entry does not own list_; the list unregisters its entries when it is destroyed.
  EntryAccessible(ControlAccessible* list, int index) : list_(list), index_(index) {}

  bool isValid() const override;
  // No QObject stands behind an entry; it exists only through the list's registration.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType t) override {
    // Only the action interface is offered, so an entry has no value or text editing.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                             : nullptr;
  }
  // The single press action picks this entry.
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  ControlAccessible* list_;
  int index_;
};

class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ControlAccessible(ControlWidget* widget) : QAccessibleWidget(widget) {}
  ~ControlAccessible() override {
    // Registered interfaces belong to the registry; deleting them by id here keeps any entry from
    // outliving the list it points to.
    for (QAccessible::Id id : entries_) QAccessible::deleteAccessibleInterface(id);
  }

  // Factory makes this interface only for a ControlWidget, so the cast holds.
  TControl& Control() const { return *static_cast<ControlWidget*>(widget())->Control(); }
  // Read fresh on every call, so roles, values and entries follow the control without caching.
  TAccessState State() const { return Control().AccessState(); }

  QAccessible::Role role() const override {
    switch (State().Role) {
      case TAccessRole::arSlider:
        return QAccessible::Slider;
      case TAccessRole::arButton:
      case TAccessRole::arToggleButton:
        return QAccessible::Button;
      case TAccessRole::arList:
        return QAccessible::ComboBox;
      case TAccessRole::arNone:
        break;
    }
    return QAccessibleWidget::role();
  }

  QString text(QAccessible::Text t) const override {
    // Without OnDescribe every text comes from the widget; with it, OnDescribe runs once per
    // query.
    if (!Control().OnDescribe) return QAccessibleWidget::text(t);
    const TControlText described = Control().OnDescribe();
    switch (t) {
      case QAccessible::Name:
        return Text(described.Name);
      case QAccessible::Value:
        return Text(described.Value);
      case QAccessible::Description:
        return Text(Control().Hint());
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const TAccessState a = State();
    if (a.Role == TAccessRole::arToggleButton) {
      s.checkable = true;
      s.checked = a.Pressed;
      s.pressed = a.Pressed;
    }
    // A list stands as a combo box whose entries pop up.
    if (a.Role == TAccessRole::arList) s.hasPopup = true;
    // Disabled follows the control's own Enabled, whatever the widget reports.
    s.disabled = !Control().Enabled();
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Only sliders expose the value interface; other roles offer none.
    if (t == QAccessible::ValueInterface && State().Role == TAccessRole::arSlider) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  // ---- Value (sliders) ----
  QVariant currentValue() const override { return State().Value; }
  void setCurrentValue(const QVariant& value) override {
    // A disabled control ignores the change and sends no event.
    if (!Control().Enabled()) return;
    UserInput();
    Control().AccessSetValue(value.toInt());
    // The event carries the value read back from State after the set, not the one requested.
    QAccessibleValueChangeEvent changed(widget(), State().Value);
    QAccessible::updateAccessibility(&changed);
  }
  QVariant maximumValue() const override { return State().Max; }
  QVariant minimumValue() const override { return State().Min; }
  QVariant minimumStepSize() const override { return 1; }

  // ---- Actions ----
  QStringList actionNames() const override {
    switch (State().Role) {
      case TAccessRole::arButton:
        return {pressAction()};
      case TAccessRole::arToggleButton:
        return {toggleAction(), pressAction()};
      case TAccessRole::arSlider:
        return {increaseAction(), decreaseAction()};
      default:
        return QAccessibleWidget::actionNames();
    }
  }
  void doAction(const QString& name) override {
    if (!Control().Enabled()) return;
    const TAccessState a = State();
    if (name == pressAction() || name == toggleAction()) {
      UserInput();
      Control().AccessPress();
    } else if (name == increaseAction() || name == decreaseAction()) {
      // Steps by one from the current value: 40 becomes 41 or 39, through setCurrentValue so the
      // enabled check, user input and event all apply.
      setCurrentValue(a.Value + (name == increaseAction() ? 1 : -1));
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

  // ---- A list's entries ----
  int childCount() const override {
    const TAccessState a = State();
    return a.Role == TAccessRole::arList ? static_cast<int>(a.Entries.size())
                                         : QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    if (State().Role != TAccessRole::arList) return QAccessibleWidget::child(index);
    // An index outside the list's current entries gives null and creates nothing.
    if (index < 0 || index >= childCount()) return nullptr;
    // Entries are made lazily and in order: asking first for child 3 registers entries 0 to 3, and
    // each later call returns the same interface by its id.
    while (static_cast<int>(entries_.size()) <= index) {
      auto* entry = new EntryAccessible(const_cast<ControlAccessible*>(this),
                                        static_cast<int>(entries_.size()));
      entries_.push_back(QAccessible::registerAccessibleInterface(entry));
    }
    return QAccessible::accessibleInterface(entries_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (State().Role != TAccessRole::arList) return QAccessibleWidget::indexOfChild(child);
    // Only entries already created can be found; any other interface gives -1.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](QAccessible::Id id) {
      return QAccessible::accessibleInterface(id) == child;
    });
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
  }

 private:
  // mutable because the const child() creates entries on demand.
  mutable std::vector<QAccessible::Id> entries_;
};

bool EntryAccessible::isValid() const {
  // An entry past a list that has since shrunk turns invalid rather than being removed.
  return list_->isValid() && index_ < list_->childCount();
}
QWindow* EntryAccessible::window() const {
  return list_->window();
}
QAccessibleInterface* EntryAccessible::parent() const {
  return list_;
}
QRect EntryAccessible::rect() const {
  return list_->rect();
}
QString EntryAccessible::text(QAccessible::Text t) const {
  if (t != QAccessible::Name) return {};
  const TAccessState a = list_->State();
  // Checked again because the list can shrink while the entry lives.
  return index_ < static_cast<int>(a.Entries.size()) ? Text(a.Entries[index_]) : QString();
}
QAccessible::State EntryAccessible::state() const {
  QAccessible::State s;
  s.selectable = true;
  // Selected exactly when the list's Value equals this entry's index.
  s.selected = list_->State().Value == index_;
  return s;
}
void EntryAccessible::doAction(const QString& name) {
  if (name != pressAction() || !list_->Control().Enabled()) return;
  UserInput();
  // Picking an entry sets the list's value to its index, as a click would.
  list_->Control().AccessSetValue(index_);
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* widget = dynamic_cast<ControlWidget*>(object)) return new ControlAccessible(widget);
  // Null for any other object, which leaves it to the toolkit's own interfaces.
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // A function-local static installs the factory on the first call only, however often this is
  // called.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace vcl::detail
