/*
 * Renders the console face for a skin file to an image without a display. It forces Qt's offscreen
 * platform, uses the embedded card unless VRX_DRIVER is already set, starts the application, draws
 * through the headless renderer and saves. A gdi::EGdiError becomes false, with its text in error.
 */
#include "faderon-skin/SkinRender.h"

#include <QByteArray>
#include <cstdlib>

#include "card/EmbeddedCard.h"
#include "platform/shell/Desktop.h"
#include "platform/vcl/Forms.h"
#include "shell/HeadlessRender.h"

namespace skintool {

bool RenderConsoleFace(const std::string& skinPath, const std::string& outPath,
                       std::string* error) {
  // Never on screen; the embedded card unless a card is asked for.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("VRX_DRIVER")) qputenv("VRX_DRIVER", "embedded");
  static char name[] = "faderon-skin";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  vcl::TApplication::Initialize(argc, argv);
  card::OfferEmbeddedCard();
  bool ok = true;
  try {
    faderon::RenderConsole(desktop::ProgramDirectory(), skinPath).SaveToFile(outPath);
  } catch (const gdi::EGdiError& e) {
    *error = e.what();
    ok = false;
  }
  // Finalize comes after the catch, so a render that threw a gdi::EGdiError still shuts the
  // application down.
  vcl::TApplication::Finalize();
  return ok;
}

}  // namespace skintool
