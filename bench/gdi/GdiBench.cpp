// Block copies of the sizes the console uses, each timed beside a plain
// memcpy of the same number of pixel bytes; the counter "vs_memcpy" is the
// ratio of the two (1.0 = as fast as copying memory). Also the loading of the
// default skin as the console does it at start-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 32;

struct Blit {
  int width, height;
  std::vector<gdi::TRop> rops;
};

gdi::TBitmap Pattern(int w, int h) {
  gdi::TBitmap bmp(w, h);
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 5) bmp.SetPixel(x, y, gdi::RGB(x, y, x ^ y));
  return bmp;
}

void RunBlit(benchmark::State& state, const Blit& blit) {
  gdi::TBitmap back = Pattern(1279, 620);
  gdi::TBitmap sprite = Pattern(blit.width, blit.height);
  const std::size_t bytes = static_cast<std::size_t>(blit.width) * blit.height * 4;
  std::vector<char> from(bytes * blit.rops.size(), 1), to(from.size());
  double blitSeconds = 0;
  double copySeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      for (const gdi::TRop rop : blit.rops)
        gdi::BitBlt(back.Canvas(), 0, 0, blit.width, blit.height, sprite.Canvas(), 0, 0, rop);
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::memcpy(to.data(), from.data(), to.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    const double blitTime = std::chrono::duration<double>(t1 - t0).count();
    blitSeconds += blitTime;
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(blitTime / kBatch);
  }
  state.counters["vs_memcpy"] = copySeconds > 0 ? blitSeconds / copySeconds : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(to.size()));
}

void BM_KnobAndXor19x19(benchmark::State& state) {
  RunBlit(state, {19, 19, {gdi::SRCAND, gdi::SRCINVERT}});
}
void BM_FaderCopy30x143(benchmark::State& state) {
  RunBlit(state, {30, 143, {gdi::SRCCOPY}});
}
void BM_PictureCopy1279x540(benchmark::State& state) {
  RunBlit(state, {1279, 540, {gdi::SRCCOPY}});
}

// Read, decoded and grown by the work rows, as at start-up.
void BM_LoadDefaultSkin(benchmark::State& state) {
  const std::string path = FADERON_BUILD_DIR "/Skins/Default.bmp";
  for (auto _ : state) {
    gdi::TBitmap skin;
    skin.ReserveRows(80);
    skin.LoadFromFile(path);
    skin.SetHeight(skin.Height() + 80);
    benchmark::DoNotOptimize(skin.Pixel(0, 0));
  }
}

BENCHMARK(BM_KnobAndXor19x19)->UseManualTime();
BENCHMARK(BM_FaderCopy30x143)->UseManualTime();
BENCHMARK(BM_PictureCopy1279x540)->UseManualTime();
BENCHMARK(BM_LoadDefaultSkin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
