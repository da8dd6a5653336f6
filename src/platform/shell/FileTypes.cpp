#include "platform/shell/FileTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace desktop {

namespace {

constexpr int kUpdaterTimeoutMs = 30000;

QString DataHome() {
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  return home.isEmpty() ? QDir::homePath() + "/.local/share" : home;
}

QStringList DataDirs() {
  QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts);
  if (dirs.isEmpty()) dirs = {"/usr/local/share", "/usr/share"};
  dirs.prepend(DataHome());
  return dirs;
}

// Whether the file's text holds `needle` (given in lower case) in any case
// of its letters, read a piece at a time: the system's own package alone is
// megabytes.
bool FileMentions(QFile& file, const QByteArray& needle) {
  constexpr qint64 kPieceSize = 64 * 1024;
  QByteArray carried;
  while (!file.atEnd()) {
    const QByteArray piece = file.read(kPieceSize);
    if (piece.isEmpty()) return false;
    const QByteArray text = carried + piece.toLower();
    if (text.contains(needle)) return true;
    carried = text.right(needle.size() - 1);
  }
  return false;
}

// A mime package claims the pattern when one of its glob elements names it.
bool PackageClaims(const QString& path, const QString& pattern) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Most packages never mention the pattern: skip parsing them.
  if (!FileMentions(file, pattern.toLower().toUtf8()) || !file.seek(0)) return false;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("glob") &&
        xml.attributes().value("pattern").compare(pattern, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

// The compiled glob lists: "type:pattern" (globs) and
// "weight:type:pattern[:flags]" (globs2).
bool GlobListClaims(const QString& path, int patternField, const QString& pattern) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith('#')) continue;
    const QStringList fields = line.split(':');
    if (fields.size() > patternField &&
        fields[patternField].compare(pattern, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

bool SaveText(const QString& path, const QByteArray& text) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text);
  return file.commit();
}

QString IconName(const TFileType& type) {
  return QString::fromStdString(type.mimeType).replace('/', '-');
}

QByteArray MimePackage(const TFileType& type) {
  QByteArray text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("mime-info");
  xml.writeDefaultNamespace("http://www.freedesktop.org/standards/shared-mime-info");
  xml.writeStartElement("mime-type");
  xml.writeAttribute("type", QString::fromStdString(type.mimeType));
  xml.writeTextElement("comment", QString::fromStdString(type.comment));
  if (type.icon != nullptr) {
    xml.writeEmptyElement("icon");
    xml.writeAttribute("name", IconName(type));
  }
  xml.writeEmptyElement("glob");
  xml.writeAttribute("pattern", QString::fromStdString(type.pattern));
  xml.writeEndDocument();
  return text;
}

QByteArray DesktopEntry(const TFileType& type) {
  QByteArray text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + QByteArray::fromStdString(type.appName) + "\n";
  text += "Exec=" + QByteArray::fromStdString(DesktopExec(type.programPath)) + "\n";
  if (type.icon != nullptr) text += "Icon=" + IconName(type).toUtf8() + "\n";
  text += "MimeType=" + QByteArray::fromStdString(type.mimeType) + ";\n";
  // It opens files; it is no new entry in the desktop's menus.
  text += "NoDisplay=true\nTerminal=false\n";
  return text;
}

// A line break or other control character cannot stand in a desktop entry.
bool FitsOnOneLine(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool SaveIcon(const TFileType& type, const QString& home) {
  if (type.icon == nullptr) return true;
  const QString folder = QString("%1/icons/hicolor/%2x%3/mimetypes")
                             .arg(home)
                             .arg(type.icon->Width())
                             .arg(type.icon->Height());
  if (!QDir().mkpath(folder)) return false;
  try {
    type.icon->SaveToFile((folder + "/" + IconName(type) + ".png").toStdString());
  } catch (const gdi::EGdiError&) {
    return false;
  }
  return true;
}

// Runs a desktop database tool when it is installed; its result is not ours
// to judge.
void RunIfInstalled(const QString& program, const QString& folder) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(path, {folder});
  if (process.waitForStarted() && !process.waitForFinished(kUpdaterTimeoutMs)) process.kill();
  process.waitForFinished();
}

}  // namespace

bool PatternClaimed(const std::string& pattern) {
  const QString glob = QString::fromStdString(pattern);
  for (const QString& dir : DataDirs()) {
    const QString mime = dir + "/mime";
    if (GlobListClaims(mime + "/globs2", 2, glob) || GlobListClaims(mime + "/globs", 1, glob)) {
      return true;
    }
    QDirIterator packages(mime + "/packages", {"*.xml"}, QDir::Files);
    while (packages.hasNext()) {
      if (PackageClaims(packages.next(), glob)) return true;
    }
  }
  return false;
}

std::string DesktopExec(const std::string& programPath) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  static const std::string kEscapedInQuotes = "\"`$\\";
  const bool quote = programPath.find_first_of(kReserved) != std::string::npos;
  std::string arg;
  for (char c : programPath) {
    if (c == '%') arg += '%';  // a literal percent sign, not a field code
    if (quote && kEscapedInQuotes.find(c) != std::string::npos) arg += '\\';
    arg += c;
  }
  if (quote) arg = '"' + arg + '"';
  // The value is a desktop-entry string, whose own escape doubles backslashes.
  std::string value;
  for (char c : arg) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return value + " %f";
}

TRegistration RegisterFileType(const TFileType& type) {
  if (PatternClaimed(type.pattern)) return TRegistration::kAlreadyClaimed;
  for (const std::string* text : {&type.programPath, &type.appName, &type.comment}) {
    if (!FitsOnOneLine(*text)) return TRegistration::kFailed;
  }
  const QString home = DataHome();
  const QString id = QString::fromStdString(type.appId);
  // The package goes last: once it is there, the type counts as registered.
  const bool written = SaveIcon(type, home) &&
                       SaveText(home + "/applications/" + id + ".desktop", DesktopEntry(type)) &&
                       SaveText(home + "/mime/packages/" + id + ".xml", MimePackage(type));
  if (!written) return TRegistration::kFailed;
  RunIfInstalled("update-mime-database", home + "/mime");
  RunIfInstalled("update-desktop-database", home + "/applications");
  return TRegistration::kRegistered;
}

}  // namespace desktop
