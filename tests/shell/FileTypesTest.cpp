// Registering the settings file type with the desktop, in temporary XDG data
// folders: what is written, when it is left alone, and the desktop tools.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell/FileTypes.h"

namespace {

namespace fs = std::filesystem;
using desktop::TRegistration;

// A file that cannot be opened reads as an empty string, which the checks then treat as missing
// text.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  // Parent folders are created first, so cases can name nested paths under a root that was just
  // cleared.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Fresh user and system data folders and a PATH of our own for the test.
class FileTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place and creates the folder, so every test gets its own data
    // folders.
    char pattern[] = "/tmp/faderon-xdg-XXXXXX";
    root_ = ::mkdtemp(pattern);
    Keep("XDG_DATA_HOME", (root_ / "home").string());
    Keep("XDG_DATA_DIRS", (root_ / "system").string());
    // PATH holds only the fixture's bin folder, so only tools made with FakeTool can be found;
    // without any, the desktop tools are simply absent.
    Keep("PATH", (root_ / "bin").string());
    fs::create_directories(root_ / "bin");
    // Painted so that a real 32 by 32 picture exists to be written out as the type's icon.
    icon_.Canvas().Brush.Color = gdi::RGB(200, 30, 30);
    icon_.Canvas().FillRect(gdi::TRect{0, 0, 32, 32});
  }
  void TearDown() override {
    // A saved empty optional means the variable was unset before the test, so it is removed rather
    // than set to an empty value.
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }
  void Keep(const std::string& name, const std::string& value) {
    // The old value is saved before setenv replaces it, so TearDown can restore it.
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // A stand-in desktop tool that notes how it was called.
  void FakeTool(const std::string& name) {
    // The script appends its own name and arguments to tools.log, which records both the order of
    // the calls and what they were given.
    const fs::path tool = root_ / "bin" / name;
    WriteText(tool,
              "#!/bin/sh\necho \"" + name + " $*\" >> " + (root_ / "tools.log").string() + "\n");
    // owner_all includes the execute bit, without which the script could not be run from PATH.
    fs::permissions(tool, fs::perms::owner_all);
  }
  // The fourth value names the package and entry files, and the fifth the entry's Name line. The
  // icon pointer refers to the fixture's own bitmap, so a returned type must not outlive the
  // fixture.
  desktop::TFileType Type(const std::string& program = "/opt/faderon/faderon") {
    return {"*.fdn",
            "application/x-faderon-settings",
            "VRX Faderon Settings",
            "faderon",
            "VRX Faderon",
            program,
            &icon_};
  }
  fs::path Home() const { return root_ / "home"; }

  fs::path root_;
  // 32 by 32, matching the hicolor/32x32 folder the icon is expected in.
  gdi::TBitmap icon_{32, 32};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FileTypesTest, WritesPackageEntryAndIconThenRunsTheTools) {
  FakeTool("update-mime-database");
  FakeTool("update-desktop-database");
  ASSERT_EQ(desktop::RegisterFileType(Type()), TRegistration::kRegistered);

  const std::string package = ReadAll(Home() / "mime/packages/faderon.xml");
  EXPECT_NE(package.find("<mime-type type=\"application/x-faderon-settings\">"), std::string::npos);
  EXPECT_NE(package.find("<comment>VRX Faderon Settings</comment>"), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.fdn\"/>"), std::string::npos);
  // The icon name is the MIME type with its slash turned into a dash.
  EXPECT_NE(package.find("<icon name=\"application-x-faderon-settings\"/>"), std::string::npos);

  const std::string entry = ReadAll(Home() / "applications/faderon.desktop");
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n")) << entry;
  for (const char* line :
       {"\nType=Application\n", "\nName=VRX Faderon\n", "\nExec=/opt/faderon/faderon %f\n",
        "\nMimeType=application/x-faderon-settings;\n",
        "\nIcon=application-x-faderon-settings\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line << entry;
  }

  const QImage icon(QString::fromStdString(
      (Home() / "icons/hicolor/32x32/mimetypes/application-x-faderon-settings.png").string()));
  EXPECT_EQ(icon.size(), QSize(32, 32));
  // The MIME database tool runs on the user's mime folder before the desktop database tool runs on
  // the applications folder, each with that folder as its only argument.
  EXPECT_EQ(ReadAll(root_ / "tools.log"), "update-mime-database " + (Home() / "mime").string() +
                                              "\nupdate-desktop-database " +
                                              (Home() / "applications").string() + "\n");
  EXPECT_TRUE(desktop::PatternClaimed("*.fdn"));
}

