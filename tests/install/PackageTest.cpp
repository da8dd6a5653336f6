// The Debian package (made by the test make_package with `cpack -G DEB`)
// depends on the libraries the programs link and the Qt plugins they load,
// holds every installed file under /usr with the service unit naming
// /usr/bin/vrxcardd, carries its copyright file and changelog as Debian
// wants them, passes lintian without errors, and its programs run from where
// they are unpacked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/Commands.h"

namespace {

using install_test::Installed;
using install_test::RunTool;

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
    deb_ = install_test::MadePackage();
    ASSERT_FALSE(deb_.isEmpty()) << "no package in " FADERON_BUILD_DIR
                                    "/package (the test make_package makes it)";
  }

  // The package unpacked into `root`.
  void Unpack(const QTemporaryDir& root) {
    const auto unpacked = RunTool("dpkg-deb", {"-x", deb_, root.path()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err.toStdString();
  }

  QString deb_;
};

TEST_F(DebianPackage, DependenciesAndContentsAreRight) {
  const auto info = RunTool("dpkg-deb", {"--info", deb_});
  ASSERT_EQ(info.status, 0) << info.err.toStdString();
  for (const char* field : {"Package: faderon\n", "Version: 1.20\n", "Section: sound\n"})
    EXPECT_TRUE(info.out.contains(field)) << field << "\n" << info.out.toStdString();
  // Found by dpkg-shlibdeps from the programs, plus the display plugins.
  for (const char* dependency :
       {"libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6", "libfreetype6", "qt6-qpa-plugins"})
    EXPECT_TRUE(info.out.contains(QRegularExpression(
        QString("\\n Depends:.*\\b%1\\b").arg(QRegularExpression::escape(dependency)))))
        << dependency << "\n"
        << info.out.toStdString();

  const auto contents = RunTool("dpkg-deb", {"--contents", deb_});
  ASSERT_EQ(contents.status, 0) << contents.err.toStdString();
  for (const char* path :
       {"./usr/bin/faderon", "./usr/bin/vrxcardd", "./usr/bin/vrxctl", "./usr/bin/faderon-skin",
        "./usr/share/faderon/Skins/Default.bmp", "./usr/share/faderon/Resources/ttfonts.fon",
        "./usr/share/faderon/Presets/", "./usr/share/applications/faderon.desktop",
        "./usr/share/icons/hicolor/scalable/apps/faderon.svg",
        "./usr/share/icons/hicolor/48x48/apps/faderon.png", "./usr/share/mime/packages/faderon.xml",
        "./usr/share/metainfo/io.github.faderon.Faderon.metainfo.xml",
        "./usr/share/man/man1/vrxctl.1.gz", "./usr/share/bash-completion/completions/vrxctl",
        "./usr/share/doc/faderon/copyright", "./usr/share/doc/faderon/changelog.gz",
        "./usr/share/doc/faderon/card.md", "./usr/lib/systemd/user/vrxcardd.socket",
        "./usr/lib/systemd/user/vrxcardd.service"})
    EXPECT_TRUE(contents.out.contains(QString(" %1\n").arg(path))) << path;

  QTemporaryDir unpacked;
  Unpack(unpacked);
  QFile service(unpacked.filePath("usr/lib/systemd/user/vrxcardd.service"));
  ASSERT_TRUE(service.open(QIODevice::ReadOnly));
  EXPECT_TRUE(service.readAll().contains("\nExecStart=/usr/bin/vrxcardd --state "));

  // The unpacked programs run and find their data in usr/share/faderon/.
  const auto version = RunTool(unpacked.filePath("usr/bin/faderon"), {"--version"});
  EXPECT_EQ(version.out, "faderon 1.20\n");
  QTemporaryDir out;
  const auto render = RunTool(unpacked.filePath("usr/bin/faderon-skin"),
                              {"render", unpacked.filePath("usr/share/faderon/Skins/Light.bmp"),
                               out.filePath("light.png")});
  EXPECT_EQ(render.status, 0) << render.err.toStdString();
}

// Why a file is not compressed as `gzip -9n` does it (deflate at its best,
// no file name, no time), or empty.
QString NotGzip9n(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "missing";
  const QByteArray head = file.read(10);
  if (head.size() < 10 || quint8(head[0]) != 0x1F || quint8(head[1]) != 0x8B || head[2] != 8)
    return "not gzip";
  constexpr char kFileName = 0x08;
  if (head[3] & kFileName) return "keeps the file name";
  if (head.mid(4, 4) != QByteArray(4, '\0')) return "keeps a time";
  constexpr char kBestCompression = 2;
  if (head[8] != kBestCompression) return "not at -9";
  return {};
}

TEST_F(DebianPackage, ManualPagesAndChangelogAreCompressedAsDebianWants) {
  QTemporaryDir root;
  Unpack(root);
  const QDir man(root.filePath("usr/share/man/man1"));
  const QStringList pages = man.entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(pages, (QStringList{"faderon-skin.1.gz", "faderon.1.gz", "vrxcardd.1.gz", "vrxctl.1.gz",
                                "vrxrender.1.gz"}));
  QStringList compressed{root.filePath("usr/share/doc/faderon/changelog.gz")};
  for (const QString& page : pages) compressed << man.filePath(page);
  for (const QString& path : compressed) {
    EXPECT_EQ(NotGzip9n(path), QString()) << path.toStdString();
  }

  // The package is native (no Debian revision): its changelog is the
  // Debian changelog, of this version.
  const auto changelog = RunTool("gzip", {"-dc", compressed.front()});
  ASSERT_EQ(changelog.status, 0) << changelog.err.toStdString();
  EXPECT_TRUE(changelog.out.startsWith("faderon (1.20) unstable; urgency="))
      << changelog.out.toStdString();
  EXPECT_TRUE(changelog.out.contains(QRegularExpression(
      R"(\n -- [^<\n]+ <[^@\n]+@[^>\n]+\.[a-z]+>  \w{3}, \d\d \w{3} \d{4} [\d:]{8} [+-]\d{4}\n)")))
      << "a trailer line with maintainer and date";
}

TEST_F(DebianPackage, CopyrightFileIsMachineReadableAndGrantsNoLicence) {
  QTemporaryDir root;
  Unpack(root);
  QFile file(root.filePath("usr/share/doc/faderon/copyright"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString copyright = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(copyright.startsWith(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  for (const char* line : {"\nFiles: *\nCopyright: 2026 Faderon developers\n"
                           "License: all-rights-reserved\n",
                           "\nLicense: all-rights-reserved\n No licence has been granted: all "
                           "rights reserved.",
                           // The Faust library code compiled into the card's blocks.
                           "\nLicense: STK-4.3\n", "\nLicense: LGPL-2.1+ with FAUST exception\n"})
    EXPECT_TRUE(copyright.contains(line)) << line;
}

TEST_F(DebianPackage, LintianFindsNoErrors) {
  if (!Installed("lintian")) GTEST_SKIP() << "lintian is not installed (scripts/deps.sh has it)";
  const auto checked = RunTool("lintian", {deb_}, {}, 280000);
  ASSERT_NE(checked.status, -1) << checked.err.toStdString();
  QStringList errors;
  for (const QString& line : (checked.out + checked.err).split('\n')) {
    if (line.startsWith("E: ")) errors << line;
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
