// Settings files and skins reaching the window: the file type, the command
// line, dropped files and the options menu's file items. Until the settings
// files arrive these do nothing.
#include "shell/Faderon_main.h"

namespace faderon {

void TfrmMain::RegisterFileType() {}

bool TfrmMain::LoadCommandLineFile() {
  return false;
}

void TfrmMain::MMMixmControlChange(win::TMessage& Message) {
  console_->CodecPanel.MixerControlChange(Message.WParam,
                                          static_cast<std::uint32_t>(Message.LParam));
}

void TfrmMain::WMDropFiles(win::TMessage&) {}

void TfrmMain::miLoadMixerClick(vcl::TObject*) {}

void TfrmMain::miSaveMixerClick(vcl::TObject*) {}

void TfrmMain::miLoadSkinClick(vcl::TObject*) {}

}  // namespace faderon
