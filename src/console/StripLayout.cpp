// The strip table, the face composed from the shown strips, the window's
// width and title-bar buttons, and the state kept between runs.
#include <algorithm>
#include <array>
#include <cstring>

#include "console/ConsoleNames.h"
#include "console/Faderon_main.h"
#include "console/SkinGeometry.h"
#include "platform/registry/Registry.h"

namespace faderon {

namespace {

constexpr int kTitleBandHeight = 22;
constexpr int kRightEdgeWidth = 4;
constexpr int kRightEdgeOverlap = 2;
constexpr int kFirstStartPosition = 50;

void PutInt32(std::uint8_t* at, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | at[i];
  return static_cast<std::int32_t>(u);
}

std::unique_ptr<reg::TRegistry> OpenStore(const TConsoleSetup& setup) {
  auto registry = std::make_unique<reg::TRegistry>(setup.RegistryPath);
  registry->RootKey = reg::HKEY_LOCAL_MACHINE;
  return registry;
}

}  // namespace

void TfrmMain::ComposeFace() {
  gdi::TCanvas& face = FacePicture->Canvas();
  const gdi::TCanvas& skin = SkinPicture->Canvas();
  const int height = SkinPicture->Height();
  int dest = 0;
  int src = 0;
  for (int i = 0; i < kStripCount; ++i) {
    gdi::BitBlt(face, dest, 0, StripTable[i], height, skin, src, 0, gdi::SRCCOPY);
    src += skin::DefaultStripWidths[i];
    dest += StripTable[i];
  }
  dest -= kRightEdgeOverlap;
  src -= kRightEdgeOverlap;
  gdi::BitBlt(face, 0, 0, dest, kTitleBandHeight, skin, 0, 0, gdi::SRCCOPY);
  gdi::BitBlt(face, dest, 0, kRightEdgeWidth, height, skin, src, 0, gdi::SRCCOPY);
  ConsoleWidth = static_cast<std::uint16_t>(dest + kRightEdgeWidth);
}

void TfrmMain::LayoutStrips() {
  vcl::Application().ProcessMessages();
  ComposeFace();
  // Moving and hiding the strips' controls (with redrawing held off) comes
  // with the strip buttons; until then every strip stands where it was made.
  SetWidth(ConsoleWidth);
  Repaint();
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
           cbRevProgram,  cbChorProgram,  cbMidi,       cbCodecInput, qpIn2,          qpMidi,
           qpMod,         qpWave,         qpVC1,        qpVC2,        qpVC3,          qpVC4,
           qpVC5,         qpVC6,          qpVC7,        lblSR32,      lblSR44,        lblSR48,
           lblInputCodec, lblInputAnalog, lblInputCoax, lblInputOpt,  lblMidiRouting, btAutoSync,
           hswSync,       lblIntExt}) {
    c->Invalidate();
  }
  btClose->SetLeft(ConsoleWidth - 21);
  btMinimize->SetLeft(ConsoleWidth - 36);
  btOptions->SetLeft(btMinimize->Left() - 50);
  btClose->Invalidate();
  btMinimize->Invalidate();
  btOptions->Invalidate();
  mtrLoadMeter->SetLeft(Width() - 100);
}

std::uint32_t TfrmMain::EncodeStripBits() const {
  std::uint32_t mask = 0;
  for (int i = 1; i < kStripCount; ++i) mask = (mask << 1) | (StripTable[i] != 0 ? 1u : 0u);
  return mask;
}

void TfrmMain::ReadLastState() {
  const auto registry = OpenStore(setup_);
  std::optional<std::vector<std::uint8_t>> pos;
  if (registry->OpenKeyReadOnly(kLastStateKey)) pos = registry->ReadBinaryData("Pos", 16);
  registry->CloseKey();
  // A "Pos" of another type or size counts as a first start.
  const int left = pos ? GetInt32(pos->data()) : kFirstStartPosition;
  const int top = pos ? GetInt32(pos->data() + 4) : kFirstStartPosition;
  SetBounds(left, top, Width(), Height());
}

void TfrmMain::SaveLastState() {
  const auto registry = OpenStore(setup_);
  // A store that cannot be written loses the state, never the close.
  if (!registry->OpenKey(kLastStateKey, true)) return;
  std::array<std::uint8_t, 16> pos{};
  PutInt32(&pos[0], Left());
  PutInt32(&pos[4], Top());
  PutInt32(&pos[8], Width());
  PutInt32(&pos[12], Height());
  registry->WriteBinaryData("Pos", pos.data(), pos.size());
  std::array<std::uint8_t, 4> strips{};
  PutInt32(strips.data(), static_cast<std::int32_t>(EncodeStripBits()));
  registry->WriteBinaryData("Strips", strips.data(), strips.size());
  registry->WriteBinaryData("Solo", &SoloOwner, 1);
  registry->WriteString("Skin", SkinName);
  registry->CloseKey();
}

void TfrmMain::ResetConsoleState() {
  std::copy(skin::DefaultStripWidths.begin(), skin::DefaultStripWidths.end(), StripTable.begin());
  drag_.Cancel();
  IgnoreNextNotification = false;
}

void TfrmMain::EnableVcStrips() {
  btStripCodec->SetEnabled(CodecMixer->Present);
  const std::array<vcl::TControl*, 7> vcButtons = {btStripVC1, btStripVC2, btStripVC3, btStripVC4,
                                                   btStripVC5, btStripVC6, btStripVC7};
  for (int n = 1; n <= 7; ++n) vcButtons[n - 1]->SetEnabled(Vrx->VcCount >= n);
}

}  // namespace faderon
