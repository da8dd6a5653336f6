// The controls' tooltips on the real window against the card in this process:
// name and value in the card's units, worked out here by hand from the laws
// in docs/signal-flow.md, and the tooltip that follows a drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolTip>
#include <functional>
#include <string>

#include "cardmodel/SoundLaws.h"
#include "console/ControlTexts.h"
#include "console/WindowFixture.h"
#include "support/MouseScript.h"

namespace {

using namespace device;
using faderon::TfrmMain;

class ControlTexts : public console_test::WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    options_.voices = 3;
    NewCard();
    Make();
  }
  TCardPort& Port() { return form_->Console().Port; }
};

TEST(ControlTextWords, GainsPairsAndBands) {
  EXPECT_EQ(console::GainText(0.0f), "off");
  EXPECT_EQ(console::GainText(1.0f), "0.0 dB");
  EXPECT_EQ(console::GainText(0.5f), "-6.0 dB");
  EXPECT_EQ(console::GainText(10.0f), "20.0 dB");
  EXPECT_EQ(console::PairText(1.0f, 1.0f), "0.0 dB");
  EXPECT_EQ(console::PairText(1.0f, 0.0f), "L 0.0 dB, R off");
  EXPECT_EQ(console::EqBandText(3200.0f, 4.5f), "3.2 kHz +4.5 dB");
  EXPECT_EQ(console::EqBandText(100.0f, -12.0f), "0.1 kHz -12.0 dB");
}

// A control, what the card holds, and the tooltip the law gives.
TEST_F(ControlTexts, EachControlSaysItsValueByTheCardsLaw) {
  struct Case {
    const char* control;
    std::function<void(TCardPort&)> card;
    const char* hint;
  };
  const auto param = [](std::uint32_t p, std::uint32_t v) {
    return [=](TCardPort& port) { port.SetParam(p, v); };
  };
  const Case cases[] = {
      // 20 steps below the top at 0.5 dB each.
      {"sldVolWave", param(dpWaveMix, PackMix(108, 64, 64)), "Wave volume -10.0 dB"},
      {"sldVolMidi", param(dpMidiMix, PackMix(127, 64, 64)), "MIDI volume 0.0 dB"},
      {"sldVolMidi", param(dpMidiMix, PackMix(0, 64, 64)), "MIDI volume off"},
      {"sldVolVC2", [](TCardPort& p) { p.SetVcParam(1, vcMix, PackMix(126, 64, 64)); },
       "VC2 volume -1.0 dB"},
      // Hard left: the left corners at unity, the right ones silent.
      {"qpWave", param(dpWaveMix, PackMix(128, 0, 64)),
       "Wave surround pan FL 0.0 dB, FR off, RL 0.0 dB, RR off"},
      {"hswPanWave", param(dpWaveMix, PackMix(128, 0, 64)), "Wave pan L 0.0 dB, R off"},
      // Sends are linear: half way is half the gain.
      {"knReverbWave", param(dpWaveReverbSend, 64), "Wave reverb send -6.0 dB"},
      {"btMuteWave", param(dpWaveMute, 1), "Wave mute on"},
      {"hswPitchWave", param(dpWavePitch, 0x20000), "Wave pitch +12.0 semitones"},
      {"btPostMod", param(dpModPost, 1), "MOD sends after the fader"},
      // Output level bytes are dB; the slider's bottom is silence.
      {"sldVolOut1", param(dpOut1Level, LevelPair(0xF6, 0xF6)), "Out 1 volume -10.0 dB"},
      {"hswPanOut2", param(dpOut2Level, LevelPair(0xF6, 0xA4)), "Out 2 pan L -10.0 dB, R off"},
      {"sldVolRecord", param(dpRecordLevel, LevelPair(128, 108)),
       "Record volume L 0.0 dB, R -10.0 dB"},
      // Hall 1 decays over 1.0 to 4.0 s along the time knob.
      {"knRevTime",
       [](TCardPort& p) {
         p.SetParam(dpReverbProgram, 3);
         p.SetParam(dpReverbTime, 127);
       },
       "Reverb time 4.0 s"},
      // The delay program repeats after 10 + 8 t ms.
      {"knRevTime",
       [](TCardPort& p) {
         p.SetParam(dpReverbProgram, 6);
         p.SetParam(dpReverbTime, 30);
       },
       "Reverb time 250 ms"},
      {"knRevFeedb",
       [](TCardPort& p) {
         p.SetParam(dpReverbProgram, 6);
         p.SetParam(dpReverbFeedback, 127);
       },
       "Reverb feedback repeats 90 %"},
      {"knChorRate",
       [](TCardPort& p) {
         p.SetParam(dpChorusProgram, 0);
         p.SetParam(dpChorusRate, 127);
       },
       "Chorus rate 2.00 Hz"},
      {"knEchoDelay", param(dpEchoDelay, 20), "Echo delay 110 ms"},
      {"knVSpaceDelay", param(dpSpaceDelay, 2), "VSpace delay 3.0 ms"},
      {"knRevLevel", param(dpReverbLevel, 0), "Reverb level off"},
      {"vswSampleRate", param(dpSampleRate, 44100), "Sample rate 44.1 kHz"},
      {"vswIn2Source", param(dpIn2Source, 1), "IN2 source codec"},
      // The codec's volumes: 32 steps of 1.5 dB, the top one unity.
      {"knCodecMaster",
       [](TCardPort& p) {
         p.SetCodecItem(0, {0x8000, 0x8000, 0, 0});
       },
       "Codec master -22.5 dB"},
      {"knCodecBeeper",
       [](TCardPort& p) {
         p.SetCodecItem(10, {0xFFFF, 0, 0, 0});
       },
       "Codec Beeper 0.0 dB"},
      {"btCodecMicBoost",
       [](TCardPort& p) {
         p.SetCodecItem(19, {1, 0, 0, 0});
       },
       "Codec mic boost +20 dB"},
      {"btClose", [](TCardPort&) {}, "Close"},
  };
  for (const Case& c : cases) {
    c.card(Port());
    EXPECT_EQ(form_->FindComponent(c.control)->Hint(), c.hint) << c.control;
  }
  // A list says the entry it shows, which follows the card.
  Port().SetParam(dpReverbProgram, 3);
  form_->RefreshFromCard();
  EXPECT_EQ(form_->cbRevProgram->Hint(), "Reverb program Hall 1");
}

