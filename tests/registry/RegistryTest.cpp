/*
 * Tests for reg::TRegistry, a store of typed values under root keys and backslash paths, kept in
 * an INI file inside a per-test temporary folder. The fixture hands each test the store path and a
 * TRegistry already set to HKEY_LOCAL_MACHINE, and can also write raw file text, so hand-made or
 * damaged contents can be read back. The tests cover writing, letting the object go, and reading
 * through a fresh one; keys kept apart by root and path; values of the wrong type or size reading
 * as missing; and stores that are not a plain, readable file being neither read nor written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

constexpr const char* kLastKey = "\\SOFTWARE\\RQ\\VRX Faderon\\Last";

class RegistryTest : public ::testing::Test {
 protected:
  // The file sits in a "faderon" subfolder that does not exist until WriteRawFile or a write
  // creates it.
  std::string StorePath() const { return dir_.filePath("faderon/registry.ini").toStdString(); }

  // A TRegistry left without RootKey opens under another root, so every store here sets
  // HKEY_LOCAL_MACHINE explicitly.
  std::unique_ptr<reg::TRegistry> Open() {
    auto r = std::make_unique<reg::TRegistry>(StorePath());
    r->RootKey = reg::HKEY_LOCAL_MACHINE;
    return r;
  }

  void WriteRawFile(const std::string& text) {
    QDir().mkpath(dir_.filePath("faderon"));
    // The temporary stream flushes and closes at the end of this statement, so the file is
    // complete before any store reads it.
    std::ofstream(StorePath()) << text;
  }

  // QTemporaryDir deletes its folder when the fixture is destroyed, so each test starts without a
  // store.
  QTemporaryDir dir_;
};

TEST_F(RegistryTest, ValuesSurviveANewStoreObjectWithTheirTypeAndSize) {
  const std::vector<std::uint8_t> pos = {50, 0, 0, 0, 60, 0, 0, 0, 0x68, 4, 0, 0, 0xCC, 1, 0, 0};
  const std::uint8_t solo = 0;
  {
    // The inner scope destroys this object before the second one reads, so the values must survive
    // in the file.
    reg::TRegistry r(StorePath());
    r.RootKey = reg::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(r.OpenKey(kLastKey, true));
    // pos.size() is 16, which is the same size the read below asks for.
    EXPECT_TRUE(r.WriteBinaryData("Pos", pos.data(), pos.size()));
    EXPECT_TRUE(r.WriteBinaryData("Solo", &solo, 1));
    EXPECT_TRUE(r.WriteString("Skin", "My Skin, v2.bmp"));
  }
  reg::TRegistry r(StorePath());
  r.RootKey = reg::HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(r.OpenKeyReadOnly(kLastKey));
  EXPECT_EQ(r.ReadBinaryData("Pos", 16), pos);
  EXPECT_EQ(r.ReadBinaryData("Solo", 1), std::vector<std::uint8_t>{0});
  EXPECT_EQ(r.ReadString("Skin"), "My Skin, v2.bmp");
}

TEST_F(RegistryTest, KeysAreSeparatedByRootAndPath) {
  {
    reg::TRegistry r(StorePath());
    r.RootKey = reg::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(r.OpenKey(kLastKey, true));
    ASSERT_TRUE(r.WriteString("Skin", "a.bmp"));
  }
  reg::TRegistry r(StorePath());
  EXPECT_FALSE(r.OpenKeyReadOnly(kLastKey)) << "another root";
  r.RootKey = reg::HKEY_LOCAL_MACHINE;
  EXPECT_FALSE(r.OpenKeyReadOnly("\\SOFTWARE\\RQ\\VRX Faderon\\Other"));
  EXPECT_FALSE(r.ValueExists("Skin")) << "no key is open after a failed open";
  EXPECT_TRUE(r.OpenKeyReadOnly("SOFTWARE\\RQ\\VRX Faderon\\Last\\")) << "separators are loose";
  EXPECT_TRUE(r.ValueExists("Skin"));
  EXPECT_FALSE(r.ValueExists("Pos"));
}

// Values written by hand or by another version: whatever is not exactly the
// asked-for type and size reads as missing.
struct MismatchCase {
  const char* line;
  const char* name;
  bool asString;
  std::size_t size;
};

class RegistryMismatch : public RegistryTest, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(RegistryMismatch, ReadsAsMissing) {
  const MismatchCase& c = GetParam();
  // The key path is written as a prefix of the value name under a root section, with the space
  // encoded as %20.
  WriteRawFile(std::string("[HKEY_LOCAL_MACHINE]\nSOFTWARE\\RQ\\VRX%20Faderon\\Last\\") + c.line +
               "\n");
  auto r = Open();
  ASSERT_TRUE(r->OpenKeyReadOnly(kLastKey));
  // The value is found by name; only the typed read rejects it.
  EXPECT_TRUE(r->ValueExists(c.name));
  if (c.asString) {
    EXPECT_EQ(r->ReadString(c.name), std::nullopt);
  } else {
    EXPECT_EQ(r->ReadBinaryData(c.name, c.size), std::nullopt);
  }
}

// Cases ask for 16 bytes from a plain number, from 8 bytes and from 17 bytes; for 1 byte from an
// empty array; for a string from a byte array or from unquoted comma text; and for 2 binary bytes
// from plain text.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryMismatch,
    ::testing::Values(MismatchCase{"Pos=50", "Pos", false, 16},
                      MismatchCase{"Pos=@ByteArray(12345678)", "Pos", false, 16},
                      MismatchCase{"Pos=@ByteArray(12345678901234567)", "Pos", false, 16},
                      MismatchCase{"Solo=@ByteArray()", "Solo", false, 1},
                      MismatchCase{"Skin=@ByteArray(Default.bmp)", "Skin", true, 0},
                      MismatchCase{"Skin=a, b", "Skin", true, 0},
                      MismatchCase{"Skin=12", "Skin", false, 2}));

TEST_F(RegistryTest, DamagedFileReadsAsEmptyAndNeverCrashes) {
  // The explicit length of 40 keeps the leading NUL; without it the string would end at the first
  // byte.
  WriteRawFile(std::string("\x00\xff[[[\n=\n@ByteArray(\n[HKEY_LOCAL_MACHINE\n", 40));
  auto r = Open();
  EXPECT_FALSE(r->OpenKeyReadOnly(kLastKey));
  EXPECT_EQ(r->ReadString("Skin"), std::nullopt);
}

TEST_F(RegistryTest, WritesFailCleanlyWithoutAnOpenKeyOrWritableFolder) {
  EXPECT_FALSE(Open()->WriteString("Skin", "x.bmp"));

  // An empty regular file now occupies the place where the second store needs its folder.
  WriteRawFile("");
  reg::TRegistry blocked(dir_.filePath("faderon/registry.ini/inside.ini").toStdString());
  // Opening with create succeeds without touching the disk; only the write hits the
  // file-as-folder.
  ASSERT_TRUE(blocked.OpenKey(kLastKey, true));
  EXPECT_FALSE(blocked.WriteString("Skin", "x.bmp")) << "a file stands where the folder goes";
}

TEST_F(RegistryTest, AStoreThatIsNotASaneRegularFileIsNeitherReadNorWritten) {
  QDir().mkpath(dir_.filePath("faderon"));
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
      {"a link to a device", [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); }},
      {"a folder", [](const std::string& p) { QDir().mkpath(QString::fromStdString(p)); }},
      {"a value decoded as a data stream (it asked for 6 GB)",
       [](const std::string& p) {
         std::ofstream(p) << "[HKEY_LOCAL_MACHINE/SOFTWARE/RQ/VRX%20Faderon/Last]\n"
                          << "Pos=@Variant(\\0\\0\\0\\t\\f0x7\\\\0\\0\\x1)\n";
       }},
      {"a huge file",
       [](const std::string& p) {
         // 5 << 20 writes 5,242,880 '#' characters on one line.
         std::ofstream(p) << "[HKEY_LOCAL_MACHINE]\n" << std::string(5 << 20, '#') << '\n';
       }},
  };
  for (const auto& c : cases) {
    // The previous case may have left a file, link or folder here, so both kinds are removed.
    QFile::remove(QString::fromStdString(StorePath()));
    QDir(QString::fromStdString(StorePath())).removeRecursively();
    c.make(StorePath());
    auto r = Open();  // must come back at once, neither blocking nor reading
    EXPECT_FALSE(r->OpenKeyReadOnly(kLastKey)) << c.what;
    // A key can still be created in memory, but nothing is read from or written to such a store.
    ASSERT_TRUE(r->OpenKey(kLastKey, true)) << c.what;
    EXPECT_EQ(r->ReadString("Skin"), std::nullopt) << c.what;
    EXPECT_FALSE(r->WriteString("Skin", "x.bmp")) << c.what;
  }
}

}  // namespace
