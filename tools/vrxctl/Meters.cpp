/*
 * Prints the card service's meter report in one of three forms: a table once, JSON once, or a
 * table redrawn in place every 100 ms until the stop flag is set. Every form gets its report
 * through Ask, which throws when none comes back. A report that is not sounding becomes one line
 * of text, or JSON holding only the sounding flag. Levels at or below drv::kMeterFloorDb print as
 * -inf in the table and as null in JSON.
 */
#include "vrxctl/Meters.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "device/CardControlClient.h"

namespace vrxctl {

namespace {

constexpr const char* kSilent = "the card is silent (no sound server is running it)";
constexpr auto kRedraw = std::chrono::milliseconds(100);
// The bars show this range of dBFS.
constexpr float kBarFloorDb = -60.0f;
constexpr int kBarWidth = 24;

std::string Db(float db) {
  // Six columns wide with one decimal, so columns line up: -12.34 prints as " -12.3".
  if (db <= drv::kMeterFloorDb) return "  -inf";
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << std::setw(6) << db;
  return out.str();
}

// RMS filled, the peak marked with '|', full scale at the right end.
std::string Bar(float peakDb, float rmsDb) {
  auto cells = [](float db) {
    // Maps -60..0 dB onto 0..24 cells, rounding to nearest. For -30 dB: (-30 + 60) / 60 = 0.5, 0.5
    // * 24 + 0.5 = 12.5, giving 12 cells. Anything at or below -60 dB gives 0 cells.
    const float share = (std::clamp(db, kBarFloorDb, 0.0f) - kBarFloorDb) / -kBarFloorDb;
    return static_cast<int>(share * kBarWidth + 0.5f);
  };
  std::string bar(kBarWidth, ' ');
  std::fill_n(bar.begin(), cells(rmsDb), '=');
  const int peak = cells(peakDb);
  // The mark sits on the last cell of the peak's length, replacing '=' where the RMS fill reaches
  // it. A peak at or above 0 dB is marked '!'. A peak that rounds to 0 cells gets no mark.
  if (peak > 0) bar[peak - 1] = peakDb >= 0 ? '!' : '|';
  return "[" + bar + "]";
}

std::vector<std::string> TableLines(const drv::MeterReport& report) {
  if (!report.sounding) return {kSilent};
  std::vector<std::string> lines;
  lines.push_back("point  L peak/RMS dBFS                        R peak/RMS dBFS");
  for (const drv::MeterLevels& p : report.points) {
    std::ostringstream line;
    // The point name is left-aligned in five columns; the numbers after it are right-aligned
    // again.
    line << std::left << std::setw(5) << drv::kMeterPointNames[p.point] << std::right;
    for (int ch = 0; ch < 2; ++ch) {
      line << "  " << Bar(p.peakDb[ch], p.rmsDb[ch]) << Db(p.peakDb[ch]) << Db(p.rmsDb[ch]);
    }
    lines.push_back(line.str());
  }
  return lines;
}

// JSON numbers: silence is null.
std::string JsonDb(float db) {
  if (db <= drv::kMeterFloorDb) return "null";
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << db;
  return out.str();
}

void PrintJson(const drv::MeterReport& report) {
  std::cout << "{\"sounding\": " << (report.sounding ? "true" : "false");
  if (report.sounding) {
    std::cout << ", \"sampleRate\": " << report.sampleRate << ", \"window\": " << report.window
              << ", \"points\": {";
    for (std::size_t i = 0; i < report.points.size(); ++i) {
      const drv::MeterLevels& p = report.points[i];
      // Every point but the first is preceded by a comma.
      std::cout << (i ? "," : "") << "\n  \"" << drv::kMeterPointNames[p.point]
                << "\": {\"peak\": [" << JsonDb(p.peakDb[0]) << ", " << JsonDb(p.peakDb[1])
                << "], \"rms\": [" << JsonDb(p.rmsDb[0]) << ", " << JsonDb(p.rmsDb[1]) << "]}";
    }
    std::cout << "\n}";
  }
  std::cout << "}\n";
}

drv::MeterReport Ask(drv::ServiceClient& client) {
  auto report = drv::AskMeters(client);
  if (!report) throw std::runtime_error("the card service went away or cannot measure");
  return *report;
}

// No cursor flickering over the bars, and it comes back however the display ends.
struct HiddenCursor {
  HiddenCursor() { std::cout << "\x1b[?25l"; }
  // Runs on any exit from Live, including an exception from Ask, so the cursor is always shown
  // again.
  ~HiddenCursor() { std::cout << "\x1b[?25h" << std::flush; }
};

// Redraws the table in place: the cursor goes back up over the last one.
int Live(drv::ServiceClient& client, const volatile std::sig_atomic_t& stop) {
  HiddenCursor cursor;
  std::size_t drawn = 0;
  // The flag is checked once per round, so stopping can wait up to one redraw pause plus one
  // request.
  while (!stop) {
    const auto lines = TableLines(Ask(client));
    // Moves the cursor up over the lines drawn last time so the new table overwrites them.
    if (drawn > 0) std::cout << "\x1b[" << drawn << "A";
    for (const std::string& line : lines) std::cout << "\r\x1b[2K" << line << '\n';
    // A shorter table (the sound stopped) leaves no old lines below it.
    std::cout << "\x1b[J" << std::flush;
    drawn = lines.size();
    std::this_thread::sleep_for(kRedraw);
  }
  return 0;
}

}  // namespace

int Meters(drv::ServiceClient& client, const std::vector<std::string_view>& args,
           const volatile std::sig_atomic_t& stop) {
  bool once = false, json = false;
  for (std::string_view arg : args) {
    if (arg == "--once") {
      once = true;
    } else if (arg == "--json") {
      json = true;
    } else {
      // Any other word is refused. With both flags given, JSON is printed, because it is checked
      // first.
      throw std::invalid_argument("meters takes only --once and --json");
    }
  }
  if (json) {
    PrintJson(Ask(client));
  } else if (once) {
    for (const std::string& line : TableLines(Ask(client))) std::cout << line << '\n';
  } else {
    return Live(client, stop);
  }
  return 0;
}

}  // namespace vrxctl
