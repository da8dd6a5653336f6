/*
 * Lays out the console window from the strip table, which holds each strip's shown width (0 when
 * hidden). ComposeFace builds the face picture from blocks of the default skin, PlaceStripControls
 * and ApplyRuleVisibility move and show the strip controls, and LayoutStrips runs both, then
 * resizes the window, places the title-bar buttons and keeps the window inside the work area.
 * ApplyStripTable clears strips the card lacks and syncs the strip buttons. The window's place and
 * the strip mask are stored in the registry as little-endian binary values and read back at start.
 */
#include "console/StripLayout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "console/ConsoleNames.h"
#include "platform/driver/LittleEndian.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Desktop.h"

namespace console {

namespace {

// The right edge block starts this many pixels before the end of the last shown strip.
constexpr int kRightEdgeOverlap = 2;
constexpr int kFirstStartPosition = 50;
// Four 32-bit values: left, top, width and height.
constexpr std::size_t kPosSize = 16;
constexpr std::size_t kStripsSize = 4;
// X11 keeps window coordinates in 16 bits.
constexpr std::int64_t kCoordinateLimit = 32767;

// Both helpers go through the little-endian helpers, so the stored bytes keep one order whatever
// the host's byte order.
void PutInt32(std::uint8_t* at, std::int32_t value) {
  le::Put32(at, static_cast<std::uint32_t>(value));
}

std::int32_t GetInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(le::Get32(at));
}

std::unique_ptr<reg::TRegistry> OpenStore(const std::string& path) {
  auto registry = std::make_unique<reg::TRegistry>(path);
  registry->RootKey = reg::HKEY_LOCAL_MACHINE;
  return registry;
}

// A borderless window that lies entirely off every screen could never be
// reached again.
bool Reachable(std::int64_t left, std::int64_t top) {
  // The coordinates come in as 64-bit values, so taking the absolute value of the lowest 32-bit
  // number cannot overflow.
  if (std::max(std::abs(left), std::abs(top)) > kCoordinateLimit) return false;
  // Tests the full face rectangle from the stored corner, using the skin's full face width rather
  // than the window's own width.
  const gdi::TRect r = gdi::Rect(static_cast<int>(left), static_cast<int>(top),
                                 static_cast<int>(left) + skin::kFaceWidth,
                                 static_cast<int>(top) + skin::kSkinHeight);
  return desktop::IsOnAnyScreen(r);
}

}  // namespace

gdi::TPoint InsideWorkArea(const gdi::TRect& window, const gdi::TRect& area) {
  gdi::TPoint at{window.Left, window.Top};
  // Example: area 0..1920 wide, window 800 wide at X=1500: min(1500, 1120) gives 1120 and
  // max(1120, 0) keeps 1120. A window taller than the area ends at the area's top, since the max
  // is taken last.
  if (area.Right <= area.Left || area.Bottom <= area.Top) return at;
  at.X = std::max(std::min(at.X, area.Right - window.Width()), area.Left);
  at.Y = std::max(std::min(at.Y, area.Bottom - window.Height()), area.Top);
  // Too wide: the right edge with the close button wins over the left.
  if (window.Width() > area.Width()) at.X = area.Right - window.Width();
  return at;
}

TLastState ReadLastStateFrom(const std::string& registryPath) {
  TLastState state;
  const auto registry = OpenStore(registryPath);
  // If the key cannot be opened, the defaults (50, 50 and the default strip mask) are returned.
  if (registry->OpenKeyReadOnly(faderon::kLastStateKey)) {
    // A value of another type or size counts as missing.
    const auto pos = registry->ReadBinaryData("Pos", kPosSize);
    // The strips are read only when a Pos value was found.
    if (pos) {
      const std::int32_t left = GetInt32(pos->data());
      const std::int32_t top = GetInt32(pos->data() + 4);
      // An unreachable stored place keeps the default corner, but the stored strips are still
      // used.
      if (Reachable(left, top)) {
        state.Left = left;
        state.Top = top;
      }
      const auto strips = registry->ReadBinaryData("Strips", kStripsSize);
      // The four bytes are read as a signed value and cast back, so every bit of the mask is kept.
      if (strips) state.StripMask = static_cast<std::uint32_t>(GetInt32(strips->data()));
    }
  }
  registry->CloseKey();
  return state;
}

