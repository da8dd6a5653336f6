// Writes the skins that ship with the console: skingen OUTDIR [FONTFILE].
// Without a loadable font the skins are painted without their texts.
#include <cstdio>
#include <string>

#include "platform/gdi/Gdi.h"
#include "skingen/SkinArt.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: skingen OUTDIR [FONTFILE]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  const bool withText = argc == 3 && gdi::AddFontResource(argv[2]) > 0;
  if (argc == 3 && !withText)
    std::fprintf(stderr, "skingen: font \"%s\" not loaded; skins are painted without text\n",
                 argv[2]);
  try {
    for (const auto* palette : {&skinart::DefaultPalette(), &skinart::LightPalette()}) {
      gdi::TBitmap picture;
      skinart::PaintSkin(picture, *palette, withText);
      picture.SaveToFile(outDir + "/" + palette->fileName);
    }
  } catch (const gdi::EGdiError& e) {
    std::fprintf(stderr, "skingen: %s\n", e.what());
    return 1;
  }
  if (withText) gdi::RemoveFontResource(argv[2]);
  return 0;
}
