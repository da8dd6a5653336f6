#include "SoundFiles.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace render {

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  file_ = sf_open(path_.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    throw std::runtime_error("cannot read " + path_ + ": " + sf_strerror(nullptr));
  }
}

InputFile::~InputFile() {
  sf_close(file_);
}

void InputFile::Read(std::vector<std::vector<float>>& channels, int frames) {
  interleaved_.assign(static_cast<std::size_t>(frames) * info_.channels, 0.0f);
  const sf_count_t got = sf_readf_float(file_, interleaved_.data(), frames);
  for (std::size_t ch = 0; ch < channels.size(); ++ch) {
    const int from = std::min<int>(static_cast<int>(ch), info_.channels - 1);
    for (int i = 0; i < frames; ++i) {
      channels[ch][i] =
          i < got ? interleaved_[static_cast<std::size_t>(i) * info_.channels + from] : 0.0f;
    }
  }
}

OutputFile::OutputFile(std::string path, int rate)
    : path_(std::move(path)), temporary_(path_ + ".vrxrender-" + std::to_string(getpid())) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  file_ = sf_open(temporary_.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    throw std::runtime_error("cannot write " + path_ + ": " + sf_strerror(nullptr));
  }
}

OutputFile::~OutputFile() {
  if (file_ == nullptr) return;
  sf_close(file_);
  std::remove(temporary_.c_str());
}

void OutputFile::Write(const float* left, const float* right, int frames) {
  interleaved_.resize(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    interleaved_[2 * i] = left[i];
    interleaved_[2 * i + 1] = right[i];
  }
  if (sf_writef_float(file_, interleaved_.data(), frames) != frames) {
    throw std::runtime_error("cannot write " + path_ + ": " + sf_strerror(file_));
  }
}

void OutputFile::Commit() {
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    throw std::runtime_error("cannot write " + path_);
  }
}

}  // namespace render
