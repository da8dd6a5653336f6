// The console's main window made headless against the card in this process,
// seen through the recording driver, with the console font installed and the
// settings store in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "card/EmbeddedCard.h"
#include "console/ConsoleNames.h"
#include "platform/driver/RecordingDriver.h"
#include "shell/Faderon_main.h"

namespace console_test {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The card in this process, whatever card service may answer nearby.
    qputenv("VRX_DRIVER", "embedded");
    NewCard();
    ASSERT_GT(gdi::AddFontResource(FontPath()), 0);
  }

  void TearDown() override {
    form_.reset();
    drv::SetDriverOverride(nullptr);
    gdi::RemoveFontResource(FontPath());
  }

  // Puts a card made with options_ in place of the last, seen through a new
  // recorder.
  void NewCard() {
    drv::SetDriverOverride(nullptr);
    card::ReinstallEmbeddedCard(options_);
    recorder_ = std::make_unique<drv::RecordingDriver>(card::EmbeddedSession());
    drv::SetDriverOverride(recorder_.get());
  }

  std::string StorePath() const { return dir_.filePath("registry.ini").toStdString(); }
  // The user's data folder, made on first use like the real one.
  std::string UserDir() const { return dir_.filePath("user").toStdString() + "/"; }

  // A skin of the build, grown by the work rows as the window takes it.
  static std::unique_ptr<gdi::TBitmap> Skin(const std::string& name = faderon::kDefaultSkinName) {
    auto skin = std::make_unique<gdi::TBitmap>();
    skin->LoadFromFile(std::string(FADERON_BUILD_DIR) + "/Skins/" + name);
    skin->SetHeight(skin->Height() + skin::kWorkRows);
    return skin;
  }

  // The window, in place of the last one, on the current card.
  faderon::TfrmMain& Make(std::unique_ptr<gdi::TBitmap> skin, std::vector<std::string> args = {}) {
    form_.reset();
    faderon::TConsoleSetup setup{std::string(FADERON_BUILD_DIR) + "/", faderon::kDefaultSkinName,
                                 std::move(args), StorePath(), UserDir()};
    form_ = std::make_unique<faderon::TfrmMain>(std::move(skin), std::move(setup));
    return *form_;
  }
  faderon::TfrmMain& Make() { return Make(Skin()); }

  card::CardOptions options_;
  QTemporaryDir dir_;
  std::unique_ptr<drv::RecordingDriver> recorder_;
  std::unique_ptr<faderon::TfrmMain> form_;

 private:
  static std::string FontPath() {
    return std::string(FADERON_BUILD_DIR) + "/" + faderon::kFontFile;
  }
};

}  // namespace console_test
