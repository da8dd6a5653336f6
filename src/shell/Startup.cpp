/*
 * Runs the entry checks in a fixed order: single instance, colour depth, card, font and skin. It
 * stops at the first refusal. Each check reaches the outside world only through TStartupServices,
 * and the skin prefetch in main also uses LoadSkin, ReadSkinName and FindSkin on their own.
 */
#include "shell/Startup.h"

#include <filesystem>

#include "skin/SkinCheck.h"
#include "skin/SkinGeometry.h"

namespace faderon {

namespace {

constexpr int kMinimumBitsPerPixel = 16;
constexpr std::uint8_t kSModel = 0;

std::optional<TRefusal> CheckDisplay(const TStartupServices& s) {
  if (s.BitsPerPixel() < kMinimumBitsPerPixel) return TRefusal::LowColourDepth;
  return std::nullopt;
}

std::optional<TRefusal> CheckCard(const TStartupServices& s) {
  const std::optional<std::uint8_t> model = s.CardModel();
  if (!model) return TRefusal::NoDriver;
  // A model byte of 0 is refused as the S card; any other model passes.
  if (*model == kSModel) return TRefusal::SModelCard;
  return std::nullopt;
}

}  // namespace

std::unique_ptr<gdi::TBitmap> LoadSkin(const std::string& path) {
  auto skin = std::make_unique<gdi::TBitmap>();
  skin->ReserveRows(skin::kWorkRows);  // grown below without moving the picture
  try {
    skin->LoadFromFile(path);
  } catch (const std::exception&) {
    return nullptr;
  }
  // A picture off the skin geometry would paint a black, buttonless window.
  if (skin::HasDefect(skin::CheckSkin(*skin))) return nullptr;
  // Grown only after the defect check, so the check sees the picture as stored.
  skin->SetHeight(skin->Height() + skin::kWorkRows);
  return skin;
}

TRefusalMessage MessageOf(TRefusal refusal) {
  using enum TStartupMessageType;
  switch (refusal) {
    case TRefusal::AlreadyRunning:
      return {"", mtInformation};
    case TRefusal::LowColourDepth:
      return {"You have to set Windows to HighColor or TrueColor mode for VRX Faderon",
              mtInformation};
    case TRefusal::NoDriver:
      return {"Could not connect to driver - check if your VRX is properly installed", mtError};
    case TRefusal::SModelCard:
      // There is no maker's web address to send owners to.
      return {
          "Not possible to use VRX Faderon with VRX64 S - ask your card's maker for an S-version",
          mtInformation};
    case TRefusal::FontMissing:
      return {"TT Fonts not found - the file ttfonts.fon have to be in in resource diretory",
              mtError};
    case TRefusal::SkinNotLoadable:
      break;
  }
  // Reached for SkinNotLoadable and for any value outside the listed ones.
  return {"Could not load default skin", mtError};
}

std::string ReadSkinName(reg::TRegistry& registry) {
  registry.RootKey = reg::HKEY_LOCAL_MACHINE;
  std::string name;
  if (registry.OpenKeyReadOnly(kLastStateKey)) {
    // A missing Skin value reads as empty, and so does a stored path ending in a separator; both
    // fall back to the default below.
    name = std::filesystem::path(registry.ReadString("Skin").value_or("")).filename().string();
  }
  registry.CloseKey();
  return name.empty() ? kDefaultSkinName : name;
}

std::string FindSkin(const std::string& userDir, const std::string& programDir,
                     const std::string& name) {
  if (!userDir.empty()) {
    const std::string own = userDir + kSkinFolder + name;
    std::error_code error;
    // The error_code form turns an unreadable folder into not found rather than an exception.
    if (std::filesystem::is_regular_file(own, error)) return own;
  }
  return programDir + kSkinFolder + name;
}

std::string SkinFallbackMessage(const std::string& name) {
  return "Could not load the skin " + name + " - the default skin " + kDefaultSkinName +
         " is used instead";
}

TStartupOutcome RunStartupChecks(const TStartupServices& s) {
  TStartupOutcome out;
  auto refuse = [&](TRefusal refusal) {
    const TRefusalMessage message = MessageOf(refusal);
    if (!message.text.empty()) s.ShowMessage(message.text, message.type);
    out.refusal = refusal;
    // out is moved from, so refuse can only be the last step of a return.
    return std::move(out);
  };
  if (s.AlreadyRunning()) return refuse(TRefusal::AlreadyRunning);
  if (auto r = CheckDisplay(s)) return refuse(*r);
  if (auto r = CheckCard(s)) return refuse(*r);
  // Only the low 16 bits of the returned count are tested; zero there refuses.
  if ((s.AddFontResource(s.ProgramDir + kFontFile) & 0xFFFF) == 0) {
    return refuse(TRefusal::FontMissing);
  }
  out.fontAdded = true;
  out.skinName = ReadSkinName(*s.Registry());
  out.skin = s.LoadSkin(FindSkin(s.UserDir, s.ProgramDir, out.skinName));
  // Only a stored skin other than the default gets the notice and a second try. If the default
  // fails, even at the first try, the start is refused.
  if (!out.skin && out.skinName != kDefaultSkinName) {
    s.ShowMessage(SkinFallbackMessage(out.skinName), TStartupMessageType::mtInformation);
    out.skinName = kDefaultSkinName;
    out.skin = s.LoadSkin(FindSkin(s.UserDir, s.ProgramDir, out.skinName));
  }
  if (!out.skin) return refuse(TRefusal::SkinNotLoadable);
  return out;
}

}  // namespace faderon
