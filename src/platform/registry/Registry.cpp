#include "platform/registry/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

namespace reg {

struct TRegistry::Store {
  explicit Store(const QString& path) : settings(path, QSettings::IniFormat) {}
  QSettings settings;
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

bool GroupHasContent(QSettings& settings, const std::string& group) {
  settings.beginGroup(QString::fromStdString(group));
  const bool has = !settings.allKeys().isEmpty();
  settings.endGroup();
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
  return GroupHasContent(store_->settings, GroupOf(key));
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  CloseKey();
  const std::string group = GroupOf(key);
  if (!canCreate && !GroupHasContent(store_->settings, group)) return false;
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
  return HasCurrentKey() && store_->settings.contains(QString::fromStdString(ValueKey(name)));
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) const {
  if (!HasCurrentKey()) return std::nullopt;
  const QVariant value = store_->settings.value(QString::fromStdString(ValueKey(name)));
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

std::optional<std::vector<std::uint8_t>> TRegistry::ReadBinaryData(const std::string& name,
                                                                   std::size_t size) const {
  if (!HasCurrentKey()) return std::nullopt;
  const QVariant value = store_->settings.value(QString::fromStdString(ValueKey(name)));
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
  if (!HasCurrentKey()) return false;
  store_->settings.setValue(QString::fromStdString(ValueKey(name)), QString::fromStdString(value));
  return Commit(store_->settings);
}

bool TRegistry::WriteBinaryData(const std::string& name, const void* data, std::size_t size) {
  if (!HasCurrentKey()) return false;
  const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  store_->settings.setValue(QString::fromStdString(ValueKey(name)), bytes);
  return Commit(store_->settings);
}

}  // namespace reg
