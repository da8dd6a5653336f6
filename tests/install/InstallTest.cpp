// `cmake --install` into a fresh prefix: every file where the desktop, man,
// bash and systemd look for it, the entries agree with each other, and the
// installed tools find their data in share/faderon/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "support/Commands.h"

namespace {

using install_test::Installed;
using install_test::RunTool;

// Returns an empty string when the file cannot be opened, so a missing installed file makes the
// following `contains` checks fail instead of stopping the test.
QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Installs once per suite into a temporary prefix; every test shares `prefix_` and `installed_`,
// and `SetUp` stops each test early when that one install failed.
class InstallTree : public ::testing::Test {
 protected:
  // The stray preset is written before `InstallBuild` runs, so the install really meets it;
  // `EveryFileLandsWhereItIsLookedFor` then checks it was not copied into share/faderon/Presets.
  static void SetUpTestSuite() {
    // A mix a run of the build-tree console saved: never installed.
    QFile stray(StrayPreset());
    if (stray.open(QIODevice::WriteOnly)) stray.write("MXT2 a user's own mix");
    stray.close();
    // The fixture owns this directory and deletes it in `TearDownTestSuite`, which removes the
    // whole installed tree with it.
    prefix_ = new QTemporaryDir;
    const install_test::TRun r = install_test::InstallBuild(prefix_->path());
    // Only exit status 0 counts as installed; on failure the combined output is printed once here,
    // and each test then fails in `SetUp` with a short message.
    installed_ = r.status == 0;
    if (!installed_) std::fprintf(stderr, "%s\n", qPrintable(r.out + r.err));
  }
  static void TearDownTestSuite() {
    delete prefix_;
    // Removes the stray preset so later runs and other tests do not find it in the build tree.
    QFile::remove(StrayPreset());
  }
  // `FADERON_BUILD_DIR` must expand to a string literal, because it is joined to the relative path
  // by literal concatenation.
  static QString StrayPreset() { return FADERON_BUILD_DIR "/Presets/left by a run.fdn"; }
  void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

  // Maps a path inside the prefix to a full path, e.g. "bin/vrxctl" becomes "<prefix>/bin/vrxctl".
  static QString P(const QString& relative) { return prefix_->filePath(relative); }