void SaveLastStateTo(const std::string& registryPath, const gdi::TRect& bounds,
                     std::uint32_t stripMask, std::uint8_t soloOwner, const std::string& skinName) {
  const auto registry = OpenStore(registryPath);
  // When the key cannot be opened or made, nothing is written and the call simply returns.
  if (!registry->OpenKey(faderon::kLastStateKey, true)) return;
  std::array<std::uint8_t, kPosSize> pos{};
  PutInt32(&pos[0], bounds.Left);
  PutInt32(&pos[4], bounds.Top);
  PutInt32(&pos[8], bounds.Width());
  PutInt32(&pos[12], bounds.Height());
  registry->WriteBinaryData("Pos", pos.data(), pos.size());
  std::array<std::uint8_t, kStripsSize> strips{};
  PutInt32(strips.data(), static_cast<std::int32_t>(stripMask));
  registry->WriteBinaryData("Strips", strips.data(), strips.size());
  // Solo and Skin are written here but not read by ReadLastStateFrom.
  registry->WriteBinaryData("Solo", &soloOwner, 1);
  registry->WriteString("Skin", skinName);
  registry->CloseKey();
}

void TStripLayout::ComposeFace() {
  // Example: shown widths summing to 600 put the edge at 598, and the window is 598 plus the right
  // edge's width.
  int edge = -kRightEdgeOverlap;
  for (const int width : StripTable) edge += width;
  ConsoleWidth = static_cast<std::uint16_t>(edge + skin::kRightEdgeWidth);
  // As wide as the strips shown: the blocks below cover every pixel.
  face_->Clear(ConsoleWidth, skin::kSkinHeight);
  const int height = skin::kSkinHeight;
  int dest = 0;
  int src = 0;
  for (int i = 0; i < skin::kStripCount; ++i) {
    // Each strip is cut from its place in the full default face. src always advances by the
    // default width, so a hidden strip adds an empty block and its source part is skipped.
    face_->AddBlock(gdi::Rect(dest, 0, dest + StripTable[i], height), {src, 0});
    src += skin::DefaultStripWidths[i];
    dest += StripTable[i];
  }
  // src now sits 2 pixels before the default face's strip end, the same overlap as edge.
  src -= kRightEdgeOverlap;
  // The title band over all the strips is added after the strip blocks and taken unbroken from the
  // default face's top-left.
  face_->AddBlock(gdi::Rect(0, 0, edge, skin::kTitleBandHeight), {0, 0});
  face_->AddBlock(gdi::Rect(edge, 0, edge + skin::kRightEdgeWidth, height), {src, 0});
}

void TStripLayout::LayoutStrips() {
  // Pending messages are handled before the face and controls change.
  vcl::Application().ProcessMessages();
  ComposeFace();
  // Drawing is held off while many controls move, then turned back on before the window is resized
  // and repainted once.
  form_->SetRedraw(false);
  PlaceStripControls();
  ApplyRuleVisibility();
  form_->SetRedraw(true);
  form_->SetWidth(ConsoleWidth);
  form_->Repaint();
  for (vcl::TControl* c : c_.drawnOverFace) c->Invalidate();
  TTitleBar& t = c_.titleBar;
  // The title-bar buttons are placed from the new right edge, and options sits 50 pixels left of
  // minimize.
  t.close->SetLeft(ConsoleWidth - 21);
  t.minimize->SetLeft(ConsoleWidth - 36);
  t.options->SetLeft(t.minimize->Left() - 50);
  t.close->Invalidate();
  t.minimize->Invalidate();
  t.options->Invalidate();
  t.loadMeter->SetLeft(form_->Width() - 100);
  // The window can get wider here, so it is moved back inside the work area.
  const gdi::TPoint inside = InsideWorkArea(form_->BoundsRect(), desktop::DesktopWorkArea());
  form_->SetBounds(inside.X, inside.Y, form_->Width(), form_->Height());
  if (OnLaidOut) OnLaidOut();
}

void TStripLayout::PlaceStripControls() {
  std::array<int, skin::kStripCount> origin{};
  // Strip 0 keeps origin 0, and each later strip starts where the previous shown strips end.
  // Example: widths 100, 0, 80 give origins 100 and 100 for strips 1 and 2.
  int x = StripTable[skin::kStripMaster];
  for (int i = 1; i < skin::kStripCount; ++i) {
    origin[i] = x;
    x += StripTable[i];
  }
  for (const TPlacedControl& p : c_.stripControls) {
    const int strip = p.geometry->strip;
    p.control->SetLeft(origin[strip] + p.geometry->x);
    // Controls that follow a rule get their visibility from ApplyRuleVisibility or other code, not
    // from their strip's width.
    if (!FollowsARule(p.control)) p.control->SetVisible(StripTable[strip] != 0);
  }
}

bool TStripLayout::FollowsARule(const vcl::TControl* control) const {
  const auto inSends = [control](const TSendSection& s) {
    return control == s.quad || control == s.reverb || control == s.chorus ||
           control == s.reverbLabel || control == s.chorusLabel;
  };
  const TClockGroup& k = c_.clock;
  return std::any_of(c_.sources.begin(), c_.sources.end(),
                     [&](const TSourceStrip& s) { return inSends(s.sends); }) ||
         std::any_of(c_.vcs.begin(), c_.vcs.end(),
                     [&](const TVcStrip& s) { return inSends(s.sends); }) ||
         control == k.autoSync || control == k.intExt || control == k.sync ||
         control == k.midiRouting || control == k.midiRoutingLabel;
}

