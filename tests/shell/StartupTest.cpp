/*
 * Tests the start-up checks through a services struct of callbacks, so each answer the machine
 * gives comes from a FakeMachine and every call is logged. The good run shows the order: instance,
 * colour depth, card, font, then registry. A refusal stops the run at its own step and shows that
 * refusal's message when its text is not empty. The skin is picked by the stored name, with the
 * user's folder searched before the program's, and a stored skin that fails gives way to the
 * default with a notice.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/Startup.h"

namespace {

using faderon::TRefusal;
using faderon::TStartupMessageType;

// A machine that passes every check, with each step recorded; a case then
// spoils one answer.
struct FakeMachine {
  bool otherInstance = false;
  // The defaults pass every check; each refusal case changes just one of them.
  int bitsPerPixel = 24;
  std::optional<std::uint8_t> cardModel = 1;
  int facesAdded = 1;
  std::optional<std::string> storedSkin;
  // Unset: the skin is read from the file.
  std::function<std::unique_ptr<gdi::TBitmap>(const std::string& path)> loadSkin;

  // One entry per service call in the order made, so a test can see which step ran last.
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, TStartupMessageType>> messages;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default skin is the build's skin with one pixel marked, so a test can tell which file
    // was loaded. The 10 by 20 copy is expected not to fit the skin geometry and to fall back.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("Skins"));
    gdi::TBitmap skin = UsableSkin();
    skin.SetPixel(3, 4, gdi::RGB(1, 2, 3));
    skin.SaveToFile(ProgramDir() + "Skins/Default.bmp");
    skin.SetSize(10, 20);
    skin.SaveToFile(ProgramDir() + "Skins/Tiny.bmp");
  }

  // The build's skin: a blank picture of the right size is no usable skin.
  static gdi::TBitmap UsableSkin() {
    gdi::TBitmap skin;
    skin.LoadFromFile(std::string(FADERON_BUILD_DIR) + "/Skins/Default.bmp");
    return skin;
  }

  // Both folder paths end with a slash because file names are appended to them directly.
  std::string ProgramDir() const { return dir_.path().toStdString() + "/"; }
  std::string UserDir() const { return dir_.filePath("user").toStdString() + "/"; }
  std::string StorePath() const { return dir_.filePath("config/registry.ini").toStdString(); }

  void StoreSkinName(const std::string& name) {
    reg::TRegistry r(StorePath());
    r.RootKey = reg::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(r.OpenKey(faderon::kLastStateKey, true));
    ASSERT_TRUE(r.WriteString("Skin", name));
  }

  faderon::TStartupOutcome Run(FakeMachine& m) {
    faderon::TStartupServices s;
    // Each lambda logs its step and then, through the comma operator, returns the machine's
    // answer.
    s.AlreadyRunning = [&] { return m.calls.push_back("instance"), m.otherInstance; };
    s.BitsPerPixel = [&] { return m.calls.push_back("depth"), m.bitsPerPixel; };
    s.CardModel = [&] { return m.calls.push_back("card"), m.cardModel; };
    s.AddFontResource = [&](const std::string& path) {
      // The logged font path is made relative by cutting off the program folder, so the expected
      // call is the same in every temporary folder.
      m.calls.push_back("font " + path.substr(ProgramDir().size()));
      return m.facesAdded;
    };
    s.Registry = [&] {
      m.calls.push_back("registry");
      // Each call opens a new reader on the same file, so names stored by the test are seen.
      return std::make_unique<reg::TRegistry>(StorePath());
    };
    s.ShowMessage = [&](const std::string& text, TStartupMessageType type) {
      m.messages.emplace_back(text, type);
    };
    s.ProgramDir = ProgramDir();
    s.UserDir = UserDir();
    // The loader is replaced only when the case sets one; otherwise the services' own loader reads
    // the files.
    if (m.loadSkin) s.LoadSkin = m.loadSkin;
    return faderon::RunStartupChecks(s);
  }

  QTemporaryDir dir_;
};

TEST_F(StartupTest, AGoodMachineGetsTheDefaultSkinGrownByTheWorkRows) {
  FakeMachine m;
  const faderon::TStartupOutcome out = Run(m);
  EXPECT_FALSE(out.refusal);
  EXPECT_TRUE(m.messages.empty());
  EXPECT_EQ(m.calls, (std::vector<std::string>{"instance", "depth", "card",
                                               "font Resources/ttfonts.fon", "registry"}));
  EXPECT_EQ(out.skinName, "Default.bmp");
  ASSERT_TRUE(out.skin);
  // The grown skin size the test expects from the default picture; the marked pixel shows that it
  // came from the file on disk.
  EXPECT_EQ(out.skin->Width(), 1279);
  EXPECT_EQ(out.skin->Height(), 540);
  EXPECT_EQ(out.skin->Pixel(3, 4), gdi::RGB(1, 2, 3));
  EXPECT_TRUE(out.fontAdded);
}

struct RefusalCase {
  const char* what;
  void (*spoil)(FakeMachine&);
  std::optional<TRefusal> refusal;
  // Cases that pass expect "registry", meaning every step ran.
  const char* lastCall;  // nothing after the refusing step runs
};

// Checks both sides of each limit: 15 bits refuse and 16 pass, model 0 refuses as an S card and
// 255 passes, and a face count whose low 16 bits are zero refuses just like 0.
const RefusalCase kRefusals[] = {
    {"second instance", [](FakeMachine& m) { m.otherInstance = true; }, TRefusal::AlreadyRunning,
     "instance"},
    {"15 bits", [](FakeMachine& m) { m.bitsPerPixel = 15; }, TRefusal::LowColourDepth, "depth"},
    {"16 bits", [](FakeMachine& m) { m.bitsPerPixel = 16; }, std::nullopt, "registry"},
    {"no driver", [](FakeMachine& m) { m.cardModel = std::nullopt; }, TRefusal::NoDriver, "card"},
    {"S model", [](FakeMachine& m) { m.cardModel = 0; }, TRefusal::SModelCard, "card"},
    {"model 255", [](FakeMachine& m) { m.cardModel = 255; }, std::nullopt, "registry"},
    {"no font", [](FakeMachine& m) { m.facesAdded = 0; }, TRefusal::FontMissing,
     "font Resources/ttfonts.fon"},
    {"font count in the high word only", [](FakeMachine& m) { m.facesAdded = 0x10000; },
     TRefusal::FontMissing, "font Resources/ttfonts.fon"},
};

TEST_F(StartupTest, EachRefusalShowsItsOwnMessageAndStopsThere) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
    FakeMachine m;
    c.spoil(m);
    const faderon::TStartupOutcome out = Run(m);
    EXPECT_EQ(out.refusal, c.refusal);
    EXPECT_EQ(m.calls.back(), c.lastCall);
    // A passing case shows nothing, and the rest of this loop body is for refusals.
    if (!c.refusal) {
      EXPECT_TRUE(m.messages.empty());
      continue;
    }
    EXPECT_FALSE(out.skin);
    const faderon::TRefusalMessage expected = faderon::MessageOf(*c.refusal);
    // A refusal whose message text is empty shows no message at all.
    if (expected.text.empty()) {
      EXPECT_TRUE(m.messages.empty()) << "a second start ends silently";
    } else {
      ASSERT_EQ(m.messages.size(), 1u);
      EXPECT_EQ(m.messages[0].first, expected.text);
      EXPECT_EQ(m.messages[0].second, expected.type);
    }
  }
}

TEST(StartupMessages, HaveTheirExactTextsAndTypes) {
  using enum TStartupMessageType;
  const std::pair<TRefusal, faderon::TRefusalMessage> table[] = {
      {TRefusal::LowColourDepth,
       {"You have to set Windows to HighColor or TrueColor mode for VRX Faderon", mtInformation}},
      {TRefusal::NoDriver,
       {"Could not connect to driver - check if your VRX is properly installed", mtError}},
      {TRefusal::SModelCard,
       {"Not possible to use VRX Faderon with VRX64 S - ask your card's maker for an S-version",
        mtInformation}},
      {TRefusal::FontMissing,
       {"TT Fonts not found - the file ttfonts.fon have to be in in resource diretory", mtError}},
      {TRefusal::SkinNotLoadable, {"Could not load default skin", mtError}},
  };
  for (const auto& [refusal, message] : table) {
    EXPECT_EQ(faderon::MessageOf(refusal).text, message.text);
    EXPECT_EQ(faderon::MessageOf(refusal).type, message.type) << message.text;
  }
}

struct SkinNameCase {
  std::optional<std::string> stored;
  const char* loaded;
  bool fellBack;  // a notice named the stored skin
};

// The user's skin folder comes first; a stored skin that will not load or
// does not fit the skin geometry gives way to the default with a notice
// naming it, and the console starts.
TEST_F(StartupTest, TheStoredSkinNameChoosesTheSkinOrFallsBackToTheDefault) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("user/Skins"));
  // Cool.bmp exists only in the user's folder and is marked with its own pixel colour, so loading
  // it can be told apart from the default.
  gdi::TBitmap own = UsableSkin();
  own.SetPixel(3, 4, gdi::RGB(9, 9, 9));
  own.SaveToFile(UserDir() + "Skins/Cool.bmp");
  // An empty stored name acts like none, with no notice. "../Skins/Cool.bmp" is expected to load
  // the user's Cool.bmp and to be reported by its bare name. A name that is a folder, a missing
  // file or a skin that does not fit falls back with a notice.
  const SkinNameCase cases[] = {
      {std::nullopt, "Default.bmp", false},     {"", "Default.bmp", false},
      {"Cool.bmp", "Cool.bmp", false},          {"Tiny.bmp", "Default.bmp", true},
      {"../Skins/Cool.bmp", "Cool.bmp", false}, {"Missing.bmp", "Default.bmp", true},
      {"Skins", "Default.bmp", true},
  };
  for (const SkinNameCase& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    // Removing the store for each case keeps a name stored by an earlier case from deciding this
    // one.
    QFile::remove(QString::fromStdString(StorePath()));
    if (c.stored) StoreSkinName(*c.stored);
    FakeMachine m;
    const faderon::TStartupOutcome out = Run(m);
    EXPECT_FALSE(out.refusal);
    EXPECT_EQ(out.skinName, c.loaded);
    ASSERT_TRUE(out.skin);
    const bool own = std::string(c.loaded) != "Default.bmp";
    EXPECT_EQ(out.skin->Pixel(3, 4), own ? gdi::RGB(9, 9, 9) : gdi::RGB(1, 2, 3))
        << "the user's folder is searched first";
    if (!c.fellBack) {
      EXPECT_TRUE(m.messages.empty());
      continue;
    }
    ASSERT_EQ(m.messages.size(), 1u);
    EXPECT_EQ(m.messages[0].first, faderon::SkinFallbackMessage(*c.stored));
    EXPECT_NE(m.messages[0].first.find(*c.stored), std::string::npos);
  }
}

// The console hands in a skin it loaded ahead; when neither the stored skin
// nor the default loads, the run ends.
TEST_F(StartupTest, TheSkinComesFromTheServicesLoaderForTheStoredFile) {
  // The user's folder is not created here, so the program folder's Tiny.bmp is the first file the
  // loader is asked for. When the loader succeeds, its small picture is taken without a fallback;
  // when it fails, the default is asked for last and the run is refused.
  StoreSkinName("Tiny.bmp");
  for (const bool loads : {true, false}) {
    FakeMachine m;
    std::vector<std::string> asked;
    m.loadSkin = [&](const std::string& path) {
      asked.push_back(path);
      return loads ? std::make_unique<gdi::TBitmap>(3, 2) : nullptr;
    };
    const faderon::TStartupOutcome out = Run(m);
    EXPECT_EQ(asked.front(), ProgramDir() + "Skins/Tiny.bmp");
    EXPECT_EQ(asked.back(), ProgramDir() + (loads ? "Skins/Tiny.bmp" : "Skins/Default.bmp"));
    EXPECT_EQ(out.skin != nullptr, loads);
    EXPECT_EQ(out.refusal == TRefusal::SkinNotLoadable, !loads);
  }
}

// Only a default skin that will not load refuses the start.
TEST_F(StartupTest, AnUnreadableDefaultSkinIsRefused) {
  // The bytes start like a bitmap header but hold no picture, so the default skin cannot be
  // loaded.
  QFile file(dir_.filePath("Skins/Default.bmp"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("BM this is no bitmap");
  file.close();
  // The run is refused both with no stored name and with a stored name that falls back to the
  // broken default.
  for (const std::optional<std::string>& stored : {std::optional<std::string>(), {"Missing.bmp"}}) {
    if (stored) StoreSkinName(*stored);
    FakeMachine m;
    EXPECT_EQ(Run(m).refusal, TRefusal::SkinNotLoadable);
  }
}

}  // namespace
