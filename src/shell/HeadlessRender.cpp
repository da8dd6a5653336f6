/*
 * Draws the console off screen. It loads the skin and refuses it with its defect text, grows it by
 * the work rows and adds the font. It then makes the main form with every strip shown and copies
 * out its painted surface.
 */
#include "shell/HeadlessRender.h"

#include <filesystem>
#include <memory>

#include "console/ConsoleNames.h"
#include "shell/Faderon_main.h"
#include "skin/SkinCheck.h"
#include "skin/SkinGeometry.h"

namespace faderon {

gdi::TBitmap RenderConsole(const std::string& programDir, const std::string& skinPath) {
  auto skin = std::make_unique<gdi::TBitmap>();
  skin->LoadFromFile(skinPath);
  if (const std::string defect = skin::DefectSummary(skin::CheckSkin(*skin)); !defect.empty()) {
    throw gdi::EGdiError(skinPath + ": not a usable skin: " + defect);
  }
  skin->SetHeight(skin->Height() + skin::kWorkRows);
  const std::string font = programDir + kFontFile;
  const bool fontAdded = gdi::AddFontResource(font) > 0;
  gdi::TBitmap face;
  {
    TConsoleSetup setup{
        programDir, std::filesystem::path(skinPath).filename().string(), {}, {}, {}};
    TfrmMain form(std::move(skin), std::move(setup));
    // The whole console, whatever the last run left shown.
    form.Console().Layout.miAllStripsOnClick();
    face = form.RenderSurface();
  }
  if (fontAdded) gdi::RemoveFontResource(font);
  return face;
}

}  // namespace faderon