TEST_F(FileTypesTest, ARegisteredTypeIsLeftAloneOnTheNextStart) {
  // No tools exist on PATH here, and their absence is not counted as a failure.
  ASSERT_EQ(desktop::RegisterFileType(Type()), TRegistration::kRegistered);  // no tools: no error
  const std::string entry = ReadAll(Home() / "applications/faderon.desktop");
  // The first registration now claims the pattern, so a later start, even with a different program
  // path, writes nothing; the unchanged entry shows the old Exec line survives.
  EXPECT_EQ(desktop::RegisterFileType(Type("/elsewhere/faderon")), TRegistration::kAlreadyClaimed);
  EXPECT_EQ(ReadAll(Home() / "applications/faderon.desktop"), entry);
}

// A package larger than one read, with the pattern across two reads.
std::string PackageWithPatternAcrossReads() {
  // The glob's value starts at offset 65534, since the filler fills the gap after head and glob
  // exactly. So "*." ends just before the 64 KiB mark and "FDN" starts right on it.
  const std::string head =
      "<?xml version=\"1.0\"?><mime-info><mime-type type=\"application/x-big\"><comment>";
  const std::string glob = "</comment><glob pattern=\"";
  const std::size_t patternAt = 64 * 1024 - 2;
  return head + std::string(patternAt - head.size() - glob.size(), 'x') + glob +
         "*.FDN\"/></mime-type></mime-info>";
}

TEST_F(FileTypesTest, PatternClaimedByAnyInstalledPackageIsLeftAlone) {
  const struct {
    const char* file;
    std::string text;
    bool claimed;
  } cases[] = {
      {"system/mime/packages/other.xml",
       "<?xml version=\"1.0\"?><mime-info><mime-type type=\"application/x-other\">"
       "<glob pattern=\"*.FDN\"/></mime-type></mime-info>",
       true},
      {"system/mime/globs2", "# comment\n50:application/x-other:*.fdn\n", true},
      {"home/mime/globs", "application/x-other:*.fdn\n", true},
      {"system/mime/packages/near.xml",
       "<?xml version=\"1.0\"?><mime-info><mime-type type=\"application/x-near\">"
       "<comment>not *.fdn</comment><glob pattern=\"*.fdnx\"/></mime-type></mime-info>",
       false},
      {"system/mime/packages/broken.xml", "<mime-info><glob pattern=\"*.fdn\"", false},
      {"system/mime/packages/big.xml", PackageWithPatternAcrossReads(), true},
  };
  for (const auto& c : cases) {
    // Both data folders are cleared for each case, so neither an earlier case's file nor an
    // earlier registration can claim the pattern for the next one.
    fs::remove_all(root_ / "home");
    fs::remove_all(root_ / "system");
    WriteText(root_ / c.file, c.text);
    EXPECT_EQ(desktop::RegisterFileType(Type()),
              c.claimed ? TRegistration::kAlreadyClaimed : TRegistration::kRegistered)
        << c.file;
    EXPECT_EQ(fs::exists(Home() / "applications/faderon.desktop"), !c.claimed) << c.file;
  }
}

TEST_F(FileTypesTest, UnwritableDataFolderFailsQuietly) {
  // A regular file sits where the user data folder should be, so none of the type's folders can be
  // created.
  WriteText(root_ / "home", "a file where the folder should be");
  EXPECT_EQ(desktop::RegisterFileType(Type()), TRegistration::kFailed);
  // A program path holding a newline also fails.
  EXPECT_EQ(desktop::RegisterFileType(Type("/opt/new\nline")), TRegistration::kFailed);
}

TEST(DesktopExec, QuotesAndEscapesTheProgramPath) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/faderon", "/usr/bin/faderon %f"},
      {"/opt/my apps/faderon", R"("/opt/my apps/faderon" %f)"},
      {"/opt/100%/faderon", "/opt/100%%/faderon %f"},
      {R"(/opt/a$b"c`d\e/f)", R"("/opt/a\\$b\\"c\\`d\\\\e/f" %f)"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::DesktopExec(c.path), c.exec) << c.path;
}

}  // namespace
