// Names the console shares with its start-up: the title, the registry key of
// the last state, the default skin and where the program's files lie.
#pragma once

namespace faderon {

// Also the window's caption and the single-instance name.
inline constexpr const char* kApplicationTitle = "VRX Faderon v1.20";
inline constexpr const char* kTrayTip = "VRX Faderon";
inline constexpr const char* kNoCardTrayTip = "VRX Faderon - no card: card service lost";
// While the console runs on the silent card inside it, waiting for the service.
inline constexpr const char* kPrivateCardText = "private card (no sound)";
// On the pan meters while no card answers, where "CLIP" shows.
inline constexpr const char* kNoCardText = "NO CARD";
inline constexpr const char* kLastStateKey = "\\SOFTWARE\\RQ\\VRX Faderon\\Last";
inline constexpr const char* kDefaultSkinName = "Default.bmp";
// Relative to the program directory.
inline constexpr const char* kFontFile = "Resources/ttfonts.fon";
inline constexpr const char* kSkinFolder = "Skins/";
inline constexpr const char* kPresetFolder = "Presets/";

}  // namespace faderon
