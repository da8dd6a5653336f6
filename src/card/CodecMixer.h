// The card's codec as a mixer device named "Windows Sound System Mixer":
// destination lines with their source lines and controls, their values, and
// the openers that get a change report for every change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/mixer/Mixer.h"

namespace card {

constexpr const char* kCodecName = "Windows Sound System Mixer";

struct CodecControl {
  mix::MIXERCONTROLA record;
  mix::DWORD lineChannels = 0;
  std::vector<mix::DWORD> values;  // per channel (one when uniform), times the items
};

struct CodecLine {
  mix::MIXERLINEA record;
  std::vector<mix::DWORD> controlIds;
};

class CodecMixer {
 public:
  // Posts one window message to one session's window.
  using Post = std::function<void(int session, win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;
  CodecMixer();
  void SetPost(Post post) { post_ = std::move(post); }

  mix::MMRESULT DevCaps(mix::MIXERCAPSA& caps) const;
  static constexpr std::size_t kMaxOpensPerSession = 64;
  // A new handle; 0 when the session holds too many.
  mix::HMIXER Open(int session, win::HWND window);
  mix::MMRESULT Close(int session, mix::HMIXER mixer);
  void CloseSession(int session);
  bool HasOpens(int session) const;
  mix::MMRESULT LineInfo(int session, mix::HMIXER mixer, mix::DWORD query,
                         mix::MIXERLINEA& line) const;
  mix::MMRESULT LineControls(int session, mix::HMIXER mixer, mix::DWORD lineId,
                             std::vector<mix::MIXERCONTROLA>& controls) const;
  mix::MMRESULT GetDetails(int session, mix::HMIXER mixer, mix::DWORD controlId,
                           mix::DWORD channels, mix::DWORD items,
                           std::vector<mix::DWORD>& values) const;
  mix::MMRESULT SetDetails(int session, mix::HMIXER mixer, mix::DWORD controlId,
                           mix::DWORD channels, mix::DWORD items,
                           const std::vector<mix::DWORD>& values);

  // For the command line and the state file: controls by short name, values
  // as stored (channel-major). Names are unique outside the "LowPriIn" line.
  const CodecControl* FindControl(const std::string& shortName) const;
  // Sets the stored values of a control by the rules of SetDetails, and
  // reports the change; false when the control or the count is wrong.
  bool StoreValues(mix::DWORD controlId, const std::vector<mix::DWORD>& values);
  const std::vector<CodecControl>& Controls() const { return controls_; }
  void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

 private:
  struct Opener {
    int session;
    win::HWND window;
  };
  const CodecLine* FindLine(mix::DWORD query, const mix::MIXERLINEA& line) const;
  CodecControl* Control(mix::DWORD controlId);
  const CodecControl* Control(mix::DWORD controlId) const;
  bool Owns(int session, mix::HMIXER mixer) const;
  mix::MMRESULT CheckShape(const CodecControl& control, mix::DWORD channels,
                           mix::DWORD items) const;
  void ReportChange(mix::DWORD controlId);

  std::vector<CodecLine> destinations_;
  std::vector<std::vector<CodecLine>> sources_;  // per destination
  std::vector<CodecControl> controls_;           // by id - 1
  std::map<mix::HMIXER, Opener> openers_;
  static constexpr mix::HMIXER kFirstHandle = 0x2000;
  mix::HMIXER nextHandle_ = kFirstHandle;
  Post post_;
  std::function<void()> changed_;
};

}  // namespace card
