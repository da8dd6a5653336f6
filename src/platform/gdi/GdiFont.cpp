/*
 * Loads font files through FreeType into ready-made glyph bitmaps, keeps them in a process-wide
 * map keyed by the file's canonical path, and turns UTF-8 text into the code-page bytes that index
 * those glyphs. AddFontResource has ReadFaces open each face of a file, ReadFace render the first
 * strike's 256 codes, and CopyGlyph turn each rendered slot into a 0/1 ink array. FindFace then
 * searches every entry by family name. A FreeType library is made and released for each file read,
 * and only copied glyphs outlive it.
 */
#include "platform/gdi/GdiFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "platform/gdi/Gdi.h"

namespace gdi::font {
namespace {

struct LibraryCloser {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Faces by the canonical path of the file that added them.
std::map<std::string, std::vector<Face>>& AddedFonts() {
  static std::map<std::string, std::vector<Face>> fonts;
  return fonts;
}

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(path, ec);
  // On a filesystem error the path is used as given, so adding and removing with the same spelling
  // still meet.
  return ec ? path : canonical.string();
}

Glyph CopyGlyph(FT_GlyphSlot slot) {
  Glyph g;
  // advance.x is 26.6 fixed point; shifting by 6 keeps whole pixels, so 448 becomes 7.
  g.advance = static_cast<int>(slot->advance.x >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  const FT_Bitmap& bm = slot->bitmap;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.ink.resize(static_cast<std::size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    // Rows are stepped by pitch, not width, because FreeType may pad each row.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      // Mono rendering packs eight pixels per byte, most significant bit first: x = 10 reads bit 5
      // of byte 1. Other modes are grey levels, counted as ink from 128 up.
      const bool set =
          bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
      g.ink[static_cast<std::size_t>(y) * g.width + x] = set ? 1 : 0;
    }
  }
  return g;
}

// A bitmap face of one strike, as Windows font files hold them.
std::optional<Face> ReadFace(FT_Face ftFace) {
  // Only faces with a family name and at least one fixed strike are kept, so scalable-only faces
  // are skipped.
  if (!ftFace->family_name || ftFace->num_fixed_sizes < 1) return std::nullopt;
  if (FT_Select_Size(ftFace, 0) != 0) return std::nullopt;
  // Codes are code-page bytes; no charmap is selected by default.
  if (ftFace->num_charmaps > 0) FT_Set_Charmap(ftFace, ftFace->charmaps[0]);
  Face face;
  face.family = ftFace->family_name;
  face.cellHeight = ftFace->available_sizes[0].height;
  face.ascent = static_cast<int>(ftFace->size->metrics.ascender >> 6);
  // Codes 0 to 255 are asked for. A code with no glyph, or one that fails to render, keeps an
  // empty Glyph with advance 0, which the pass below replaces with '?' (itself empty if '?' is
  // missing).
  for (unsigned code = 0; code < face.glyphs.size(); ++code) {
    const FT_UInt index = FT_Get_Char_Index(ftFace, code);
    if (index == 0 || FT_Load_Glyph(ftFace, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
      continue;
    face.glyphs[code] = CopyGlyph(ftFace->glyph);
  }
  // Codes the file lacks draw as its '?'.
  for (Glyph& g : face.glyphs)
    if (g.advance == 0) g = face.glyphs['?'];
  return face;
}

// A Windows font file is opened by its own driver alone: asking every
// driver in turn costs more than the rest of the loading.
FT_Error OpenFace(FT_Library lib, const std::string& path, FT_Long index, FT_Face* face) {
  FT_Open_Args args{};
  args.flags = FT_OPEN_PATHNAME | FT_OPEN_DRIVER;
  args.pathname = const_cast<char*>(path.c_str());
  args.driver = FT_Get_Module(lib, "winfonts");
  // Without the winfonts module, or when it cannot open the file, FT_New_Face tries every driver.
  if (args.driver && FT_Open_Face(lib, &args, index, face) == 0) return 0;
  return FT_New_Face(lib, path.c_str(), index, face);
}

std::vector<Face> ReadFaces(const std::string& path) {
  std::vector<Face> faces;
  FT_Library rawLib = nullptr;
  if (FT_Init_FreeType(&rawLib) != 0) return faces;
  const LibraryPtr lib(rawLib);
  // count starts at 1 so face 0 is opened, then takes num_faces from it. A failed open stops the
  // loop, keeping the faces read so far.
  FT_Long count = 1;
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face rawFace = nullptr;
    if (OpenFace(lib.get(), path, i, &rawFace) != 0) break;
    const FacePtr ftFace(rawFace);
    count = ftFace->num_faces;
    if (auto face = ReadFace(ftFace.get())) faces.push_back(std::move(*face));
  }
  return faces;
}

void AppendUtf8Char(std::string& out, const std::string& in, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(in[i]);
  // A lead byte from 0xF0 takes 3 continuation bytes, from 0xE0 two, from 0xC0 one. A stray
  // continuation byte (0x80 to 0xBF) counts as one invalid character.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  // Leads 0xC0, 0xC1 and those above 0xF4 are marked invalid, but their continuation bytes are
  // still consumed.
  bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
  ++i;
  for (; extra > 0; --extra, ++i) {
    // A missing or wrong continuation byte is not consumed, so it is read again as the next lead.
    // For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is kept.
    if (i >= in.size() || (static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
      valid = false;
      break;
    }
    code = (code << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
  }
  // C1 controls have no place in the code page.
  const bool latin1 = valid && code <= 0xFF && !(code >= 0x80 && code < 0xA0);
  out.push_back(latin1 ? static_cast<char>(code) : '?');
}

}  // namespace

// The map is ordered by path, so when two files add the same family, the one with the smaller
// canonical path wins. The pointer stays good until that path is removed or added again.
const Face* FindFace(const std::string& family) {
  for (const auto& [path, faces] : AddedFonts())
    for (const Face& face : faces)
      if (face.family == family) return &face;
  return nullptr;
}

std::string ToLatin1(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf8Char(out, utf8, i);
  return out;
}

}  // namespace gdi::font

namespace gdi {

int AddFontResource(const std::string& path) {
  auto faces = font::ReadFaces(path);
  const int count = static_cast<int>(faces.size());
  // A file with no faces leaves any earlier entry for that path untouched. Adding again replaces
  // the faces under the same key.
  if (count > 0) font::AddedFonts()[font::CanonicalPath(path)] = std::move(faces);
  return count;
}

bool RemoveFontResource(const std::string& path) {
  // The faces are freed with the entry, so pointers FindFace gave for this file must not be used
  // afterwards.
  return font::AddedFonts().erase(font::CanonicalPath(path)) > 0;
}

}  // namespace gdi
