// Rendering cost of each control class (compose into the back picture and
// show on the control's area), and one fader drag step from the pointer move
// to the composed image shown in the window. A plain copy of the same number
// of pixels is the machine's reference.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "controls/GraphicCBW_RQ.h"
#include "controls/GraphicEQ_RQ.h"
#include "controls/GraphicKnob_RQ.h"
#include "controls/GraphicLabel_RQ.h"
#include "controls/GraphicP2Button_RQ.h"
#include "controls/GraphicPanMeter_RQ.h"
#include "controls/GraphicQButton_RQ.h"
#include "controls/GraphicQuadPad_RQ.h"
#include "controls/GraphicSlider_RQ.h"
#include "controls/GraphicSwitch_RQ.h"
#include "controls/GraphicTextButton_RQ.h"
#include "controls/GraphicVRXButton_RQ.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclQt.h"

namespace {

// A console-sized skin picture handed to the kit, and a form to draw on.
struct Stage {
  gdi::TBitmap skin{1279, 540};
  vcl::TForm form;
  Stage() {
    gdi::AddFontResource(std::string(FADERON_BUILD_DIR) + "/Resources/ttfonts.fon");
    kit::TGraphicControl_RQ::SetBackBitmap(&skin);
    kit::TGraphicControl_RQ::SetSkinBitmap(&skin);
    kit::TGraphicControl_RQ::RenderOnPaint() = false;
    form.SetBorderStyle(vcl::TBorderStyle::bsNone);
    form.SetBounds(0, 0, 400, 300);
  }
  ~Stage() {
    kit::TGraphicControl_RQ::SetBackBitmap(nullptr);
    kit::TGraphicControl_RQ::SetSkinBitmap(nullptr);
  }
};

// Made on first use and ended in main, before the application: Qt must not
// tear widgets or the application down from exit handlers.
std::unique_ptr<Stage> g_stage;

Stage& TheStage() {
  if (!g_stage) g_stage = std::make_unique<Stage>();
  return *g_stage;
}

template <class Control>
void BM_Render(benchmark::State& state) {
  Stage& stage = TheStage();
  auto control = std::make_unique<Control>(&stage.form);
  control->SetLeft(20);
  control->SetTop(20);
  control->SetBackOrigin({200, 100});
  for (auto _ : state) control->Render();
  state.SetItemsProcessed(state.iterations());
}

void BM_RenderQuadPad(benchmark::State& state) {
  Stage& stage = TheStage();
  auto pad = std::make_unique<kit::TGraphicQuadPad_RQ>(&stage.form);
  pad->SetBackOrigin({200, 100});
  for (auto _ : state) pad->DrawPad();
}

// The reference: copying a fader's pixels (30 x 143, 32-bit) with memcpy.
void BM_ReferenceCopyFaderPixels(benchmark::State& state) {
  std::vector<std::uint32_t> from(30 * 143, 0x123456), to(30 * 143);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// A pointer move on a shown fader: track step, compose, show, and the
// window's repaint of the changed area.
void BM_FaderDragStep(benchmark::State& state) {
  Stage& stage = TheStage();
  auto slider = std::make_unique<kit::TGraphicSlider_RQ>(&stage.form);
  slider->SetBounds(20, 20, 30, 143);
  slider->SetBackOrigin({200, 100});
  stage.form.Show();
  QWidget* widget = vcl::WidgetOf(stage.form);
  (void)QTest::qWaitForWindowExposed(widget);
  QWindow* window = widget->windowHandle();
  int moved = 0;
  slider->OnChange = [&](vcl::TObject*, int) { ++moved; };
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(30, 80));
  int y = 40;
  for (auto _ : state) {
    y = y == 40 ? 120 : 40;
    QTest::mouseMove(window, QPoint(30, y));
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(30, y));
  state.counters["knob_moves"] = moved;
  stage.form.Hide();
}

BENCHMARK(BM_ReferenceCopyFaderPixels);
BENCHMARK(BM_Render<kit::TGraphicSlider_RQ>);
BENCHMARK(BM_Render<kit::TGraphicSwitch_RQ>);
BENCHMARK(BM_Render<kit::TGraphicKnob_RQ>);
BENCHMARK(BM_Render<kit::TGraphicLabel_RQ>);
BENCHMARK(BM_Render<kit::TGraphicVRXButton_RQ>);
BENCHMARK(BM_Render<kit::TGraphicTextButton_RQ>);
BENCHMARK(BM_Render<kit::TGraphicQButton_RQ>);
BENCHMARK(BM_Render<kit::TGraphicP2Button_RQ>);
BENCHMARK(BM_Render<kit::TGraphicPanMeter_RQ>);
BENCHMARK(BM_RenderQuadPad);
BENCHMARK(BM_Render<kit::TGraphicEQ_RQ>);
BENCHMARK(BM_Render<kit::TGraphicCBW_RQ>);
BENCHMARK(BM_FaderDragStep);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vcl::TApplication::Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_stage.reset();
  vcl::TApplication::Finalize();
  return 0;
}
