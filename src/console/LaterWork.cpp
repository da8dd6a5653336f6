// Steps the window's creation and close routine run by name whose work lives
// with the file types, the full refresh, the handlers, the settings files and
// skin switching. Until then they do nothing.
#include "console/Faderon_main.h"

namespace faderon {

void TfrmMain::RegisterFileType() {}

bool TfrmMain::LoadCommandLineFile() {
  return false;
}

void TfrmMain::RefreshFromCard() {}

void TfrmMain::SetEQ2Band() {}

void TfrmMain::SetEQ4Band() {}

void TfrmMain::WMDriverNotify(win::TMessage&) {}

void TfrmMain::MMMixmControlChange(win::TMessage&) {}

void TfrmMain::WMDropFiles(win::TMessage&) {}

void TfrmMain::miLoadMixerClick(vcl::TObject*) {}

void TfrmMain::miSaveMixerClick(vcl::TObject*) {}

void TfrmMain::miLoadSkinClick(vcl::TObject*) {}

}  // namespace faderon
