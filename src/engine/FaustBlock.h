// What a generated Faust block needs around it, and the lookup of its
// controls by label, so the engine sets them without Faust's GUI classes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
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
// Small up to 48 kHz, else Large.
template <typename Small, typename Large>
std::unique_ptr<FaustBlock> MakeForRate(int sampleRate) {
  // Made without zeroing its megabytes: init sets every member.
  std::unique_ptr<FaustBlock> block;
  if (sampleRate <= 48000) {
    block.reset(new Small);
  } else {
    block.reset(new Large);
  }
  block->init(sampleRate);
  return block;
}

// What a block built with external memory (faust -mem) calls to learn of and
// place its arrays; the names are the ones the generated code uses.
using dsp = FaustBlock;
class dsp_memory_manager {
 public:
  virtual ~dsp_memory_manager() = default;
  virtual void begin(std::size_t) {}
  virtual void info(std::size_t, std::size_t, std::size_t) {}
  virtual void end() {}
  virtual void* allocate(std::size_t size) = 0;
  virtual void destroy(void*) {}
};

// One buffer that holds every array of a block, handed out in order.
class BlockMemory final : public dsp_memory_manager {
 public:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);

  // Sums what a block's memoryInfo() announces (the object itself among it,
  // so the buffer is a little larger than the arrays need).
  class Measure final : public dsp_memory_manager {
   public:
    void info(std::size_t size, std::size_t, std::size_t) override { total += Rounded(size); }
    void* allocate(std::size_t) override {
      throw std::logic_error("a block allocates while measured");
    }
    std::size_t total = 0;
  };

  // Not zeroed: the block's instanceClear does that.
  explicit BlockMemory(std::size_t bytes) : bytes_(bytes), data_(new std::byte[bytes]) {}

  void* allocate(std::size_t size) override {
    if (used_ + Rounded(size) > bytes_) throw std::logic_error("a block outgrew its memory");
    void* at = data_.get() + used_;
    used_ += Rounded(size);
    return at;
  }

  std::size_t Bytes() const { return bytes_; }
  // Zeroes bytes [from, from + count) of the arrays.
  void Zero(std::size_t from, std::size_t count) { std::memset(data_.get() + from, 0, count); }

 private:
  static std::size_t Rounded(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

  std::size_t bytes_;
  std::unique_ptr<std::byte[]> data_;
  std::size_t used_ = 0;
};

// A block whose memory can be brought back to rest a bounded piece at a
// time, with no pass over the object's own bytes: its arrays (every number
// it keeps between samples) are zeroed in pieces, then its few plain members
// are copied back from a twin taken when it was set up.
class ClearableBlock {
 public:
  virtual ~ClearableBlock() = default;
  virtual FaustBlock& Dsp() = 0;

  std::size_t Bytes() const { return memory_.Bytes(); }
  bool AtRest() const { return cleared_ >= Bytes(); }
  // It has played: its memory is no longer at rest.
  void Used() { cleared_ = 0; }
  // Clears at most `most` more bytes; true when this finished it, so that
  // the block is as freshly set up (its controls at their defaults).
  bool ClearPiece(std::size_t most) {
    if (AtRest()) return false;
    const std::size_t piece = std::min(most, Bytes() - cleared_);
    memory_.Zero(cleared_, piece);
    cleared_ += piece;
    if (!AtRest()) return false;
    Restore();
    return true;
  }

 protected:
  explicit ClearableBlock(std::size_t bytes) : memory_(bytes), cleared_(bytes) {}
  virtual void Restore() = 0;

  BlockMemory memory_;

 private:
  std::size_t cleared_;
};

template <typename Block>
class ClearableOf final : public ClearableBlock {
 public:
  explicit ClearableOf(int sampleRate) : ClearableBlock(Measured()) {
    {
      // The generated class reaches its memory manager through a static.
      std::lock_guard lock(ManagerLock());
      Block::fManager = &memory_;
      block_.memoryCreate();
      Block::fManager = nullptr;
    }
    // Class-wide tables would be placed through the manager too: these
    // blocks have none (their classInit is empty).
    Block::classInit(sampleRate);
    block_.instanceInit(sampleRate);
    rest_ = block_;
  }

  FaustBlock& Dsp() override { return block_; }

 private:
  static std::mutex& ManagerLock() {
    static std::mutex lock;
    return lock;
  }
  static std::size_t Measured() {
    BlockMemory::Measure measure;
    std::lock_guard lock(ManagerLock());
    Block::fManager = &measure;
    Block::memoryInfo();
    Block::fManager = nullptr;
    return measure.total;
  }
  void Restore() override { block_ = rest_; }

  Block block_;
  Block rest_;  // its members as set up, pointing at the same arrays; never run
};

// A clearable block set up for `sampleRate`, of the class whose delay lines
// fit it: Small up to 48 kHz, else Large.
template <typename Small, typename Large>
std::unique_ptr<ClearableBlock> MakeClearable(int sampleRate) {
  if (sampleRate <= 48000) return std::make_unique<ClearableOf<Small>>(sampleRate);
  return std::make_unique<ClearableOf<Large>>(sampleRate);
}

}  // namespace engine::faust
