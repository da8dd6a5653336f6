// Settings files and skins through the window: save and load from the
// options menu, a file on the command line, files dropped on the window, and
// switching skins.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleNames.h"
#include "console/WindowFixture.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DropFiles.h"
#include "shell/Startup.h"

namespace {

using namespace device;
using faderon::TfrmMain;

const std::string kBuild = FADERON_BUILD_DIR;

QByteArray ReadBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers file dialogs with a given name and records every message.
class ScriptedDialogs : public vcl::IDialogs {
 public:
  int MessageDlg(const std::string& text, vcl::TMsgDlgType, vcl::TMsgDlgButtons) override {
    messages.push_back(text);
    return 0;
  }
  bool ExecuteFileDialog(vcl::TFileDialogRequest& request) override {
    folderThere = QDir(QString::fromStdString(request.InitialDir)).exists();
    if (answer.empty()) return false;
    request.FileName = answer;
    return true;
  }
  std::string answer;        // empty: the user cancels
  bool folderThere = false;  // the dialog's folder existed when it opened
  std::vector<std::string> messages;
};

class WindowFiles : public console_test::WindowTest {
 protected:
  void SetUp() override {
    previous_ = vcl::SetDialogs(&dialogs_);
    WindowTest::SetUp();
  }
  void TearDown() override {
    form_.reset();
    vcl::SetDialogs(previous_);
    WindowTest::TearDown();
  }

  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  device::TCardPort& Port() { return form_->Console().Port; }

  ScriptedDialogs dialogs_;
  vcl::IDialogs* previous_ = nullptr;
};

TEST_F(WindowFiles, ASavedMixerComesBackFromTheMenuAndTheControlsFollow) {
  TfrmMain& f = Make();
  Port().SetParam(dpReverbTime, 99);
  Port().SetParam(dpIn2Mix, 0x303040);
  dialogs_.answer = Path("mix.fdn");
  f.miSaveMixer->Click();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(dialogs_.answer)));

  Port().SetParam(dpReverbTime, 5);
  Port().SetParam(dpIn2Mix, 0x646440);
  f.miLoadMixer->Click();
  EXPECT_EQ(Port().GetParam(dpReverbTime), 99u);
  EXPECT_EQ(Port().GetParam(dpIn2Mix), 0x303040u);
  EXPECT_EQ(f.knRevTime->Current(), 99) << "the refresh after the load";
  EXPECT_EQ(f.sldVolIN2->Current(), 0x30);
  EXPECT_TRUE(f.btClose->Visible()) << "the gauge gave the buttons back";
  EXPECT_FALSE(f.mtrLoadMeter->Visible());
  EXPECT_EQ(f.mtrLoadMeter->Progress(), 82);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// The user's presets folder is made when a dialog first opens there, and a
// mix saved there loads back; a shipped preset loads from the program's.
TEST_F(WindowFiles, TheDialogsOpenTheUsersOwnPresetsFolder) {
  TfrmMain& f = Make();
  ASSERT_FALSE(QDir(QString::fromStdString(UserDir() + "Presets")).exists());
  f.miSaveMixer->Click();
  EXPECT_TRUE(dialogs_.folderThere);
  dialogs_.answer = UserDir() + "Presets/mine.fdn";
  Port().SetParam(dpReverbTime, 77);
  f.miSaveMixer->Click();
  Port().SetParam(dpReverbTime, 5);
  f.miLoadMixer->Click();
  EXPECT_EQ(Port().GetParam(dpReverbTime), 77u);

  dialogs_.answer = kBuild + "/Presets/Karaoke (echo on IN2).fdn";
  f.miLoadMixer->Click();
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
  EXPECT_TRUE(Port().GetParam(dpConfig) & kConfigEcho) << "the karaoke set-up's echo";
  EXPECT_GT(Port().GetParam(dpIn2EchoSend), 0u);
}

TEST_F(WindowFiles, CancelledDialogsChangeNothing) {
  TfrmMain& f = Make();
  f.miSaveMixer->Click();
  f.miLoadMixer->Click();
  f.miLoadSkin->Click();
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(f.SkinName, "Default.bmp");
}

TEST_F(WindowFiles, AFileThatCannotBeLoadedIsReportedAndTheButtonsComeBack) {
  QFile bitmap(QString::fromStdString(Path("not-a-mixer.fdn")));
  ASSERT_TRUE(bitmap.open(QIODevice::WriteOnly));
  bitmap.write("BM\x10\x00\x00\x00 some picture");
  bitmap.close();
  TfrmMain& f = Make(Skin(), {Path("missing.fdn"), Path("not-a-mixer.fdn")});
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{Path("missing.fdn") + ": Could not open file"})
      << "only the first argument is loaded";
  EXPECT_FALSE(f.LoadMixerSetting(Path("not-a-mixer.fdn")));
  EXPECT_EQ(dialogs_.messages.back(), Path("not-a-mixer.fdn") + ": This is not a valid mixer file");
  EXPECT_TRUE(f.btClose->Visible());
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault);
}

// A file given at start brings its strips; the window still stands where it
// stood at the last close.
TEST_F(WindowFiles, AFileAtStartKeepsTheSavedPosition) {
  TfrmMain& f = Make();
  f.Console().Layout.SetStripShown(skin::kStripMidi, false);
  dialogs_.answer = Path("start.fdn");
  f.miSaveMixer->Click();
  f.SetBounds(120, 40, f.Width(), f.Height());
  f.Close();

  TfrmMain& started = Make(Skin(), {Path("start.fdn")});
  EXPECT_EQ(started.Left(), 120);
  EXPECT_EQ(started.Top(), 40);
  EXPECT_EQ(started.Console().Layout.StripTable[skin::kStripMidi], 0) << "the file's strips";
  EXPECT_TRUE(dialogs_.messages.empty());
}

