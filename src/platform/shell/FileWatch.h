// Tells when a file appears or is made anew at a path, for as long as the
// watch lives: the folder that holds it is watched by the kernel (inotify),
// so waiting costs nothing; while that folder does not exist, a slow timer
// looks for it. Runs on the UI thread's event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace desktop {

class TFileWatch {
 public:
  // `changed` runs after every change in the folder that leaves a file at
  // `path`, and once soon after the watch starts when one is there already.
  TFileWatch(std::string path, std::function<void()> changed);
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