// The equalizer names the band of the point under the pointer, or of the
// point being dragged.
TEST_F(ControlTexts, TheEqualizerSaysTheBandUnderThePointer) {
  TfrmMain& f = *form_;
  Port().SetParam(dpConfig, Port().GetParam(dpConfig) | kConfigEqOn | kConfigEq4Band);
  f.RefreshFromCard();
  // High-mid: 3.2 kHz at code 80; gain code 87 is drawn 33 pixels above the
  // bottom of the 48-pixel travel: +4.5 dB.
  Port().SetParam(8, 80);
  Port().SetParam(4, 87);
  f.RefreshFromCard();
  testing_vcl::ShowForm(f);
  const gdi::TPoint point = f.Equalizer->Point(2);
  testing_vcl::MouseScript mouse(f);
  mouse.Move(f.Equalizer->Left() + point.X + 2, f.Equalizer->Top() + point.Y + 2);
  EXPECT_EQ(f.Equalizer->Hint(), "EQ high-mid 3.2 kHz +4.5 dB");
  Port().SetParam(dpConfig, Port().GetParam(dpConfig) & ~kConfigEqOn);
  EXPECT_EQ(f.Equalizer->Hint(), "Equalizer off");
}

// Resting on a control shows its tooltip; dragging it shows the new value
// after every move.
TEST_F(ControlTexts, TheTooltipShowsAndFollowsADrag) {
  TfrmMain& f = *form_;
  testing_vcl::ShowForm(f);
  QWidget* fader = vcl::WidgetOf(*f.sldVolWave);
  QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), fader->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(fader, &rest);
  EXPECT_EQ(QToolTip::text().toStdString(), f.sldVolWave->Hint());

  const int x = f.sldVolWave->Left() + f.sldVolWave->Width() / 2;
  const int top = f.sldVolWave->Top() + 10;
  testing_vcl::MouseScript mouse(f);
  mouse.Press(x, top);
  mouse.Move(x, top + 40);
  const std::string dragged = f.sldVolWave->Hint();
  EXPECT_EQ(QToolTip::text().toStdString(), dragged);
  EXPECT_EQ(dragged, "Wave volume " + console::GainText(card::FaderGain(
                                          MixVolume(Port().GetParam(dpWaveMix)), 128)));
  mouse.Release(x, top + 40);
}

}  // namespace