void TStripLayout::ApplyRuleVisibility() {
  const auto fxOn = [this](int source) { return c_.sources[source].fx->Current() != 0; };
  // A quad pad shows when its source's FX switch is on. The IN2 switch also shows the MOD and Wave
  // pads, and the voice channels' pad follows Wave's.
  config_.SetQPIn2Vis(fxOn(kIN2));
  clock_.SetSyncLabels(StripTable[skin::kStripIN2] != 0 && c_.clock.extClock->Active());
  // MIDI routing shows only when the MIDI strip button is pushed and the card offers routing.
  const bool routing = c_.stripButtons[skin::kStripMidi]->Pushed() && port_.MidiRoutingAvail();
  c_.clock.midiRouting->SetVisible(routing);
  c_.clock.midiRoutingLabel->SetVisible(routing);
  config_.SetQPMidiVis(fxOn(kMidi));
  config_.SetQPModVis(fxOn(kMod) || fxOn(kIN2));
  const bool waveQuad = fxOn(kWave) || fxOn(kIN2);
  config_.SetQPWaveVis(waveQuad);
  config_.SetQPVCVis(waveQuad);
}

void TStripLayout::ApplyStripTable() {
  // Strips the card lacks are hidden whatever the table asked for, and a negative channel count
  // counts as zero.
  if (!port_.CodecPresent()) StripTable[skin::kStripCodec] = 0;
  for (int k = std::max(port_.VcCount(), 0); k < kVcStripCount; ++k) {
    StripTable[skin::kStripVC1 + k] = 0;
  }
  static constexpr std::array<int, skin::kStripCount - 1> kButtonOrder = {skin::kStripRec,
                                                                          skin::kStripCodec,
                                                                          skin::kStripIN2,
                                                                          skin::kStripMidi,
                                                                          skin::kStripMod,
                                                                          skin::kStripWave,
                                                                          7,
                                                                          8,
                                                                          9,
                                                                          10,
                                                                          11,
                                                                          12,
                                                                          13,
                                                                          skin::kStripFX};
  // The master strip is not in the list, so its button (if any) is not touched.
  for (int i : kButtonOrder) c_.stripButtons[i]->SetPushed(StripTable[i] != 0);
}

void TStripLayout::SetStripShown(int index, bool shown) {
  StripTable[index] = shown ? skin::DefaultStripWidths[index] : 0;
  LayoutStrips();
}

void TStripLayout::miAllStripsOnClick() {
  // Every strip but the first takes its default width; ApplyStripTable then hides what the card
  // lacks.
  std::copy(skin::DefaultStripWidths.begin() + 1, skin::DefaultStripWidths.end(),
            StripTable.begin() + 1);
  ApplyStripTable();
  LayoutStrips();
}

void TStripLayout::miAllStripsOffClick() {
  // Only the master strip keeps its width.
  StripTable.fill(0);
  StripTable[skin::kStripMaster] = skin::DefaultStripWidths[skin::kStripMaster];
  ApplyStripTable();
  LayoutStrips();
}

void TStripLayout::ResetStripTable() {
  // Only the table changes: no layout follows, and the card's limits are not applied.
  std::copy(skin::DefaultStripWidths.begin(), skin::DefaultStripWidths.end(), StripTable.begin());
}

void TStripLayout::EnableVcStrips() {
  c_.stripButtons[skin::kStripCodec]->SetEnabled(port_.CodecPresent());
  for (int n = 1; n <= kVcStripCount; ++n) {
    // Voice-channel strip n can be clicked only when the card has at least n channels.
    c_.stripButtons[skin::kStripVC1 + n - 1]->SetEnabled(port_.VcCount() >= n);
  }
}

void TStripLayout::ReadLastState(const std::string& registryPath) {
  const TLastState state = ReadLastStateFrom(registryPath);
  // Only the corner moves; width and height stay as they are.
  form_->SetBounds(state.Left, state.Top, form_->Width(), form_->Height());
  skin::DecodeStripBits(state.StripMask, StripTable);
  ApplyStripTable();
}

void TStripLayout::ReadLastPosition(const std::string& registryPath) {
  const TLastState state = ReadLastStateFrom(registryPath);
  form_->SetBounds(state.Left, state.Top, form_->Width(), form_->Height());
}

void TStripLayout::SaveLastState(const std::string& registryPath, std::uint8_t soloOwner,
                                 const std::string& skinName) {
  // The strips are stored as a bit mask built from the table.
  SaveLastStateTo(registryPath, form_->BoundsRect(), skin::EncodeStripBits(StripTable), soloOwner,
                  skinName);
}

}  // namespace console
