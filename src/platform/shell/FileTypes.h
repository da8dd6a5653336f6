// A document type on the desktop: the counterpart of the classic file-type
// keys, as a shared-mime-info package for the type's file pattern and a
// desktop entry that opens such files with the program, under the user's
// $XDG_DATA_HOME.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"

namespace desktop {

struct TFileType {
  std::string pattern;      // "*.fdn"
  std::string mimeType;     // "application/x-faderon-settings"
  std::string comment;      // what file managers call the type
  std::string appId;        // names the package and the entry ("faderon")
  std::string appName;      // the entry's Name
  std::string programPath;  // the running program, absolute
  // The document icon, installed as the type's icon; none when null.
  const gdi::TBitmap* icon = nullptr;
};

enum class TRegistration { kRegistered, kAlreadyClaimed, kFailed };

// Leaves everything alone when any installed mime package, the user's or the
// system's ($XDG_DATA_HOME, $XDG_DATA_DIRS), already claims the pattern.
// Otherwise writes the icon, the desktop entry and the mime package (each to a
// temporary file renamed into place), then runs update-mime-database and
// update-desktop-database on the user's folders when they are installed.
TRegistration RegisterFileType(const TFileType& type);

// Whether an installed mime package claims `pattern`; globs match without
// regard to case.
bool PatternClaimed(const std::string& pattern);

// The desktop entry's Exec value that opens one file with `programPath`,
// quoted and escaped as desktop entries need.
std::string DesktopExec(const std::string& programPath);

}  // namespace desktop
