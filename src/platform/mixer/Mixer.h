// The multimedia mixer calls and their records, as the codec mixer was written
// against them. What answers stands behind IMixerDevice: the embedded card's
// codec, the card service, or a test's own device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinMsg.h"

namespace mix {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using UINT = std::uint32_t;
using MMRESULT = std::uint32_t;
using HMIXER = std::uint32_t;
using HMIXEROBJ = std::uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD MIXER_OBJECTF_HMIXER = 0x80000000;
constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0;
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;
constexpr DWORD MIXER_GETLINEINFOF_LINEID = 2;
constexpr DWORD MIXER_GETLINEINFOF_QUERYMASK = 0xF;
constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;

constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 0x1;
constexpr DWORD MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_ONOFF = 0x20010001;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_MONITOR = 3;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_VOICEIN = 8;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

constexpr int MAXPNAMELEN = 32;
constexpr int MIXER_SHORT_NAME_CHARS = 16;
constexpr int MIXER_LONG_NAME_CHARS = 64;

struct MIXERCAPSA {
  WORD wMid = 0;
  WORD wPid = 0;
  DWORD vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD fdwSupport = 0;
  DWORD cDestinations = 0;
};
static_assert(sizeof(MIXERCAPSA) == 48);

struct MIXERLINETARGETA {
  DWORD dwType = 0;
  DWORD dwDeviceID = 0;
  WORD wMid = 0;
  WORD wPid = 0;
  DWORD vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
};

struct MIXERLINEA {
  DWORD cbStruct = sizeof(MIXERLINEA);
  DWORD dwDestination = 0;
  DWORD dwSource = 0;
  DWORD dwLineID = 0;
  DWORD fdwLine = 0;
  DWORD dwUser = 0;
  DWORD dwComponentType = 0;
  DWORD cChannels = 0;
  DWORD cConnections = 0;
  DWORD cControls = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  MIXERLINETARGETA Target;
};
static_assert(sizeof(MIXERLINEA) == 168);

struct MIXERCONTROLA {
  DWORD cbStruct = sizeof(MIXERCONTROLA);
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  DWORD fdwControl = 0;
  DWORD cMultipleItems = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  struct {
    DWORD dwMinimum = 0;
    DWORD dwMaximum = 0;
    DWORD dwReserved[4] = {};
  } Bounds;
  struct {
    DWORD cSteps = 0;
    DWORD dwReserved[5] = {};
  } Metrics;
};
static_assert(sizeof(MIXERCONTROLA) == 148);

// The record sizes callers put in cbStruct, as the mixer service knows them;
// the two records below carry a pointer and so are wider in memory here.
constexpr DWORD kMixerLineControlsSize = 24;
constexpr DWORD kMixerControlDetailsSize = 24;

struct MIXERLINECONTROLSA {
  DWORD cbStruct = kMixerLineControlsSize;
  DWORD dwLineID = 0;
  DWORD dwControlID = 0;  // or the control type, by the query flag
  DWORD cControls = 0;
  DWORD cbmxctrl = sizeof(MIXERCONTROLA);
  MIXERCONTROLA* pamxctrl = nullptr;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct = kMixerControlDetailsSize;
  DWORD dwControlID = 0;
  DWORD cChannels = 0;
  DWORD cMultipleItems = 0;
  DWORD cbDetails = 0;
  void* paDetails = nullptr;
};

// One mixer service. Handles are its own; a handle from another device is
// refused with MMSYSERR_INVALHANDLE.
class IMixerDevice {
 public:
  virtual ~IMixerDevice() = default;
  virtual UINT NumDevs() = 0;
  virtual MMRESULT DevCaps(UINT id, MIXERCAPSA& caps) = 0;
  // `window` gets MM_MIXM_CONTROL_CHANGE for every change; 0 for none.
  virtual MMRESULT OpenMixer(UINT id, win::HWND window, HMIXER& mixer) = 0;
  // `query` is one of the MIXER_GETLINEINFOF_ values; `line` names the line
  // by destination, source or line id and is filled in.
  virtual MMRESULT LineInfo(HMIXER mixer, DWORD query, MIXERLINEA& line) = 0;
  virtual MMRESULT LineControls(HMIXER mixer, DWORD lineId,
                                std::vector<MIXERCONTROLA>& controls) = 0;
  virtual MMRESULT GetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                              std::vector<DWORD>& values) = 0;
  virtual MMRESULT SetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                              const std::vector<DWORD>& values) = 0;
  virtual MMRESULT CloseMixer(HMIXER mixer) = 0;
};

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCapsA(UINT deviceId, MIXERCAPSA* caps, UINT size);
MMRESULT mixerOpen(HMIXER* mixer, UINT deviceId, DWORD callback, DWORD instance, DWORD flags);
MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);

// The codec living in this process; installed by the card layer.
void SetEmbeddedMixer(IMixerDevice* device);
IMixerDevice* EmbeddedMixer();
// Replaces every transport while set (tests); nullptr removes it.
void SetMixerOverride(IMixerDevice* device);

}  // namespace mix
