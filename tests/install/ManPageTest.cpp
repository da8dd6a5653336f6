// Each program's --help and its manual page name the same options, and every
// page says what each exit status means. A new option fails here until its
// page (data/man/PROGRAM.1.scd) describes it.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "support/Commands.h"

namespace {

const QString kBuild = FADERON_BUILD_DIR;
const char* const kPrograms[] = {"faderon", "vrxcardd", "vrxctl", "vrxrender", "faderon-skin"};
// The sections of a page that name a program's options.
const QStringList kOptionSections = {"SYNOPSIS", "OPTIONS", "COMMANDS"};

// Long options named in `text`; --help is every program's and checked apart.
QSet<QString> LongOptions(const QString& text) {
  static const QRegularExpression option("(?<![\\w-])--[a-z][a-z0-9-]*");
  QSet<QString> found;
  for (const auto& m : option.globalMatch(text)) found.insert(m.captured());
  found.remove("--help");
  return found;
}

// The sections of a roff page by their .SH titles, without font changes.
QMap<QString, QString> Sections(QString page) {
  page.remove(QRegularExpression(R"(\\f[BIRP]|\\&)"));
  QMap<QString, QString> sections;
  QString current;
  for (const QString& line : page.split('\n')) {
    if (line.startsWith(".SH ")) {
      current = line.mid(4).remove('"').trimmed();
    } else if (!current.isEmpty()) {
      sections[current] += line + '\n';
    }
  }
  return sections;
}

QString Sorted(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  list.sort();
  return list.join(' ');
}

TEST(ManPages, HelpAndPageNameTheSameOptions) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    // Answered without a display: Qt's xcb with no display to reach would abort.
    const auto help = install_test::RunTool(kBuild + "/" + program, {"--help"},
                                            {"QT_QPA_PLATFORM=xcb", "DISPLAY="});
    EXPECT_EQ(help.status, 0) << "--help is answered";
    EXPECT_TRUE((help.out + help.err).contains("usage")) << (help.out + help.err).toStdString();

    QFile file(kBuild + "/man/" + program + ".1");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no generated page " << program << ".1";
    const auto sections = Sections(QString::fromUtf8(file.readAll()));
    QString named;
    for (const QString& title : kOptionSections) named += sections.value(title);

    EXPECT_TRUE(LongOptions(named).contains(LongOptions(help.out + help.err)) &&
                LongOptions(help.out + help.err).contains(LongOptions(named)))
        << "--help: " << Sorted(LongOptions(help.out + help.err)).toStdString()
        << "\npage:   " << Sorted(LongOptions(named)).toStdString();
    EXPECT_TRUE(sections.value("OPTIONS").contains("--help"));
    EXPECT_TRUE(sections.value("EXIT STATUS").contains("\n0\n")) << "exit statuses";
  }
}

}  // namespace
