// Which shared libraries each program names among its NEEDED entries. Every
// program is linked without --as-needed, so a library on its link line shows
// even when nothing of it is called: the entries tell what a program links.
// The command-line programs stay free of the window toolkit, while the
// console and the skin tool name it (which shows the check reads the entries
// at all); only the programs that play the card's sound name JACK, FluidSynth
// or liblo. The browser remote's libraries stay in the programs that use them.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>

#include "support/Commands.h"

namespace {

using install_test::Installed;
using install_test::RunTool;

struct ProgramCase {
  const char* program;
  bool namesQt;
  bool namesSound;
  const char* remote;  // the browser remote's library it names, "" for none
};

class ProgramLibraries : public testing::TestWithParam<ProgramCase> {};

QStringList NeededLibraries(const QString& dynamicSection) {
  static const QRegularExpression needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  QStringList libraries;
  for (auto it = needed.globalMatch(dynamicSection); it.hasNext();)
    libraries << it.next().captured(1);
  return libraries;
}

TEST_P(ProgramLibraries, NameQtOnlyWhereTheWindowIsAndSoundOnlyWhereTheSoundIs) {
  if (!Installed("readelf")) GTEST_SKIP() << "readelf is not installed";
  const ProgramCase c = GetParam();
  const auto dynamic = RunTool("readelf", {"-d", FADERON_BUILD_DIR "/" + QString(c.program)});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err.toStdString();
  const QStringList libraries = NeededLibraries(dynamic.out);
  ASSERT_FALSE(libraries.filter(QRegularExpression("^libc\\.so")).isEmpty())
      << dynamic.out.toStdString();
  const QStringList qt =
      libraries.filter(QRegularExpression("^libQt", QRegularExpression::CaseInsensitiveOption));
  EXPECT_EQ(!qt.isEmpty(), c.namesQt) << c.program << ": " << libraries.join(' ').toStdString();
  const QStringList sound = libraries.filter(QRegularExpression("^lib(jack|lo|fluidsynth)\\."));
  EXPECT_EQ(!sound.isEmpty(), c.namesSound)
      << c.program << ": " << libraries.join(' ').toStdString();
  // The web server only in the service, the QR code only in the tool that prints it.
  const QStringList remote = libraries.filter(QRegularExpression("^lib(websockets|qrencode)\\."));
  EXPECT_EQ(remote.join(' ').section('.', 0, 0).toStdString(), c.remote)
      << c.program << ": " << libraries.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramLibraries,
                         testing::Values(ProgramCase{"vrxctl", false, false, "libqrencode"},
                                         ProgramCase{"vrxcardd", false, true, "libwebsockets"},
                                         ProgramCase{"vrxrender", false, true, ""},
                                         ProgramCase{"faderon", true, false, ""},
                                         ProgramCase{"faderon-skin", true, false, ""},
                                         ProgramCase{"presetgen", false, false, ""}),
                         [](const auto& info) {
                           std::string name = info.param.program;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
