// Sound files in and out for vrxrender, read and written a block at a time.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace render {

class InputFile {
 public:
  // Throws std::runtime_error naming the file when it cannot be read.
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& Path() const { return path_; }
  int Rate() const { return info_.samplerate; }
  int Channels() const { return info_.channels; }
  long long Frames() const { return info_.frames; }
  // Reads the next `frames` frames into one buffer per channel (`channels`
  // of them: a mono file fills all); past the end they are silence.
  void Read(std::vector<std::vector<float>>& channels, int frames);

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::vector<float> interleaved_;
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