  static inline QTemporaryDir* prefix_ = nullptr;
  static inline bool installed_ = false;
};

TEST_F(InstallTree, EveryFileLandsWhereItIsLookedFor) {
  const struct {
    const char* path;
    bool executable;
  } files[] = {
      {"bin/faderon", true},
      {"bin/vrxcardd", true},
      {"bin/vrxctl", true},
      {"bin/vrxrender", true},
      {"bin/faderon-skin", true},
      {"share/faderon/Skins/Default.bmp", false},
      {"share/faderon/Skins/Light.bmp", false},
      {"share/faderon/Resources/ttfonts.fon", false},
      {"share/applications/faderon.desktop", false},
      {"share/icons/hicolor/scalable/apps/faderon.svg", false},
      {"share/icons/hicolor/scalable/mimetypes/application-x-faderon-settings.svg", false},
      {"share/icons/hicolor/48x48/apps/faderon.png", false},
      {"share/icons/hicolor/48x48/mimetypes/application-x-faderon-settings.png", false},
      {"share/icons/hicolor/256x256/apps/faderon.png", false},
      {"share/mime/packages/faderon.xml", false},
      {"share/metainfo/io.github.faderon.Faderon.metainfo.xml", false},
      {"share/man/man1/faderon.1.gz", false},
      {"share/man/man1/vrxcardd.1.gz", false},
      {"share/man/man1/vrxctl.1.gz", false},
      {"share/man/man1/vrxrender.1.gz", false},
      {"share/man/man1/faderon-skin.1.gz", false},
      {"share/bash-completion/completions/vrxctl", false},
      {"share/doc/faderon/card.md", false},
      {"share/doc/faderon/osc.md", false},
      {"share/doc/faderon/midi.md", false},
      {"share/doc/faderon/copyright", false},
      {"share/doc/faderon/changelog.gz", false},
      {"lib/systemd/user/vrxcardd.socket", false},
      {"lib/systemd/user/vrxcardd.service", false},
  };
  // Every entry must be a regular file, and its executable bit must match the table, so a data
  // file installed as executable also fails.
  for (const auto& f : files) {
    const QFileInfo info(P(f.path));
    EXPECT_TRUE(info.isFile()) << f.path;
    EXPECT_EQ(info.isExecutable(), f.executable) << f.path;
  }
  // The shipped presets, and nothing a run saved in the build's Presets/.
  EXPECT_EQ(
      QDir(P("share/faderon/Presets")).entryList(QDir::Files, QDir::Name),
      (QStringList{"Flat.fdn", "Karaoke (echo on IN2).fdn", "Reverb.fdn", "Strips centred.fdn"}));
}

TEST_F(InstallTree, TheUserUnitsStartTheInstalledServiceOnItsDefaultSocket) {
  const QString socket = ReadText(P("lib/systemd/user/vrxcardd.socket"));
  // The socket every program looks for first: $XDG_RUNTIME_DIR/vrxaudio.sock.
  EXPECT_TRUE(socket.contains("\nListenStream=%t/vrxaudio.sock\n")) << socket.toStdString();
  EXPECT_TRUE(socket.contains("\nSocketMode=0600\n"));
  const QString service = ReadText(P("lib/systemd/user/vrxcardd.service"));
  // ExecStart must name the binary by its absolute path inside this prefix, not by the build
  // tree's path.
  EXPECT_TRUE(
      service.contains("\nExecStart=" + P("bin/vrxcardd") + " --state %S/vrxcardd/card.state\n"))
      << service.toStdString();
  EXPECT_TRUE(service.contains("\nStateDirectory=vrxcardd\n"));
  // The text checks above always run; only the external verification is skipped, and failures
  // already recorded are kept.
  if (!Installed("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  // Verifying also opens the pages the units name as their documentation.
  const auto r = RunTool("systemd-analyze",
                         {"verify", "--user", P("lib/systemd/user/vrxcardd.socket"),
                          P("lib/systemd/user/vrxcardd.service")},
                         {"MANPATH=" + P("share/man")});
  // `MANPATH` points at the prefix so the documentation pages named by the units are found among
  // the installed ones.
  EXPECT_EQ(r.status, 0) << (r.out + r.err).toStdString();
}

TEST_F(InstallTree, DesktopEntryMimeTypeIconsAndMetainfoAgree) {
  const QString entry = ReadText(P("share/applications/faderon.desktop"));
  for (const char* line :
       {"\nExec=faderon %f\n", "\nIcon=faderon\n", "\nCategories=AudioVideo;Audio;Mixer;\n",
        "\nMimeType=application/x-faderon-settings;\n"})
    EXPECT_TRUE(entry.contains(line)) << line;
  const QString mime = ReadText(P("share/mime/packages/faderon.xml"));
  for (const char* text : {"<mime-type type=\"application/x-faderon-settings\">",
                           "<comment>VRX Faderon Settings</comment>", "<glob pattern=\"*.fdn\"/>",
                           "<icon name=\"application-x-faderon-settings\"/>"})
    EXPECT_TRUE(mime.contains(text)) << text;

  // Optional check: both a zero status and empty output are required, so warnings alone also fail
  // it.
  if (Installed("desktop-file-validate")) {
    const auto r = RunTool("desktop-file-validate", {P("share/applications/faderon.desktop")});
    EXPECT_EQ(r.status, 0) << (r.out + r.err).toStdString();
    EXPECT_EQ(r.out + r.err, "");
  }
  // Skipping here, after the desktop and mime checks, keeps those checks' results.
  if (!Installed("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
  const auto r =
      RunTool("appstreamcli", {"validate", "--no-net", "--pedantic",
                               P("share/metainfo/io.github.faderon.Faderon.metainfo.xml")});
  EXPECT_EQ(r.status, 0) << (r.out + r.err).toStdString();
}

// The installed tool must find its font and skins under share/faderon; a font that fails to load
// shows as "did not load" on stderr, and rendering must write a non-empty PNG.
TEST_F(InstallTree, InstalledSkinToolFindsTheFontAndSkinsInShare) {
  QTemporaryDir out;
  const auto tpl = RunTool(P("bin/faderon-skin"), {"template", out.filePath("t.bmp")});
  EXPECT_EQ(tpl.status, 0) << tpl.err.toStdString();
  EXPECT_FALSE(tpl.err.contains("did not load")) << tpl.err.toStdString();
  const auto render =
      RunTool(P("bin/faderon-skin"),
              {"render", P("share/faderon/Skins/Default.bmp"), out.filePath("c.png")});
  EXPECT_EQ(render.status, 0) << render.err.toStdString();
  EXPECT_TRUE(QFileInfo(out.filePath("c.png")).size() > 0);
}

TEST_F(InstallTree, BashCompletesVrxctlCommandsAndParameterNames) {
  // The completion script depends on the system bash-completion library, so the test is skipped
  // where that library is absent.
  const QString library = "/usr/share/bash-completion/bash_completion";
  if (!QFileInfo::exists(library)) GTEST_SKIP() << "bash-completion is not installed";
  const struct {
    const char* words;
    int current;
    const char* expected;
  } cases[] = {
      {"vrxctl vc-", 1, "vc-get vc-set"},
      {"vrxctl get dpOut1L", 2, "dpOut1Level"},
      {"vrxctl --socket /tmp/s set dpOut2L", 4, "dpOut2Level"},
      {"vrxctl vc-set 0 vcM", 3, "vcMix vcMute"},
      {"vrxctl info --j", 2, "--json"},
      {"vrxctl st", 1, "store strip"},
      {"vrxctl snapshot re", 2, "recall"},
      {"vrxctl --v", 1, "--version"},
      {"vrxctl restore --p", 2, "--progress"},
      {"vrxctl codec get Wave", 3, "Wave\\ Vol WaveInMux"},
      {"vrxctl codec set Mic", 3, "MicInGain Mic\\ Boost"},
      {"vrxctl strip w", 2, "wave"},
      {"vrxctl strip in2 e", 3, "echo"},
      {"vrxctl vc 2 pan", 3, "pan pan-fb"},
      {"vrxctl out 1 p", 3, "pan"},
      {"vrxctl out 1 mute o", 4, "on off"},
      {"vrxctl midi f", 2, "forget"},
      {"vrxctl midi learn /vrx/codec/Mic", 3, "/vrx/codec/MicInGain /vrx/codec/Mic_Boost"},
      {"vrxctl midi learn /vrx/out/1/level --t", 4, "--timeout"},
  };
  for (const auto& c : cases) {
    // The three-argument `arg` fills %1 to %3, and the second `arg` fills the remaining %4.
    // `COMP_POINT` at the end of `COMP_LINE` completes the last word; `words` goes inside single
    // quotes, so it must contain none.
    const QString script = QString(
                               "source %1; source %2; COMP_WORDS=(%3); COMP_CWORD=%4; "
                               "COMP_LINE='%3'; COMP_POINT=${#COMP_LINE}; _vrxctl; "
                               "echo ${COMPREPLY[*]}")
                               .arg(library, P("share/bash-completion/completions/vrxctl"), c.words)
                               .arg(c.current);
    // Only stdout is compared, after trimming the trailing newline that `echo` adds; stderr is
    // printed only when the comparison fails.
    const auto r = RunTool("bash", {"-c", script});
    EXPECT_EQ(r.out.trimmed().toStdString(), c.expected) << c.words << r.err.toStdString();
  }
  // Every parameter name, and nothing else among them.
  const auto all =
      RunTool("bash", {"-c", QString("source %1; source %2; COMP_WORDS=(vrxctl get ''); "
                                     "COMP_CWORD=2; COMP_LINE='vrxctl get '; "
                                     "COMP_POINT=${#COMP_LINE}; _vrxctl; "
                                     "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                 .arg(library, P("share/bash-completion/completions/vrxctl"))});
  // `printf` writes one reply per line, so names are split exactly; `SkipEmptyParts` drops the
  // final empty piece.
  const QStringList names = all.out.split('\n', Qt::SkipEmptyParts);
  EXPECT_FALSE(names.isEmpty()) << all.err.toStdString();
  // Completing an empty word after "get" must offer only parameter names, so no command or option
  // may appear among them.
  for (const QString& name : names) EXPECT_TRUE(name.startsWith("dp")) << name.toStdString();
}

}  // namespace
