// Message dialogs and open/save dialogs. They all go through one replaceable
// implementation (Qt's dialogs by default), so tests can answer them.
#pragma once

#include <string>
#include <vector>

namespace vcl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// Modal results, with the VCL's values.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

// A folder in a file dialog's side panel.
struct TPlace {
  std::string Name;
  std::string Path;
  friend bool operator==(const TPlace&, const TPlace&) = default;
};

// What an open or save dialog is asked with and answers.
struct TFileDialogRequest {
  bool save = false;
  std::string Title;
  // "Description|pattern|Description|pattern..."
  std::string Filter;
  std::string DefaultExt;  // without the dot
  std::string InitialDir;
  std::string FileName;
  // Folders offered beside InitialDir in the dialog's side panel, each under
  // its name there.
  std::vector<TPlace> Places;
  // InitialDir's name in the side panel (empty: the folder's own).
  std::string InitialDirName;
};

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
  // Answers true and the chosen path in request.FileName, or false when cancelled.
  virtual bool ExecuteFileDialog(TFileDialogRequest& request) = 0;
};

// Replaces the dialogs (null brings back Qt's); answers the previous one.
IDialogs* SetDialogs(IDialogs* dialogs);

// Shows the text (also written to standard error) and answers the button
// chosen as a modal result.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);

class TOpenDialog {
 public:
  virtual ~TOpenDialog() = default;
  std::string Title;
  std::string Filter;
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;
  std::vector<TPlace> Places;
  std::string InitialDirName;
  // True when the user chose a file, now in FileName (with DefaultExt added
  // when the name typed had no extension).
  bool Execute();

 protected:
  virtual bool IsSave() const { return false; }
};

class TSaveDialog : public TOpenDialog {
 protected:
  bool IsSave() const override { return true; }
};

}  // namespace vcl
