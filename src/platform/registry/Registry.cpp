#include "platform/registry/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>
#include <cstdio>

namespace reg {

namespace {

// A settings file is a few kilobytes; one far larger is not ours to read.
constexpr qint64 kMaxStoreBytes = 4 << 20;

// Why the file at `path` must not be read: a pipe or device could block or
// never end, and a huge file would take minutes and gigabytes. Empty when it
// is a regular file of sane size or missing.
std::string RefusalOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return {};
  if (!info.isFile()) return "it is not a regular file";
  if (info.size() > kMaxStoreBytes) return "it is larger than 4 MiB";
  // The store writes strings and byte arrays only. Values stored as Qt data
  // streams are decoded trusting their own length fields (a few bytes can ask
  // for gigabytes), so a file holding any was not written here.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.read(info.size());  // no more than the size checked above
  if (text.contains("@Variant(") || text.contains("@DateTime(")) {
    return "it holds values of a kind this program never writes";
  }
  return {};
}

}  // namespace

// Null settings when the file was refused: nothing is then read or written.
struct TRegistry::Store {
  explicit Store(const QString& path) {
    if (const std::string refusal = RefusalOf(path); !refusal.empty()) {
      std::fprintf(stderr, "The settings file %s is not used: %s.\n", qPrintable(path),
                   refusal.c_str());
      return;
    }
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  std::unique_ptr<QSettings> settings;
};

namespace {

const char* RootName(THKey root) {
  switch (root) {
    case HKEY_CLASSES_ROOT:
      return "HKEY_CLASSES_ROOT";
    case HKEY_LOCAL_MACHINE:
      return "HKEY_LOCAL_MACHINE";
    case HKEY_CURRENT_USER:
      break;
  }
  return "HKEY_CURRENT_USER";
}

// "\A\B C\" -> "A/B C": the INI store nests groups with '/'.
std::string NormalisedPath(const std::string& key) {
  QStringList parts = QString::fromStdString(key).split(QChar('\\'), Qt::SkipEmptyParts);
  for (QString& part : parts) part.replace(QChar('/'), QChar('_'));
  return parts.join(QChar('/')).toStdString();
}

bool GroupHasContent(QSettings* settings, const std::string& group) {
  if (settings == nullptr) return false;
  settings->beginGroup(QString::fromStdString(group));
  const bool has = !settings->allKeys().isEmpty();
  settings->endGroup();
  return has;
}

}  // namespace

std::string DefaultStorePath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(base).filePath("faderon/registry.ini").toStdString();
}

TRegistry::TRegistry(std::string storePath)
    : path_(storePath.empty() ? DefaultStorePath() : std::move(storePath)),
      store_(std::make_unique<Store>(QString::fromStdString(path_))) {}

TRegistry::~TRegistry() = default;

std::string TRegistry::GroupOf(const std::string& key) const {
  const std::string path = NormalisedPath(key);
  return path.empty() ? RootName(RootKey) : std::string(RootName(RootKey)) + "/" + path;
}

bool TRegistry::KeyExists(const std::string& key) const {
  return GroupHasContent(store_->settings.get(), GroupOf(key));
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  CloseKey();
  const std::string group = GroupOf(key);
  if (!canCreate && !GroupHasContent(store_->settings.get(), group)) return false;
  current_ = group;
  return true;
}

void TRegistry::CloseKey() {
  current_.clear();
}

std::string TRegistry::ValueKey(const std::string& name) const {
  QString value = QString::fromStdString(name);
  value.replace(QChar('/'), QChar('_')).replace(QChar('\\'), QChar('_'));
  return current_ + "/" + value.toStdString();
}

bool TRegistry::ValueExists(const std::string& name) const {
  return HasCurrentKey() && store_->settings &&
         store_->settings->contains(QString::fromStdString(ValueKey(name)));
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) const {
  if (!HasCurrentKey() || !store_->settings) return std::nullopt;
  const QVariant value = store_->settings->value(QString::fromStdString(ValueKey(name)));
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

std::optional<std::vector<std::uint8_t>> TRegistry::ReadBinaryData(const std::string& name,
                                                                   std::size_t size) const {
  if (!HasCurrentKey() || !store_->settings) return std::nullopt;
  const QVariant value = store_->settings->value(QString::fromStdString(ValueKey(name)));
  if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray bytes = value.toByteArray();
  if (static_cast<std::size_t>(bytes.size()) != size) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

namespace {

bool Commit(QSettings& settings) {
  const QFileInfo file(settings.fileName());
  if (!QDir().mkpath(file.absolutePath())) return false;
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!HasCurrentKey() || !store_->settings) return false;
  store_->settings->setValue(QString::fromStdString(ValueKey(name)), QString::fromStdString(value));
  return Commit(*store_->settings);
}

bool TRegistry::WriteBinaryData(const std::string& name, const void* data, std::size_t size) {
  if (!HasCurrentKey()) return false;
  if (!store_->settings) return false;
  const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  store_->settings->setValue(QString::fromStdString(ValueKey(name)), bytes);
  return Commit(*store_->settings);
}

}  // namespace reg