// A file handed over by a later start loads as a dropped one would; a start
// without a file only brings the window forward.
TEST_F(WindowFiles, AFileFromALaterStartLoadsInTheRunningWindow) {
  TfrmMain& f = Make();
  dialogs_.answer = Path("handed.fdn");
  Port().SetParam(dpChorusRate, 42);
  f.miSaveMixer->Click();
  Port().SetParam(dpChorusRate, 1);
  f.Hide();

  f.OpenFromAnotherStart("");
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(Port().GetParam(dpChorusRate), 1u);
  f.OpenFromAnotherStart(Path("handed.fdn"));
  EXPECT_EQ(Port().GetParam(dpChorusRate), 42u);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(WindowFiles, DroppedFilesLoadOneAndAskAboutMany) {
  TfrmMain& f = Make();
  dialogs_.answer = Path("drop.fdn");
  Port().SetParam(dpChorusRate, 42);
  f.miSaveMixer->Click();
  Port().SetParam(dpChorusRate, 1);

  vcl::detail::PostDrop(f.Handle(), {Path("drop.fdn"), Path("drop.fdn"), Path("drop.fdn")});
  QCoreApplication::processEvents();
  EXPECT_EQ(
      dialogs_.messages,
      std::vector<std::string>{"Do you really want to open 3 mixer settings at the same time ?"});
  EXPECT_EQ(Port().GetParam(dpChorusRate), 1u) << "none of them is loaded";

  vcl::detail::PostDrop(f.Handle(), {Path("drop.fdn")});
  QCoreApplication::processEvents();
  EXPECT_EQ(Port().GetParam(dpChorusRate), 42u);
  EXPECT_EQ(vcl::PendingDrops(), 0u);
}

TEST_F(WindowFiles, ASkinSwitchRedrawsWithTheNewSkinAndABadFileKeepsTheOld) {
  TfrmMain& f = Make();
  const gdi::TBitmap* picture = f.SkinPicture.get();
  const gdi::TColor before = f.RenderSurface().Pixel(5, 150);

  EXPECT_FALSE(f.LoadSkinFile(Path("no-such-skin.bmp")));
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(f.SkinName, "Default.bmp");
  EXPECT_EQ(f.RenderSurface().Pixel(5, 150), before);

  // A readable picture off the skin geometry is refused the same way.
  gdi::TBitmap(100, 100).SaveToFile(Path("Small.bmp"));
  EXPECT_FALSE(f.LoadSkinFile(Path("Small.bmp")));
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_TRUE(dialogs_.messages[1].starts_with(Path("Small.bmp") +
                                               ": not a usable skin: the picture is 100 x 100"))
      << dialogs_.messages[1];
  EXPECT_EQ(f.SkinName, "Default.bmp");
  EXPECT_EQ(f.RenderSurface().Pixel(5, 150), before);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(UserDir() + "Skins/Small.bmp")));

  ASSERT_TRUE(f.LoadSkinFile(kBuild + "/Skins/Light.bmp"));
  EXPECT_EQ(f.SkinName, "Light.bmp");
  EXPECT_EQ(f.SkinPicture.get(), picture) << "the kit's picture object stays";
  gdi::TBitmap light;
  light.LoadFromFile(kBuild + "/Skins/Light.bmp");
  EXPECT_EQ(f.RenderSurface().Pixel(5, 150), light.Pixel(5, 150));
  EXPECT_NE(f.RenderSurface().Pixel(5, 150), before);
}

// Only the skin's name is kept for the next start: one chosen from another
// folder is copied into the user's skin folder, which is searched first; one
// from a skin folder is not copied.
TEST_F(WindowFiles, ASkinFromAnotherFolderIsCopiedWhereTheNextStartLooks) {
  TfrmMain& f = Make();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("myskins"))));
  const std::string chosen = Path("myskins/Cool.bmp");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(kBuild + "/Skins/Light.bmp"),
                          QString::fromStdString(chosen)));

  ASSERT_TRUE(f.LoadSkinFile(chosen));
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(f.SkinName, "Cool.bmp");
  const std::string kept = UserDir() + "Skins/Cool.bmp";
  EXPECT_EQ(faderon::FindSkin(UserDir(), kBuild + "/", "Cool.bmp"), kept);
  EXPECT_EQ(ReadBytes(kept), ReadBytes(chosen));

  ASSERT_TRUE(f.LoadSkinFile(kBuild + "/Skins/Light.bmp"));
  EXPECT_EQ(f.SkinName, "Light.bmp");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(UserDir() + "Skins/Light.bmp")));
  ASSERT_TRUE(f.LoadSkinFile(kept));
  EXPECT_EQ(f.SkinName, "Cool.bmp");
}

// A skin that cannot be kept is still shown, but the stored name keeps naming
// one the next start finds.
TEST_F(WindowFiles, ASkinThatCannotBeKeptLeavesTheStoredNameAlone) {
  TfrmMain& f = Make();
  QFile blocker(QString::fromStdString(UserDir().substr(0, UserDir().size() - 1)));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // the user folder is a file
  blocker.close();
  const std::string chosen = Path("Cool.bmp");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(kBuild + "/Skins/Light.bmp"),
                          QString::fromStdString(chosen)));
  EXPECT_TRUE(f.LoadSkinFile(chosen));
  EXPECT_EQ(f.SkinName, "Default.bmp");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].starts_with(chosen + ": ")) << dialogs_.messages[0];
}

}  // namespace
