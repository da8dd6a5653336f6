// The window's controls as designed: each made from the control list, named,
// and put at its design place with its design size.
#include <algorithm>

#include "console/Faderon_main.h"
#include "console/SkinGeometry.h"

namespace faderon {

namespace {

// Places the control at the geometry's design position, with its design width and height.
void SetDesignBounds(vcl::TControl& c, const skin::ControlGeometry& g) {
  const gdi::TPoint at = g.DesignPosition();
  c.SetBounds(at.X, at.Y, g.width, g.height);
}

template <class T>
void SetKnobSize(T& c, const skin::ControlGeometry& g) {
  if constexpr (requires { c.SetKnobHeight(g.knobSize); }) {
    if (g.knobSize > 0) c.SetKnobHeight(g.knobSize);
  } else if constexpr (requires { c.SetKnobWidth(g.knobSize); }) {
    if (g.knobSize > 0) c.SetKnobWidth(g.knobSize);
  }
}

// Returns the caption listed for this control name, or an empty view when none is listed.
std::string_view CaptionOf(std::string_view name) {
  const auto captions = skin::LabelCaptions();
  const auto found = std::find_if(captions.begin(), captions.end(),
                                  [&](const skin::LabelCaption& c) { return c.control == name; });
  return found == captions.end() ? std::string_view{} : found->caption;
}

}  // namespace

template <class T>
T* TfrmMain::Make(const char* name) {
  // Owned, and freed, by the form.
  auto* control = new T(this);
  control->Name = name;
  components_[name] = control;
  // The geometry is dereferenced without a check, so every name made here needs an entry in the
  // skin geometry.
  const skin::ControlGeometry* g = skin::FindControl(name);
  SetDesignBounds(*control, *g);
  // Labels become transparent and get their listed caption, and gauges start hidden. Every other
  // control records a placement that can later move its background origin, and also its sprite
  // origin when the type has one.
  if constexpr (std::is_same_v<T, TLabel>) {
    control->SetTransparent(true);
    control->SetCaption(std::string(CaptionOf(name)));
  } else if constexpr (std::is_same_v<T, TGauge>) {
    control->Hide();
  } else {
    SetKnobSize(*control, *g);
    TPlacement placement{g, [control](gdi::TPoint p) { control->SetBackOrigin(p); }, {}};
    if constexpr (requires { control->SetInstanceSpriteOrigin(gdi::TPoint{}); }) {
      placement.SetInstanceSpriteOrigin = [control](gdi::TPoint p) {
        control->SetInstanceSpriteOrigin(p);
      };
    }
    placements_.push_back(std::move(placement));
  }
  return control;
}

void TfrmMain::CreateControls() {
// Each control listed in FADERON_FORM_CONTROLS is made with its member's own name as its name
// string and stored in that member.
#define FADERON_MAKE_CONTROL(cls, name) name = Make<cls>(#name);
  FADERON_FORM_CONTROLS(FADERON_MAKE_CONTROL)
#undef FADERON_MAKE_CONTROL
}

void TfrmMain::DesignDialogs() {
  // The save dialog is cast to TOpenDialog so that both settings dialogs get the same filter,
  // extension and file-name pattern in one loop.
  for (vcl::TOpenDialog* settings :
       {&dlgOpenDialog, static_cast<vcl::TOpenDialog*>(&dlgSaveDialog)}) {
    settings->Filter = "VRX Faderon Settings (*.fdn)|*.fdn";
    settings->DefaultExt = "fdn";
    settings->FileName = "*.fdn";
  }
  dlgSkinLoad.Filter = "Skins (*.bmp)|*.bmp";
  dlgSkinLoad.DefaultExt = "bmp";
  dlgSkinLoad.FileName = "*.bmp";
}

// Returns null for any name that Make never recorded.
vcl::TControl* TfrmMain::FindComponent(const std::string& name) const {
  const auto found = components_.find(name);
  return found == components_.end() ? nullptr : found->second;
}

}  // namespace faderon
