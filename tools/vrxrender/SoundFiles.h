// Sound files in and out for vrxrender, read and written a block at a time.
#pragma once

#include <samplerate.h>
#include <sndfile.h>

#include <string>
#include <vector>

namespace render {

// Throws std::runtime_error "cannot open PATH: why" when the file is not
// there or may not be read.
void CheckReadable(const std::string& path);

class InputFile {
 public:
  // Throws std::runtime_error naming the file when it cannot be read.
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& Path() const { return path_; }
  // The file's own rate.
  int FileRate() const { return info_.samplerate; }
  // The rate Read gives: the file's, unless ResampleTo said another.
  int Rate() const { return rate_; }
  int Channels() const { return info_.channels; }
  // At Rate().
  long long Frames() const;
  // Read converts the file to `rate` from here on (libsamplerate's best
  // sinc converter). Call before the first Read.
  void ResampleTo(int rate);
  // Reads the next `frames` frames into one buffer per channel (`channels`
  // of them: a mono file fills all); past the end they are silence.
  void Read(std::vector<std::vector<float>>& channels, int frames);

 private:
  long ReadInterleaved(float* into, long frames);
  static long Supply(void* self, float** data);

  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  int rate_ = 0;
  SRC_STATE* resampler_ = nullptr;
  std::vector<float> interleaved_;
  std::vector<float> supplied_;  // the converter's input, a block of the file
};

// A stereo 32-bit float WAV file, written under a temporary name and
// renamed into place by Commit.
class OutputFile {
 public:
  OutputFile(std::string path, int rate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const float* left, const float* right, int frames);
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  SNDFILE* file_ = nullptr;
  std::vector<float> interleaved_;
};

}  // namespace render
