// What a generated Faust block needs around it, and the lookup of its
// controls by label, so the engine sets them without Faust's GUI classes.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>

#define FAUSTFLOAT float

namespace engine::faust {

struct Meta {
  void declare(const char*, const char*) {}
};

// A block's sliders by label, collected once when the block is set up.
class UI {
 public:
  static constexpr int kMaxControls = 16;

  void openVerticalBox(const char*) {}
  void openHorizontalBox(const char*) {}
  void closeBox() {}
  void declare(float*, const char*, const char*) {}
  void addHorizontalSlider(const char* label, float* zone, float, float, float, float) {
    if (count_ < kMaxControls) controls_[count_++] = {label, zone};
  }
  // The slider's value; nullptr for a label the block does not have.
  float* Zone(const char* label) const {
    for (int i = 0; i < count_; ++i) {
      if (std::strcmp(controls_[i].label, label) == 0) return controls_[i].zone;
    }
    return nullptr;
  }

 private:
  struct Control {
    const char* label;
    float* zone;
  };
  std::array<Control, kMaxControls> controls_{};
  int count_ = 0;
};

// The zones of a block's sliders, in the order of `labels`.
template <typename Block, std::size_t N>
std::array<float*, N> Zones(Block& block, const std::array<const char*, N>& labels) {
  UI ui;
  block.buildUserInterface(&ui);
  std::array<float*, N> zones{};
  for (std::size_t i = 0; i < N; ++i) {
    zones[i] = ui.Zone(labels[i]);
    if (zones[i] == nullptr) throw std::logic_error("a Faust block lacks a control");
  }
  return zones;
}

// Base of every generated block: what the engine calls on any of them.
class FaustBlock {
 public:
  virtual ~FaustBlock() = default;
  virtual void init(int sample_rate) = 0;
  virtual void instanceConstants(int sample_rate) = 0;
  virtual void instanceResetUserInterface() = 0;
  virtual void instanceClear() = 0;
  virtual void buildUserInterface(UI* ui_interface) = 0;
  virtual void compute(int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs) = 0;
};

// A block set up for `sampleRate`, of the class whose delay lines fit it:
// Small up to 48 kHz, else Large; with its size, for clearing it in pieces.
struct MadeBlock {
  std::unique_ptr<FaustBlock> block;
  std::size_t bytes = 0;
};
template <typename Small, typename Large>
MadeBlock MakeForRate(int sampleRate) {
  // Made without zeroing its megabytes: init sets every member.
  MadeBlock made;
  if (sampleRate <= 48000) {
    made = {std::unique_ptr<Small>(new Small), sizeof(Small)};
  } else {
    made = {std::unique_ptr<Large>(new Large), sizeof(Large)};
  }
  made.block->init(sampleRate);
  return made;
}

}  // namespace engine::faust
