// `cpack -G DEB` makes a Debian package that depends on the libraries the
// programs link and the Qt plugins they load, and that holds every installed
// file under /usr with the service unit naming /usr/bin/vrxcardd; its
// programs run from where they are unpacked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "install/Commands.h"

namespace {

using install_test::Installed;
using install_test::RunTool;

TEST(DebianPackage, DependenciesAndContentsAreRight) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  QTemporaryDir out;
  const auto made =
      RunTool(FADERON_CPACK,
              {"-G", "DEB", "--config", FADERON_BUILD_DIR "/CPackConfig.cmake", "-B", out.path()},
              {}, 540000);
  ASSERT_EQ(made.status, 0) << (made.out + made.err).toStdString();
  const QStringList debs = QDir(out.path()).entryList({"*.deb"}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << debs.join(' ').toStdString();
  const QString deb = out.filePath(debs.front());

  const auto info = RunTool("dpkg-deb", {"--info", deb});
  ASSERT_EQ(info.status, 0) << info.err.toStdString();
  for (const char* field : {"Package: faderon\n", "Version: 1.20", "Section: sound\n"})
    EXPECT_TRUE(info.out.contains(field)) << field << "\n" << info.out.toStdString();
  // Found by dpkg-shlibdeps from the programs, plus the display plugins.
  for (const char* dependency : {"libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6",
                                 "libfreetype6", "qt6-qpa-plugins"})
    EXPECT_TRUE(info.out.contains(QRegularExpression(
        QString("\\n Depends:.*\\b%1\\b").arg(QRegularExpression::escape(dependency)))))
        << dependency << "\n"
        << info.out.toStdString();

  const auto contents = RunTool("dpkg-deb", {"--contents", deb});
  ASSERT_EQ(contents.status, 0) << contents.err.toStdString();
  for (const char* path :
       {"./usr/bin/faderon", "./usr/bin/vrxcardd", "./usr/bin/vrxctl", "./usr/bin/faderon-skin",
        "./usr/share/faderon/Skins/Default.bmp", "./usr/share/faderon/Resources/ttfonts.fon",
        "./usr/share/faderon/Presets/", "./usr/share/applications/faderon.desktop",
        "./usr/share/icons/hicolor/scalable/apps/faderon.svg",
        "./usr/share/icons/hicolor/48x48/apps/faderon.png",
        "./usr/share/mime/packages/faderon.xml",
        "./usr/share/metainfo/io.github.faderon.Faderon.metainfo.xml",
        "./usr/share/man/man1/vrxctl.1", "./usr/share/bash-completion/completions/vrxctl",
        "./usr/lib/systemd/user/vrxcardd.socket", "./usr/lib/systemd/user/vrxcardd.service"})
    EXPECT_TRUE(contents.out.contains(QString(" %1\n").arg(path))) << path;

  QTemporaryDir unpacked;
  ASSERT_EQ(RunTool("dpkg-deb", {"-x", deb, unpacked.path()}).status, 0);
  QFile service(unpacked.filePath("usr/lib/systemd/user/vrxcardd.service"));
  ASSERT_TRUE(service.open(QIODevice::ReadOnly));
  EXPECT_TRUE(service.readAll().contains("\nExecStart=/usr/bin/vrxcardd --state "));

  // The unpacked programs run and find their data in usr/share/faderon/.
  const auto version = RunTool(unpacked.filePath("usr/bin/faderon"), {"--version"});
  EXPECT_EQ(version.out, "faderon 1.20\n");
  const auto render = RunTool(unpacked.filePath("usr/bin/faderon-skin"),
                              {"render", unpacked.filePath("usr/share/faderon/Skins/Light.bmp"),
                               out.filePath("light.png")});
  EXPECT_EQ(render.status, 0) << render.err.toStdString();
}

}  // namespace
