/*
 * Reads input sound files through libsndfile and writes stereo float WAV output, converting an
 * input's rate with libsamplerate's callback interface when asked. An InputFile reads with
 * sf_readf_float until ResampleTo installs a converter; after that, reads go through
 * src_callback_read, which pulls blocks of the file through Supply. Read spreads whatever arrives
 * into one buffer per channel and fills the rest with silence. An OutputFile interleaves each
 * block before writing it to a temporary file, and only Commit renames that file onto its real
 * path; destroying an uncommitted one removes the temporary.
 */
#include "SoundFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace render {

namespace {

// Frames handed to the converter per Supply call; supplied_ holds this many frames of every
// channel.
constexpr long kSupplyFrames = 4096;

}  // namespace

void CheckReadable(const std::string& path) {
  struct stat info {};
  std::string why;
  // Opening the file meets the same permission failures a read would; a folder opens read-only
  // without error, so fstat has to catch that case.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT    ? "there is no such file"
          : errno == EACCES  ? "you may not read it"
          : errno == ENOTDIR ? "a folder on its path is a file"
                             : std::strerror(errno);
  } else if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    why = "it is a folder";
  }
  // Closed on every path where open succeeded, before any throw.
  if (fd >= 0) ::close(fd);
  if (!why.empty()) throw std::runtime_error("cannot open " + path + ": " + why);
}

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  CheckReadable(path_);
  file_ = sf_open(path_.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    throw std::runtime_error("cannot read " + path_ +
                             ": it is not a sound file in a format libsndfile reads");
  }
  rate_ = info_.samplerate;
}

InputFile::~InputFile() {
  if (resampler_ != nullptr) src_delete(resampler_);
  sf_close(file_);
}

long long InputFile::Frames() const {
  if (rate_ == info_.samplerate) return info_.frames;
  // Rounded up: 1 frame at 44100 Hz read at 48000 Hz gives (48000 + 44099) / 44100 = 2 frames.
  return (info_.frames * rate_ + info_.samplerate - 1) / info_.samplerate;
}

void InputFile::ResampleTo(int rate) {
  // Same rate: no converter is made, and ReadInterleaved keeps reading the file directly.
  if (rate == info_.samplerate) return;
  int error = 0;
  resampler_ = src_callback_new(Supply, SRC_SINC_BEST_QUALITY, info_.channels, &error, this);
  if (resampler_ == nullptr) {
    throw std::runtime_error("cannot resample " + path_ + ": " + src_strerror(error));
  }
  rate_ = rate;
}

// libsamplerate asks for more of the file; 0 at its end.
long InputFile::Supply(void* self, float** data) {
  auto& file = *static_cast<InputFile*>(self);
  file.supplied_.resize(static_cast<std::size_t>(kSupplyFrames) * file.info_.channels);
  *data = file.supplied_.data();
  // A short count at the file's end passes through, and 0 tells the converter its input is over.
  return static_cast<long>(sf_readf_float(file.file_, file.supplied_.data(), kSupplyFrames));
}

long InputFile::ReadInterleaved(float* into, long frames) {
  if (resampler_ == nullptr) return static_cast<long>(sf_readf_float(file_, into, frames));
  // Output frames per file frame, e.g. 48000 / 44100 ≈ 1.088.
  const double ratio = static_cast<double>(rate_) / info_.samplerate;
  const long got = src_callback_read(resampler_, ratio, frames, into);
  if (got < 0) throw std::runtime_error("cannot resample " + path_);
  return got;
}

void InputFile::Read(std::vector<std::vector<float>>& channels, int frames) {
  interleaved_.assign(static_cast<std::size_t>(frames) * info_.channels, 0.0f);
  const long got = ReadInterleaved(interleaved_.data(), frames);
  for (std::size_t ch = 0; ch < channels.size(); ++ch) {
    // Buffers beyond the file's channels copy its last channel, so a mono file fills both sides of
    // a stereo input.
    const int from = std::min<int>(static_cast<int>(ch), info_.channels - 1);
    for (int i = 0; i < frames; ++i) {
      // got falls short near the end; frames past it are silence.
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
  // Null after Commit or a failed open, so there is nothing to close or remove.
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
  // Cleared before anything can throw, so the destructor never closes the file a second time.
  file_ = nullptr;
  // When the close or the rename fails, the temporary is removed and the target keeps whatever it
  // held before.
  if (closed != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    throw std::runtime_error("cannot write " + path_);
  }
}

}  // namespace render
